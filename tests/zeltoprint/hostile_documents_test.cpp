// hostile_documents_test.cpp - Documents a busy card desk may send by mistake (cut off,
// damaged, too large, with a raster header the printer cannot take) end the job with a reason
// and leave the printer untouched; pictures land on the card where the PPD queue puts them.
//
// Everything goes through a real zeltoprint over IPP to the emulated printer; the cards it
// receives are decoded plane by plane to find where the picture and its corner markers are.
#include <cups/cups.h>
#include <cups/raster.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "prn_reader.h"
#include "test_support.h"

namespace {

using zp::kAborted;
using zp::kCompleted;
using zp::PrinterApp;
using zp::ReadCards;

// 'WriteMarkedPng()' - A mid-grey picture with a red top-left, a green top-right and a blue
// bottom-left corner block (a twentieth of its shorter side), at ppi when that is above 0.
void WriteMarkedPng(const std::string& path, int width, int height, int ppi) {
  const int block = std::max(2, std::min(width, height) / 20);
  zp::WritePngPicture(path, width, height, ppi, [=](int y, uint8_t* row) {
    for (int x = 0; x < width; ++x) {
      uint8_t rgb[3] = {128, 128, 128};
      if (y < block && x < block) rgb[1] = rgb[2] = 0, rgb[0] = 255;
      if (y < block && x >= width - block) rgb[0] = rgb[2] = 0, rgb[1] = 255;
      if (y >= height - block && x < block) rgb[0] = rgb[1] = 0, rgb[2] = 255;
      std::copy(rgb, rgb + 3, &row[3 * x]);
    }
  });
}

// 'WritePngHeaderOnly()' - The start of a PNG that says it is width x height pixels.
void WritePngHeaderOnly(const std::string& path, int width, int height) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(file);
}

// 'WritePhotoJpeg()' - A photo-like JPEG of colour ramps.
void WritePhotoJpeg(const std::string& path, int width, int height) {
  zp::WriteJpegPicture(path, width, height, [width, height](int y, uint8_t* row) {
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uint8_t>(255 - x * 255 / width);
      row[3 * x + 1] = static_cast<uint8_t>((x * y) & 0xFF);
      row[3 * x + 2] = static_cast<uint8_t>(y * 255 / height);
    }
  });
}

// 'PutHeaderField()' - Overwrite a 32-bit big-endian field of a PWG page header.
void PutHeaderField(std::string* bytes, size_t header_at, size_t field_offset, uint32_t value) {
  const size_t at = header_at + field_offset;
  ASSERT_LE(at + 4, bytes->size());
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// The first page header of a PWG stream starts after its sync word.
constexpr size_t kFirstHeader = 4;

// A box of card pixels, inclusive; empty when right < left.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  void Add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y);
    right = std::max(right, x), bottom = std::max(bottom, y);
  }
  bool empty() const { return right < left; }
};

// Where the picture and its corner markers are on one card, in raster coordinates (x from
// the card's left, y from its top as the raster runs).
struct CardGeometry {
  Box picture, red, green, blue;
};

// 'Geometry()' - Find the inked picture and the three markers from the Y, M and C planes. The
// planes run as the printer lays the card; flip says whether their rows and columns run the
// other way than the raster's.
CardGeometry Geometry(const PrnJob& card, bool flip_rows, bool flip_columns) {
  CardGeometry geometry;
  const PrnPlane* y = FindPlane(card, kPanelY);
  const PrnPlane* m = FindPlane(card, kPanelM);
  const PrnPlane* c = FindPlane(card, kPanelC);
  if (!y || !m || !c || !y->decoded || !m->decoded || !c->decoded) {
    ADD_FAILURE() << "the card has no decoded Y, M and C planes";
    return geometry;
  }
  for (int row = 0; row < card.rows; ++row) {
    for (int column = 0; column < card.columns; ++column) {
      const size_t i = size_t(row) * card.columns + column;
      const bool yi = y->pixels[i] > 0, mi = m->pixels[i] > 0, ci = c->pixels[i] > 0;
      const int x = flip_columns ? card.columns - 1 - column : column;
      const int r = flip_rows ? card.rows - 1 - row : row;
      if (yi || mi || ci) geometry.picture.Add(x, r);
      if (yi && mi && !ci) geometry.red.Add(x, r);
      if (yi && ci && !mi) geometry.green.Add(x, r);
      if (ci && mi && !yi) geometry.blue.Add(x, r);
    }
  }
  return geometry;
}

class HostileDocumentsTest : public zp::SharedAppTest {
 protected:
  // 'Print()' - Print a file and wait for the job's end; a reason set just after the end (the
  // app sets some on its main loop) is waited for a moment.
  zp::JobState Print(const std::string& file, const std::string& format,
                     const std::vector<std::string>& attributes = {}) {
    std::string error;
    const int job = app_->PrintJob(printer_, file, format, attributes, &error, "alice", 120);
    EXPECT_GT(job, 0) << error;
    if (job <= 0) return {};
    zp::JobState state = app_->WaitJob(printer_, job, 20);
    for (int i = 0; i < 40 && state.state == kAborted &&
                    (state.message.empty() || state.message == "Job aborted.");
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      state = app_->WaitJob(printer_, job, 5);
    }
    return state;
  }

  // 'PrintedCards()' - The cards the printer has received since the last call.
  std::vector<PrnJob> PrintedCards() {
    const std::string all = app_->Cards(printer_);
    const std::string fresh = all.substr(std::min(received_, all.size()));
    received_ = all.size();
    return ReadCards(fresh);
  }

  // A document that must end the job with a reason and no card.
  struct Hostile {
    const char* name;
    std::string bytes;
    const char* format;
    const char* reason;  // a part of the job's state message
    std::vector<std::string> attributes = {};
    int seconds = 10;  // the job's end comes sooner
  };

  // 'ExpectRefused()' - Each document aborts its job within seconds, says why, prints nothing.
  void ExpectRefused(const std::vector<Hostile>& cases) {
    for (const Hostile& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = dir_ + "/hostile";
      zt::WriteFile(path, c.bytes);
      const auto start = std::chrono::steady_clock::now();
      const zp::JobState job = Print(path, c.format, c.attributes);
      EXPECT_EQ(job.state, kAborted) << job.message;
      EXPECT_NE(job.message.find(c.reason), std::string::npos) << job.message;
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(c.seconds));
      EXPECT_TRUE(PrintedCards().empty());
    }
  }

  size_t received_ = 0;
};

TEST_F(HostileDocumentsTest, BrokenRasterStreamsAbortWithTheirReasonAndPrintNothing) {
  const std::string one = dir_ + "/one.pwg";
  const std::string two = dir_ + "/two.pwg";
  zp::WritePwgRaster(one, {0});
  zp::WritePwgRaster(two, {0, 1});
  const std::string page = zt::ReadFile(one);
  const std::string pages = zt::ReadFile(two);
  ASSERT_GT(page.size(), 2000u);

  auto with_field = [&](size_t field, uint32_t value) {
    std::string bytes = page;
    PutHeaderField(&bytes, kFirstHeader, field, value);
    return bytes;
  };
  auto with_fields = [&](std::vector<std::pair<size_t, uint32_t>> fields) {
    std::string bytes = page;
    for (const auto& [field, value] : fields) PutHeaderField(&bytes, kFirstHeader, field, value);
    return bytes;
  };
  constexpr char kHeader[] = "has a raster header the printer cannot print";
  constexpr char kUnreadable[] = "The raster stream cannot be read";
  const size_t width = offsetof(cups_page_header2_t, cupsWidth);
  const size_t bits_per_colour = offsetof(cups_page_header2_t, cupsBitsPerColor);
  const size_t bits_per_pixel = offsetof(cups_page_header2_t, cupsBitsPerPixel);
  const size_t bytes_per_line = offsetof(cups_page_header2_t, cupsBytesPerLine);
  ExpectRefused({
      {"width 0", with_field(width, 0), "image/pwg-raster", kHeader},
      {"bytes per line that do not match the width", with_field(bytes_per_line, 3 * 649),
       "image/pwg-raster", kHeader},
      {"16 bits a colour",
       with_fields({{bits_per_colour, 16}, {bits_per_pixel, 48}, {bytes_per_line, 6 * 648}}),
       "image/pwg-raster", kHeader},
      {"bytes per line that are no whole pixel", with_field(bytes_per_line, 3 * 648 + 1),
       "image/pwg-raster", kUnreadable},
      {"a bad sync word", "XXXX" + page.substr(4), "image/pwg-raster", kUnreadable},
      {"cut inside the first header", page.substr(0, 1000), "image/pwg-raster", kUnreadable},
  });
  // The printer is still there for the next job.
  ASSERT_EQ(Print(one, "image/pwg-raster").state, kCompleted);
  EXPECT_EQ(PrintedCards().size(), 1u);
}

// 'PrintAndStopSending()' - Print-Job with the bytes, then stop sending (the connection's
// sending half is closed, as when a client's document ends early); the job id, or 0.
int PrintAndStopSending(int port, const std::string& printer_uri, const std::string& bytes,
                        const std::vector<std::pair<const char*, const char*>>& keywords,
                        bool stop_sending = true) {
  http_t* http =
      httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (http == nullptr) return 0;
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer_uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "alice");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               "image/pwg-raster");
  for (const auto& [name, value] : keywords)
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, name, nullptr, value);
  const std::string resource = printer_uri.substr(printer_uri.find("/ipp/"));
  int job_id = 0;
  if (cupsSendRequest(http, request, resource.c_str(), CUPS_LENGTH_VARIABLE) ==
          HTTP_STATUS_CONTINUE &&
      cupsWriteRequestData(http, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE) {
    httpFlushWrite(http);
    if (stop_sending) shutdown(httpGetFd(http), SHUT_WR);
    if (ipp_t* response = cupsGetResponse(http, resource.c_str())) {
      job_id = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
      ippDelete(response);
    }
  }
  ippDelete(request);
  httpClose(http);
  return job_id;
}

// A two-sided card whose stream ends inside its back: neither side is printed.
TEST_F(HostileDocumentsTest, ARasterStreamCutInsideAPagePrintsNothingOfIt) {
  const std::string two = dir_ + "/two.pwg";
  zp::WritePwgRaster(two, {0, 1});
  const std::string pages = zt::ReadFile(two);
  const auto start = std::chrono::steady_clock::now();
  const int job = PrintAndStopSending(app_->port(), app_->PrinterUri(printer_),
                                      pages.substr(0, pages.size() * 8 / 10),
                                      {{"sides", "two-sided-long-edge"}});
  ASSERT_GT(job, 0);
  const zp::JobState state = app_->WaitJob(printer_, job, 20);
  EXPECT_EQ(state.state, kAborted);
  EXPECT_NE(state.message.find("Page 2 is cut off after"), std::string::npos) << state.message;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(PrintedCards().empty());
}

// A client that sends a PWG raster Print-Job piece by piece, as a slow or stalled client does.
// Every wait of the client is bounded.
class RasterClient {
 public:
  RasterClient(int port, const std::string& printer_uri)
      : resource_(printer_uri.substr(printer_uri.find("/ipp/"))) {
    http_ =
        httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (http_ == nullptr) return;
    httpSetTimeout(http_, 30.0, nullptr, nullptr);
    request_ = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request_, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printer_uri.c_str());
    ippAddString(request_, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 "alice");
    ippAddString(request_, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 "image/pwg-raster");
    open_ = cupsSendRequest(http_, request_, resource_.c_str(), CUPS_LENGTH_VARIABLE) ==
            HTTP_STATUS_CONTINUE;
  }
  ~RasterClient() {
    ippDelete(request_);
    if (http_ != nullptr) httpClose(http_);
  }
  RasterClient(const RasterClient&) = delete;
  RasterClient& operator=(const RasterClient&) = delete;

  // 'Send()' - A piece of the document, on the wire at once.
  bool Send(const std::string& bytes) {
    if (!open_ || cupsWriteRequestData(http_, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE)
      return false;
    return httpFlushWrite(http_) >= 0;
  }
  // 'Finish()' - End the request properly and wait for the answer: its status, -1 for none.
  int Finish() {
    if (!open_) return -1;
    ipp_t* response = cupsGetResponse(http_, resource_.c_str());
    const int status = response != nullptr ? ippGetStatusCode(response) : -1;
    ippDelete(response);
    return status;
  }

 private:
  std::string resource_;
  http_t* http_ = nullptr;
  ipp_t* request_ = nullptr;
  bool open_ = false;
};

// 'AskPrinter()' - An IPP request about the printer's jobs from a connection of its own; the
// answer's job-id (the first, for Get-Jobs) and *status.
int AskPrinter(int port, const std::string& printer_uri, ipp_op_t op, int job_id, int* status) {
  http_t* http =
      httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (http == nullptr) return 0;
  httpSetTimeout(http, 10.0, nullptr, nullptr);
  ipp_t* request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer_uri.c_str());
  if (job_id > 0) ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "alice");
  int found = 0;
  *status = -1;
  const std::string resource = printer_uri.substr(printer_uri.find("/ipp/"));
  if (ipp_t* response = cupsDoRequest(http, request, resource.c_str())) {
    *status = ippGetStatusCode(response);
    found = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
    ippDelete(response);
  }
  httpClose(http);
  return found;
}

// 'StreamingJob()' - The job a client is streaming to the printer (Get-Jobs of the jobs not
// ended), once PAPPL has read the first page's header and waits for the rest; 0 after 10 s.
int StreamingJob(const PrinterApp& app, const std::string& printer) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    int status = 0;
    const int job = AskPrinter(app.port(), app.PrinterUri(printer), IPP_OP_GET_JOBS, 0, &status);
    if (job > 0 && app.WaitJob(printer, job, 0).state == 5) {  // IPP_JSTATE_PROCESSING
      // Time for the stream's thread to reach its read of the missing rows.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      return job;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

// A client that sends half a card and then waits, either with its request ended properly or
// still open: Cancel-Job from another connection ends the job within seconds, nothing of the
// card is printed, and the printer takes the next job.
TEST_F(HostileDocumentsTest, CancelJobEndsAStreamThatStopsInsideAPage) {
  const std::string one = dir_ + "/one.pwg";
  zp::WritePwgRaster(one, {0});
  const std::string page = zt::ReadFile(one);
  for (const bool ends_request : {true, false}) {
    SCOPED_TRACE(ends_request ? "request ended" : "request left open");
    RasterClient client(app_->port(), app_->PrinterUri(printer_));
    ASSERT_TRUE(client.Send(page.substr(0, page.size() / 2)));
    std::thread waiting;
    if (ends_request) waiting = std::thread([&] { client.Finish(); });
    const int job = StreamingJob(*app_, printer_);
    ASSERT_GT(job, 0);

    const auto start = std::chrono::steady_clock::now();
    int status = -1;
    AskPrinter(app_->port(), app_->PrinterUri(printer_), IPP_OP_CANCEL_JOB, job, &status);
    EXPECT_EQ(status, IPP_STATUS_OK);
    const zp::JobState state = app_->WaitJob(printer_, job, 10);
    EXPECT_EQ(state.state, 7) << state.message;  // IPP_JSTATE_CANCELED
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    if (waiting.joinable()) waiting.join();
    if (!ends_request) client.Finish();
    EXPECT_TRUE(PrintedCards().empty());
  }
  EXPECT_EQ(Print(one, "image/pwg-raster").state, kCompleted);
  EXPECT_EQ(PrintedCards().size(), 1u);
}

// A server whose raster streams may send nothing for 2 seconds: a client that ends its request
// after half a card and waits has its job aborted, saying so, and nothing printed; a client that
// sends a card in pieces a second apart, slower than the bound in all, prints it.
TEST(StreamIdleBound, ASilentStreamIsAbortedAndASlowOnePrints) {
  PrinterApp app;
  std::string error;
  ASSERT_TRUE(app.Start(&error, {"stream-idle-timeout=2"})) << error;
  ASSERT_TRUE(app.AddPrinter("idle", &error)) << error;
  const std::string one = zt::TempDir() + "/one.pwg";
  zp::WritePwgRaster(one, {0});
  const std::string page = zt::ReadFile(one);

  {
    RasterClient client(app.port(), app.PrinterUri("idle"));
    ASSERT_TRUE(client.Send(page.substr(0, page.size() / 2)));
    const auto start = std::chrono::steady_clock::now();
    std::thread waiting([&] { client.Finish(); });
    const int job = StreamingJob(app, "idle");
    ASSERT_GT(job, 0);
    const zp::JobState state = app.WaitJob("idle", job, 15);
    waiting.join();
    EXPECT_EQ(state.state, kAborted);
    EXPECT_NE(state.message.find("The client sent nothing for 2 seconds and the job was ended "
                                 "inside page 1"),
              std::string::npos)
        << state.message;
    EXPECT_NE(state.reasons.find("aborted-by-system"), std::string::npos) << state.reasons;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_TRUE(app.Cards("idle").empty());
  }

  RasterClient client(app.port(), app.PrinterUri("idle"));
  constexpr size_t kPieces = 5;
  for (size_t i = 0; i < kPieces; ++i) {
    const size_t from = page.size() * i / kPieces, to = page.size() * (i + 1) / kPieces;
    ASSERT_TRUE(client.Send(page.substr(from, to - from)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  EXPECT_EQ(client.Finish(), IPP_STATUS_OK);
  const auto start = std::chrono::steady_clock::now();
  while (ReadCards(app.Cards("idle")).empty() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ReadCards(app.Cards("idle")).size(), 1u);
}

// SIGTERM ends the server within seconds, even while a client that sent a cut page waits for
// the answer (PAPPL's job thread then waits for the rest of the page) and a picture is queued.
TEST_F(HostileDocumentsTest, SigtermStopsTheServerWhileAJobWaitsForItsStream) {
  const std::string two = dir_ + "/two.pwg";
  zp::WritePwgRaster(two, {0, 1});
  const std::string cut = zt::ReadFile(two).substr(0, zt::ReadFile(two).size() / 2);
  std::thread client(
      [&] { PrintAndStopSending(app_->port(), app_->PrinterUri(printer_), cut, {}, false); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const pid_t server = app_->pid();
  ASSERT_GT(server, 0);
  const auto start = std::chrono::steady_clock::now();
  kill(server, SIGTERM);
  // Whether it has ended, without reaping it: the harness does that.
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
    siginfo_t info{};
    ended = waitid(P_PID, static_cast<id_t>(server), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == server;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto took = std::chrono::steady_clock::now() - start;
  client.join();
  EXPECT_TRUE(ended);
  EXPECT_LT(took, std::chrono::seconds(10));
  // The suite's server, back for the tests that follow.
  app_->StopServer();
  std::string error;
  ASSERT_TRUE(app_->Start(&error)) << error;
}

TEST_F(HostileDocumentsTest, BrokenPicturesAbortWithTheirReasonAndPrintNothing) {
  const std::string png_path = dir_ + "/good.png";
  const std::string jpeg_path = dir_ + "/good.jpg";
  const std::string huge_path = dir_ + "/huge.png";
  WriteMarkedPng(png_path, 640, 480, 0);
  WritePhotoJpeg(jpeg_path, 500, 800);
  WritePngHeaderOnly(huge_path, 12000, 12000);
  const std::string png = zt::ReadFile(png_path);
  const std::string jpeg = zt::ReadFile(jpeg_path);
  ASSERT_GT(png.size(), 1000u);
  ASSERT_GT(jpeg.size(), 1000u);

  std::string damaged_png = png;
  for (size_t i = png.size() / 2; i < png.size() / 2 + 64; ++i) damaged_png[i] ^= 0x5A;
  // An end-of-picture marker in the middle of the scan.
  std::string damaged_jpeg = jpeg;
  damaged_jpeg[jpeg.size() / 2] = static_cast<char>(0xFF);
  damaged_jpeg[jpeg.size() / 2 + 1] = static_cast<char>(0xD9);
  // The frame header (FF C0, length, precision) says 60000 x 60000 pixels.
  std::string huge_jpeg = jpeg;
  const size_t frame = huge_jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  for (size_t at : {frame + 5, frame + 7}) huge_jpeg[at] = '\xEA', huge_jpeg[at + 1] = '\x60';

  constexpr char kDamagedPng[] = "The PNG picture is damaged or cut off";
  constexpr char kDamagedJpeg[] = "The JPEG picture is damaged or cut off";
  constexpr char kTooLarge[] = "too large to print";
  ExpectRefused({
      {"half of a PNG", png.substr(0, png.size() / 2), "image/png", kDamagedPng},
      {"a PNG with damaged data", damaged_png, "image/png", kDamagedPng},
      {"a PNG of 12000 x 12000 pixels", zt::ReadFile(huge_path), "image/png", kTooLarge},
      {"a PNG that is no PNG", "\x89PNG\r\n\x1a\nnot really", "image/png", kDamagedPng},
      {"half of a JPEG", jpeg.substr(0, jpeg.size() / 2), "image/jpeg", kDamagedJpeg},
      {"a JPEG that ends inside its scan", damaged_jpeg, "image/jpeg", kDamagedJpeg},
      {"a JPEG of 60000 x 60000 pixels", huge_jpeg, "image/jpeg", kTooLarge},
      {"a ppi that makes hundreds of cards",
       png,
       "image/png",
       "would take more than 16 cards",
       {"integer ppi 5"}},
  });
  ASSERT_EQ(Print(png_path, "image/png").state, kCompleted);
  ASSERT_EQ(Print(jpeg_path, "image/jpeg").state, kCompleted);
  EXPECT_EQ(PrintedCards().size(), 2u);
}

// Where imagetoraster puts a picture through the PPD queue, measured with the queue's PPD:
// the picture's inked extent and one corner marker, in card raster pixels.
struct PlacementCase {
  const char* name;
  int width, height, ppi;               // the picture
  std::vector<std::string> attributes;  // of the job
  Box picture;                          // where it lands
  const char* marker;                   // "red" (top-left), "green" (top-right), "blue"
  Box at;                               // where that marker lands
  int cards = 1;
};

TEST_F(HostileDocumentsTest, PicturesLandWhereThePpdQueuePutsThem) {
  // Learn which way the planes run from a raster card with a red block at its top left.
  bool flip_rows = false, flip_columns = false;
  {
    std::vector<uint8_t> pixels(648 * 1016 * 3, 0xFF);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 20; ++x)
        pixels[(y * 648 + x) * 3 + 1] = pixels[(y * 648 + x) * 3 + 2] = 0;
    const std::string pwg = dir_ + "/probe.pwg";
    zp::WritePwgRasterPixels(pwg, pixels);
    ASSERT_EQ(Print(pwg, "image/pwg-raster").state, kCompleted);
    const std::vector<PrnJob> cards = PrintedCards();
    ASSERT_EQ(cards.size(), 1u);
    const Box red = Geometry(cards[0], false, false).red;
    ASSERT_FALSE(red.empty());
    flip_rows = red.top > 500;
    flip_columns = red.left > 300;
    ASSERT_EQ(red.right - red.left, 19);
    ASSERT_EQ(red.bottom - red.top, 39);
  }

  const PlacementCase cases[] = {
      // Fitted with white bands; a landscape picture turned, its top along the card's left.
      {"landscape, default", 640, 480, 0, {}, {0, 76, 647, 939}, "red", {0, 908, 31, 939}},
      {"portrait, default", 480, 640, 0, {}, {0, 76, 647, 939}, "red", {0, 76, 31, 107}},
      {"wide, default", 1600, 900, 0, {}, {38, 0, 608, 1015}, "green", {38, 0, 66, 28}},
      {"small, scaled up", 200, 100, 0, {}, {70, 0, 577, 1015}, "green", {70, 0, 92, 22}},
      {"landscape held upright",
       640,
       480,
       0,
       {"enum orientation-requested 3"},
       {0, 265, 647, 750},
       "red",
       {0, 265, 23, 288}},
      {"portrait turned",
       480,
       640,
       0,
       {"enum orientation-requested 5"},
       {0, 265, 647, 750},
       "red",
       {0, 727, 23, 750}},
      {"fill", 640, 480, 0, {"keyword print-scaling fill"}, {2, 0, 645, 1015}, nullptr, {}},
      {"none at the picture's 300 ppi",
       300,
       200,
       300,
       {"keyword print-scaling none"},
       {224, 358, 423, 658},
       "red",
       {224, 649, 233, 658}},
      {"auto-fit of a small picture",
       300,
       200,
       300,
       {"keyword print-scaling auto-fit"},
       {224, 358, 423, 658},
       "red",
       {224, 649, 233, 658}},
      {"ppi 150 over two cards",
       640,
       480,
       0,
       {"integer ppi 150"},
       {4, 28, 643, 987},
       "red",
       {4, 28, 50, 74},
       2},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/picture.png";
    WriteMarkedPng(path, c.width, c.height, c.ppi);
    ASSERT_EQ(Print(path, "image/png", c.attributes).state, kCompleted);
    const std::vector<PrnJob> cards = PrintedCards();
    ASSERT_EQ(cards.size(), size_t(c.cards));
    const CardGeometry geometry = Geometry(cards[0], flip_rows, flip_columns);
    auto expect_near = [](const Box& got, const Box& want, const char* what) {
      EXPECT_NEAR(got.left, want.left, 2) << what;
      EXPECT_NEAR(got.top, want.top, 2) << what;
      EXPECT_NEAR(got.right, want.right, 2) << what;
      EXPECT_NEAR(got.bottom, want.bottom, 2) << what;
    };
    expect_near(geometry.picture, c.picture, "picture");
    if (c.marker == nullptr) continue;
    const std::string marker = c.marker;
    const Box& found = marker == "red"     ? geometry.red
                       : marker == "green" ? geometry.green
                                           : geometry.blue;
    expect_near(found, c.at, c.marker);
  }
}

}  // namespace
