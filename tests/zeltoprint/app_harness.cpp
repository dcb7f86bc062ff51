// app_harness.cpp - zeltoprint's test build on a loopback port, with its own state and device.
#include "app_harness.h"

#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server_process.h"

namespace fs = std::filesystem;

namespace zp {
namespace {

constexpr char kIpptool[] = "/usr/bin/ipptool";

// 'CardPixel()' - One pixel of the test card.
void CardPixel(int x, int y, int variant, uint8_t* rgb) {
  const int w = 648, h = 1016;
  uint8_t r = 255, g = 255, b = 255;
  if (y < h / 4) {  // colour blocks across the top
    const int block = (x * 6 / w + variant) % 6;
    const uint8_t colours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                   {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    r = colours[block][0];
    g = colours[block][1];
    b = colours[block][2];
  } else if (y < h / 2) {  // a grey ramp and a colour ramp
    const uint8_t v = static_cast<uint8_t>(x * 255 / (w - 1));
    r = v;
    g = (y < 3 * h / 8) ? v : static_cast<uint8_t>(255 - v);
    b = (y < 3 * h / 8) ? v : static_cast<uint8_t>((v + 64 * variant) & 0xFF);
  } else if (((y / 12) % 3 == 0) && x > 40 + 30 * variant && x < w - 40) {  // black bars
    r = g = b = 0;
  } else if (x < 120 && y > 3 * h / 4) {  // a dark corner marker
    r = 20;
    g = 20;
    b = 60;
  }
  rgb[0] = r;
  rgb[1] = g;
  rgb[2] = b;
}

}  // namespace

// 'IppEverywhereFindings()' - The failed checks of an ipp-everywhere.test run but the known one.
std::vector<std::string> IppEverywhereFindings(const std::string& ipptool_out, int* passed) {
  std::vector<std::string> findings;
  std::istringstream lines(ipptool_out);
  std::string line, failed_test;
  *passed = 0;
  while (std::getline(lines, line)) {
    if (line.find("[PASS]") != std::string::npos) ++*passed;
    if (line.find("[FAIL]") != std::string::npos) failed_test = line;
    const bool finding = line.find("EXPECTED:") != std::string::npos ||
                         line.find("Duplicate") != std::string::npos ||
                         line.find("GOT:") != std::string::npos;
    if (finding &&
        line.find("Duplicate \"printer-strings-languages-supported\"") == std::string::npos)
      findings.push_back(failed_test + "\n" + line);
  }
  return findings;
}

// 'ExpectIppEverywherePasses()' - Run ipp-everywhere.test on a printer; its findings fail the test.
void ExpectIppEverywherePasses(const PrinterApp& app, const std::string& printer,
                               const std::string& pwg) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const zt::RunResult run =
      app.Ipptool({"-tv", "-f", pwg, app.PrinterUri(printer), "ipp-everywhere.test"}, 240);
  int passed = 0;
  for (const std::string& finding : IppEverywhereFindings(run.out, &passed))
    ADD_FAILURE() << finding;
  EXPECT_GT(passed, 20) << run.out;
}

// 'CardPixels()' - A card page of 648 x 1016 pixels; variant changes the picture.
std::vector<uint8_t> CardPixels(int variant) {
  std::vector<uint8_t> pixels(648 * 1016 * 3);
  for (int y = 0; y < 1016; ++y)
    for (int x = 0; x < 648; ++x) CardPixel(x, y, variant, &pixels[(y * 648 + x) * 3]);
  return pixels;
}

// 'WritePwgRasterPages()' - Write card pages of 648 x 1016 RGB pixels as PWG raster.
void WritePwgRasterPages(const std::string& path, const std::vector<std::vector<uint8_t>>& pages) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
  ASSERT_NE(raster, nullptr);
  for (const std::vector<uint8_t>& pixels : pages) {
    cups_page_header2_t header;
    pwg_media_t* card = pwgMediaForPWG("om_card_54.87x86.03mm");
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(cupsRasterInitPWGHeader(&header, card, "srgb_8", 300, 300, "one-sided", nullptr));
    ASSERT_EQ(header.cupsWidth, 648u);
    ASSERT_EQ(header.cupsHeight, 1016u);
    ASSERT_EQ(pixels.size(), 648u * 1016 * 3);
    ASSERT_TRUE(cupsRasterWriteHeader2(raster, &header));
    for (int y = 0; y < 1016; ++y)
      ASSERT_EQ(
          cupsRasterWritePixels(raster, const_cast<uint8_t*>(pixels.data()) + y * 648 * 3, 648 * 3),
          648u * 3);
  }
  cupsRasterClose(raster);
  close(fd);
}

// 'WritePwgRaster()' - Write pages of CardPixels as PWG raster, as CUPS clients send them.
void WritePwgRaster(const std::string& path, const std::vector<int>& variants) {
  std::vector<std::vector<uint8_t>> pages;
  for (int variant : variants) pages.push_back(CardPixels(variant));
  WritePwgRasterPages(path, pages);
}

// 'WritePwgRasterPixels()' - Write one card page of RGB pixels as PWG raster.
void WritePwgRasterPixels(const std::string& path, const std::vector<uint8_t>& pixels) {
  WritePwgRasterPages(path, {pixels});
}

// 'WriteCupsRaster()' - Write pages of CardPixels as CUPS raster, as cupsd hands the raster filter.
void WriteCupsRaster(const std::string& path, const std::vector<int>& variants, int copies) {
  std::vector<zt::RasterPage> pages;
  for (int variant : variants) {
    zt::RasterPage page;
    page.width = 648;
    page.height = 1016;
    page.pixels = CardPixels(variant);
    page.num_copies = static_cast<uint32_t>(copies);
    pages.push_back(std::move(page));
  }
  zt::WriteRaster(path, pages);
}

// 'WritePngPicture()' - Write an 8-bit RGB PNG, its rows from fill.
void WritePngPicture(const std::string& path, int width, int height, int ppi,
                     const PictureRow& fill) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (ppi > 0) {
    const auto per_metre = static_cast<png_uint_32>(ppi / 0.0254 + 0.5);
    png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  std::vector<uint8_t> row(3 * width);
  for (int y = 0; y < height; ++y) {
    fill(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(file);
}

// 'WriteJpegPicture()' - Write an RGB JPEG at libjpeg's default quality, its rows from fill.
void WriteJpegPicture(const std::string& path, int width, int height, const PictureRow& fill) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(3 * width);
  while (cinfo.next_scanline < cinfo.image_height) {
    fill(static_cast<int>(cinfo.next_scanline), row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  fclose(file);
}

// 'WritePng()' - Write a PNG picture of colour ramps.
void WritePng(const std::string& path, int width, int height) {
  WritePngPicture(path, width, height, 0, [width, height](int y, uint8_t* row) {
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 255 / width);
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / height);
      row[3 * x + 2] = (x < width / 4) ? 0 : 200;
    }
  });
}

// 'WriteJpeg()' - Write a JPEG picture of colour ramps.
void WriteJpeg(const std::string& path, int width, int height) {
  WriteJpegPicture(path, width, height, [width, height](int y, uint8_t* row) {
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uint8_t>(255 - x * 255 / width);
      row[3 * x + 1] = (y < height / 2) ? 30 : 220;
      row[3 * x + 2] = static_cast<uint8_t>(y * 255 / height);
    }
  });
}

// 'SharedAppTest::SetUpTestSuite()' - Start the suite's printer application.
void SharedAppTest::SetUpTestSuite() {
  app_ = new PrinterApp;
  std::string error;
  if (!app_->Start(&error)) start_error_ = new std::string(error);
}

// 'SharedAppTest::TearDownTestSuite()' - Stop the suite's printer application.
void SharedAppTest::TearDownTestSuite() {
  delete app_;
  app_ = nullptr;
  delete start_error_;
  start_error_ = nullptr;
}

// 'SharedAppTest::SetUp()' - Fail at once when the application did not start; the test's
// directory and printer.
void SharedAppTest::SetUp() {
  ASSERT_EQ(start_error_, nullptr) << *start_error_;
  dir_ = zt::TempDir();
  if (!printer_per_test_) return;
  printer_ = testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : printer_) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
  std::string error;
  ASSERT_TRUE(app_->AddPrinter(printer_, &error)) << error;
}

// 'ReadCards()' - The PRN jobs of a stream, or a failure naming the fault.
std::vector<PrnJob> ReadCards(const std::string& bytes) {
  std::vector<PrnJob> jobs;
  size_t pos = 0;
  while (pos < bytes.size()) {
    PrnJob job{};
    PrnError error;
    const size_t at = pos;
    if (!ReadPrnJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &pos, &job,
                    &error)) {
      ADD_FAILURE() << "PRN job at byte " << at << ": " << error.reason;
      break;
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// 'PrinterApp::LeakOptions()' - LeakSanitizer's options for the application in a sanitizer build:
// PAPPL 1.3's main loop keeps its parsed options and a second copy of the footer until the process
// ends, so leaks from inside libpappl and libcups are not ours to report.
std::string PrinterApp::LeakOptions() const {
  const std::string suppressions = root_ + "/lsan.supp";
  zt::WriteFile(suppressions, "leak:libpappl.so\nleak:libcups.so\n");
  return "suppressions=" + suppressions;
}

// 'PrinterApp::ThreadOptions()' - ThreadSanitizer's options for the application in a TSan build:
// the races it reports inside PAPPL and libcups (uninstrumented, their own locking) are
// suppressed by name in the suppressions file; every report of ours fails the test.
std::string PrinterApp::ThreadOptions() const {
  return std::string("suppressions=") + ZELTO_TSAN_SUPPRESSIONS + ":second_deadlock_stack=1";
}

// 'PrinterApp::Start()' - Make the tree and start the server; false with *error if it fails.
bool PrinterApp::Start(std::string* error, const std::vector<std::string>& extra_options) {
  if (root_.empty()) {
    char pattern[] = "/tmp/zeltoprint-test-XXXXXX";
    if (!mkdtemp(pattern)) {
      *error = "mkdtemp failed";
      return false;
    }
    root_ = pattern;
    chmod(root_.c_str(), 0755);
    mkdir((root_ + "/spool").c_str(), 0700);
    mkdir((root_ + "/emu").c_str(), 0755);
    // A name of its own for the domain socket: /run/zeltoprint-XXXXXX.sock.
    program_ = root_ + "/" + fs::path(root_).filename().string();
    std::error_code ec;
    fs::create_symlink(ZELTOPRINT_TEST_PROGRAM, program_, ec);
    if (ec) {
      *error = "cannot link the test build into " + root_;
      return false;
    }
    options_ = {"listen-hostname=127.0.0.1", "spool-directory=" + SpoolDir(),
                "state-file=" + StateFile(), "log-file=" + LogFile(),
                // Asked for, and refused: debug logging would record the track texts.
                "log-level=debug", "server-options=no-tls"};
    options_.insert(options_.end(), extra_options.begin(), extra_options.end());
    port_ = zt::FreePort();
  }
  std::vector<std::string> args = {program_, "server", "-o",
                                   "server-port=" + std::to_string(port_)};
  for (const std::string& option : options_) {
    args.push_back("-o");
    args.push_back(option);
  }
  const std::string out_path = root_ + "/server.out";
  pid_ =
      zt::StartServerProcess(program_, args, out_path,
                             {{"LSAN_OPTIONS", LeakOptions()}, {"TSAN_OPTIONS", ThreadOptions()}});
  if (pid_ < 0) {
    *error = "fork failed";
    return false;
  }
  if (zt::WaitServerProcess(&pid_, port_, 20, 50)) return true;
  if (pid_ < 0) {
    *error = "zeltoprint exited: " + zt::ReadFile(out_path) + zt::ReadFile(LogFile());
    return false;
  }
  *error = "zeltoprint did not come up";
  return false;
}

// 'PrinterApp::StopServer()' - Shut the server down with SIGTERM, then SIGKILL, and keep the tree.
void PrinterApp::StopServer() {
  // PAPPL saves its state and ends on SIGTERM.
  const bool running = pid_ > 0;
  zt::StopServerProcess(&pid_);
  if (running) CheckSanitizerReports();
}

// 'PrinterApp::CheckSanitizerReports()' - Fail the test on a report a sanitizer build of the
// server wrote (the server's exit status is not the test's).
void PrinterApp::CheckSanitizerReports() {
  const std::string out_path = root_ + "/server.out";
  const std::string out = zt::ReadFile(out_path);
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                           "runtime error:", "WARNING: ThreadSanitizer"}) {
    const size_t at = out.find(mark);
    if (at != std::string::npos) ADD_FAILURE() << "zeltoprint: " << out.substr(at, 6000);
  }
  // Each report is told once.
  truncate(out_path.c_str(), 0);
}

// 'PrinterApp::KillServer()' - Kill the server as a crash would, and keep the tree.
void PrinterApp::KillServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// 'PrinterApp::Stop()' - Stop the server and remove the tree unless ZELTO_E2E_KEEP is set.
void PrinterApp::Stop() {
  StopServer();
  if (!root_.empty()) {
    unlink(("/run/" + fs::path(program_).filename().string() + ".sock").c_str());
    if (!getenv("ZELTO_E2E_KEEP")) {
      std::error_code ec;
      fs::remove_all(root_, ec);
    }
    root_.clear();
  }
}

// 'PrinterApp::SocketPath()' - The domain socket of the sub-commands (as root).
std::string PrinterApp::SocketPath() const {
  return "/run/" + fs::path(program_).filename().string() + ".sock";
}

// 'PrinterApp::ServerUri()' - The server's IPP URI.
std::string PrinterApp::ServerUri() const {
  return "ipp://127.0.0.1:" + std::to_string(port_) + "/";
}

// 'PrinterApp::PrinterUri()' - The IPP URI of a printer.
std::string PrinterApp::PrinterUri(const std::string& printer) const {
  return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print/" + printer;
}

// 'PrinterApp::WaitForAttributes()' - Poll the printer's attributes until check holds.
std::map<std::string, std::string> PrinterApp::WaitForAttributes(
    const std::string& printer,
    const std::function<bool(std::map<std::string, std::string>&)>& check, double seconds) const {
  const auto start = std::chrono::steady_clock::now();
  std::map<std::string, std::string> attributes;
  while (zt::Since(start) < seconds) {
    attributes = PrinterAttributes(printer);
    if (check(attributes)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return attributes;
}

// 'PrinterApp::WebPage()' - Fetch a page of the web interface.
zt::RunResult PrinterApp::WebPage(const std::string& path,
                                  const std::vector<std::string>& curl_args) const {
  zt::Launch get;
  get.program = "/usr/bin/curl";
  get.args = {"-s"};
  get.args.insert(get.args.end(), curl_args.begin(), curl_args.end());
  get.args.push_back("http://127.0.0.1:" + std::to_string(port_) + path);
  return zt::Run(get);
}

// 'PrinterApp::PostForm()' - Post a form of a page: fetch the page for its session token and
// cookie, then send the fields with them.
zt::RunResult PrinterApp::PostForm(const std::string& path, const std::string& fields,
                                   std::string* html) const {
  const std::string cookies = root_ + "/cookies";
  const std::string page = WebPage(path, {"-c", cookies, "-b", cookies}).out;
  if (html != nullptr) *html = page;
  const size_t at = page.find("name=\"session\" value=\"");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no session token on " << path << ":\n" << page;
    return {};
  }
  const std::string session = page.substr(at + 22, page.find('"', at + 22) - at - 22);
  return WebPage(path, {"-b", cookies, "-d", "session=" + session + "&" + fields});
}

// 'PrinterApp::EmulatorDir()' - The directory of a printer's emulated device.
std::string PrinterApp::EmulatorDir(const std::string& printer) const {
  return root_ + "/emu/" + printer;
}

// 'PrinterApp::SetReply()' - Write the emulated printer's reply file.
void PrinterApp::SetReply(const std::string& printer, const std::string& reply) const {
  zt::WriteFile(EmulatorDir(printer) + "/reply", reply);
}

// 'PrinterApp::Cards()' - The PRN jobs the emulated printer has taken, back to back.
std::string PrinterApp::Cards(const std::string& printer) const {
  return zt::ReadFile(EmulatorDir(printer) + "/cards.prn");
}

// 'PrinterApp::AddPrinter()' - Add a zelto_card printer with an emulated printer of its own.
bool PrinterApp::AddPrinter(const std::string& name, std::string* error) {
  mkdir(EmulatorDir(name).c_str(), 0755);
  zt::RunResult added = App({"add", "-u", ServerUri(), "-d", name, "-m", "zelto_card", "-v",
                             "zeltoemu://" + EmulatorDir(name)});
  if (added.exit_status != 0) {
    *error = "add failed: " + added.out + added.err;
    return false;
  }
  return true;
}

// 'PrinterApp::App()' - Run the application's own program with a sub-command.
zt::RunResult PrinterApp::App(const std::vector<std::string>& args, double timeout_seconds) const {
  zt::Launch launch;
  launch.program = program_;
  launch.args = args;
  launch.env["LANG"] = "C";
  launch.env["LSAN_OPTIONS"] = LeakOptions();
  launch.timeout_seconds = timeout_seconds;
  return zt::Run(launch);
}

// 'PrinterApp::Ipptool()' - Run ipptool.
zt::RunResult PrinterApp::Ipptool(const std::vector<std::string>& args,
                                  double timeout_seconds) const {
  zt::Launch launch;
  launch.program = kIpptool;
  launch.args = args;
  launch.env["LANG"] = "C";
  launch.env["HOME"] = root_;
  launch.timeout_seconds = timeout_seconds;
  return zt::Run(launch);
}

// 'PrinterApp::PrintJob()' - Send a Print-Job as the user; the job id, or 0 with *error set.
int PrinterApp::PrintJob(const std::string& printer, const std::string& file,
                         const std::string& format, const std::vector<std::string>& attributes,
                         std::string* error, const std::string& user,
                         double timeout_seconds) const {
  static int counter = 0;
  const std::string test = root_ + "/print-job-" + std::to_string(++counter) + ".test";
  std::ostringstream text;
  text << "{\n  OPERATION Print-Job\n  GROUP operation-attributes-tag\n"
       << "  ATTR charset attributes-charset utf-8\n"
       << "  ATTR naturalLanguage attributes-natural-language en\n"
       << "  ATTR uri printer-uri $uri\n  ATTR name requesting-user-name " << user << "\n"
       << "  ATTR mimeMediaType document-format " << format << "\n"
       << "  GROUP job-attributes-tag\n";
  for (const std::string& attribute : attributes) text << "  ATTR " << attribute << "\n";
  text << "  FILE $filename\n  STATUS successful-ok\n  EXPECT job-id OF-TYPE integer\n}\n";
  zt::WriteFile(test, text.str());
  std::vector<std::string> args = {"-tv", "-f", file, PrinterUri(printer), test};
  if (timeout_seconds > 0)
    args.insert(args.begin() + 1, {"-T", std::to_string(int(timeout_seconds))});
  zt::RunResult run = timeout_seconds > 0 ? Ipptool(args, timeout_seconds + 10) : Ipptool(args);
  std::map<std::string, std::string> response = zt::IpptoolAttributes(run.out);
  if (run.exit_status != 0 || response.count("job-id") == 0) {
    *error = "Print-Job failed: " + run.out + run.err;
    return 0;
  }
  return atoi(response["job-id"].c_str());
}

// 'PrinterApp::Submit()' - Print-Job through libcups; the job id, or the refusal.
Submitted PrinterApp::Submit(const std::string& printer, const std::string& file,
                             const std::string& format,
                             const std::map<std::string, std::string>& attributes,
                             const std::string& user) const {
  Submitted result;
  http_t* http =
      httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (!http) return result;
  const std::string uri = PrinterUri(printer);
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               user.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               format.c_str());
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : attributes)
    count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
  cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
  cupsFreeOptions(count, options);
  if (ipp_t* response =
          cupsDoFileRequest(http, request, ("/ipp/print/" + printer).c_str(), file.c_str())) {
    result.status = ippGetStatusCode(response);
    if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
      result.job_id = result.status < IPP_STATUS_REDIRECTION_OTHER_SITE ? ippGetInteger(id, 0) : 0;
    ippDelete(response);
  } else {
    result.status = cupsLastError();
  }
  result.message = cupsLastErrorString();
  httpClose(http);
  return result;
}

// 'PrinterApp::WaitJob()' - Wait until the job ends or the time runs out; its last state.
JobState PrinterApp::WaitJob(const std::string& printer, int job_id, double timeout_seconds) const {
  JobState last;
  http_t* http =
      httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (!http) return last;
  const std::string uri = PrinterUri(printer);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 "alice");
    if (ipp_t* response = cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str())) {
      if (ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        last.state = ippGetInteger(state, 0);
      if (ipp_attribute_t* message = ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT))
        last.message = ippGetString(message, 0, nullptr);
      if (ipp_attribute_t* impressions =
              ippFindAttribute(response, "job-impressions-completed", IPP_TAG_INTEGER))
        last.impressions_completed = ippGetInteger(impressions, 0);
      last.reasons.clear();
      if (ipp_attribute_t* reasons =
              ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(reasons); ++i)
          last.reasons += (i ? "," : "") + std::string(ippGetString(reasons, i, nullptr));
      }
      ippDelete(response);
    }
    if (last.state >= IPP_JSTATE_CANCELED || zt::Since(start) > timeout_seconds) break;
    zt::Pause(50);
  }
  httpClose(http);
  return last;
}

// 'PrinterApp::Request()' - An IPP request's attributes as ipptool -v prints them: name to value.
std::map<std::string, std::string> PrinterApp::Request(
    const std::string& uri, const std::string& test,
    const std::vector<std::string>& defines) const {
  const std::string path = root_ + "/request.test";
  zt::WriteFile(path, test);
  std::vector<std::string> args = {"-tv"};
  for (const std::string& define : defines) {
    args.push_back("-d");
    args.push_back(define);
  }
  args.push_back(uri);
  args.push_back(path);
  return zt::IpptoolAttributes(Ipptool(args).out);
}

// 'PrinterApp::PrinterAttributes()' - All attributes of a printer.
std::map<std::string, std::string> PrinterApp::PrinterAttributes(const std::string& printer) const {
  return Request(PrinterUri(printer), R"({
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes all
  STATUS successful-ok
}
)");
}

}  // namespace zp
