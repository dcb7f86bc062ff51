// cupsd_test.cpp - Card jobs and printer commands through a real cupsd and the printer emulator.
//
// Every test starts a private cupsd (cupsd_harness.h), adds a queue with our PPD whose device is
// the emulator, and drives it with lp, lpadmin, lpoptions and ipptool as a person would. Images
// and PDFs go through the real cups-filters chain (imagetoraster, pdftopdf, gstoraster) into
// rastertozelto; what the emulator receives is read back with the PRN reader.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cupsd_harness.h"
#include "prn_reader.h"
#include "ribbons.h"
#include "test_support.h"

namespace {

const char kQueue[] = "card";
constexpr unsigned kCardWidth = 1016;  // the card at 300 dpi, landscape
constexpr unsigned kCardHeight = 648;

// --- Card images made by the tests -----------------------------------------------------------

struct Rgb {
  uint8_t r, g, b;
};

// 'CardPixel()' - The test card: white, a red block at the top left, a blue block at the bottom
// right, a black bar across the middle.
Rgb CardPixel(unsigned x, unsigned y, unsigned width, unsigned height) {
  if (x < width / 4 && y < height / 4) return {255, 0, 0};
  if (x >= width * 3 / 4 && y >= height * 3 / 4) return {0, 0, 255};
  if (y >= height * 7 / 16 && y < height * 9 / 16) return {0, 0, 0};
  return {255, 255, 255};
}

// 'WritePng()' - Write the test card as a 300 dpi PNG: imagetoraster lays it 1:1.
void WritePng(const std::string& path, unsigned width, unsigned height) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    FAIL() << "libpng failed on " << path;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // 300 dpi, so that imagetoraster lays the image 1:1 on the card.
  png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  std::vector<uint8_t> row(3 * width);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      Rgb p = CardPixel(x, y, width, height);
      row[3 * x] = p.r;
      row[3 * x + 1] = p.g;
      row[3 * x + 2] = p.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(file);
}

// 'WritePdf()' - A PDF of landscape card pages drawn like CardPixel; page i gets i bars more, so
// that front and back differ.
void WritePdf(const std::string& path, int pages) {
  const double w = 243.84, h = 155.52;
  std::vector<std::string> contents;
  for (int page = 0; page < pages; ++page) {
    std::ostringstream content;
    content << "1 0 0 rg 0 " << h * 3 / 4 << " " << w / 4 << " " << h / 4 << " re f\n"
            << "0 0 1 rg " << w * 3 / 4 << " 0 " << w / 4 << " " << h / 4 << " re f\n"
            << "0 0 0 rg 0 " << h * 7 / 16 << " " << w << " " << h / 8 << " re f\n";
    for (int bar = 0; bar < page; ++bar) {
      content << "0 1 0 rg " << 10 + 20 * bar << " 10 10 20 re f\n";
    }
    contents.push_back(content.str());
  }
  zt::WriteFile(path, zt::PdfDocument(w, h, contents));
}

// --- What the emulator and the probe kept ----------------------------------------------------

struct RasterPageInfo {
  cups_page_header2_t header;
  // A pixel near the bottom left corner: inside the red block of the test card once the RIP has
  // turned the landscape card onto the portrait page.
  Rgb bottom_left;
};

// 'ReadRasterPages()' - The pages of a raster file the probe kept: each header and one pixel.
std::vector<RasterPageInfo> ReadRasterPages(const std::string& path) {
  std::vector<RasterPageInfo> pages;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return pages;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  RasterPageInfo page{};
  while (raster && cupsRasterReadHeader2(raster, &page.header)) {
    std::vector<uint8_t> row(page.header.cupsBytesPerLine);
    bool complete = true;
    for (unsigned y = 0; y < page.header.cupsHeight && complete; ++y) {
      complete = cupsRasterReadPixels(raster, row.data(), page.header.cupsBytesPerLine) ==
                 page.header.cupsBytesPerLine;
      if (y == page.header.cupsHeight * 15 / 16 && row.size() >= 3 * 16) {
        page.bottom_left = {row[3 * 15], row[3 * 15 + 1], row[3 * 15 + 2]};
      }
    }
    if (!complete) break;
    pages.push_back(page);
  }
  if (raster) cupsRasterClose(raster);
  close(fd);
  return pages;
}

class CupsdTest : public testing::Test {
 protected:
  // 'SetUp()' - Start cupsd with the card queue, or skip without a scheduler.
  void SetUp() override {
    std::string why = e2e::CupsServer::Unavailable();
    if (!why.empty()) GTEST_SKIP() << "no CUPS scheduler to test with: " << why;
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
    ASSERT_TRUE(server_.AddQueue(kQueue, {}, &error)) << error << server_.ErrorLogTail();
    dir_ = server_.EmulatorDir(kQueue);
  }

  // 'TearDown()' - Show cupsd's log on a failure and stop the server.
  void TearDown() override {
    if (HasFailure() && !server_.root().empty()) {
      std::cerr << "cupsd's log:\n" << server_.ErrorLogTail() << "\n";
    }
    server_.Stop();
  }

  // 'Png()' - The test card PNG, written once for the suite.
  std::string Png() {
    std::string path = dir_ + "/../card.png";
    if (access(path.c_str(), R_OK) != 0) WritePng(path, kCardWidth, kCardHeight);
    return path;
  }
  // 'Pdf()' - A test PDF of pages card pages, written once for the suite.
  std::string Pdf(int pages) {
    std::string path = dir_ + "/../card-" + std::to_string(pages) + ".pdf";
    if (access(path.c_str(), R_OK) != 0) WritePdf(path, pages);
    return path;
  }
  // 'CommandFile()' - Write a CUPS command file of these commands; its path.
  std::string CommandFile(const std::string& commands) {
    std::string path = dir_ + "/../commands-" + std::to_string(++files_) + ".txt";
    zt::WriteFile(path, "#CUPS-COMMAND\n" + commands);
    return path;
  }

  // 'Print()' - lp with these arguments; the job's id once it has completed.
  int Print(const std::vector<std::string>& args) {
    std::string error;
    int job = server_.Submit(kQueue, args, &error);
    EXPECT_GT(job, 0) << error;
    if (job <= 0) return 0;
    e2e::JobState state = server_.WaitJob(job);
    EXPECT_EQ(state.state, IPP_JSTATE_COMPLETED) << "job " << job << ": " << state.reasons;
    return job;
  }

  // 'Received()' - The PRN page jobs the emulator received for a job, each read back.
  std::vector<PrnJob> Received(int job) {
    std::vector<PrnJob> jobs;
    PrnError error;
    std::string path = dir_ + "/job-" + std::to_string(job) + ".prn";
    EXPECT_TRUE(ReadPrnFile(path, &jobs, &error))
        << path << " at " << error.offset << ": " << error.reason;
    std::string log = zt::ReadFile(dir_ + "/job-" + std::to_string(job) + ".log");
    EXPECT_NE(log.find("end bytes="), std::string::npos) << log;
    EXPECT_EQ(log.find(" bad "), std::string::npos) << log;
    return jobs;
  }

  // 'Panels()' - The panel letters of a job's plane records, in their order.
  std::string Panels(const PrnJob& job) {
    std::string names;
    for (const PrnPlane& plane : job.planes) names += PrnPanelName(plane.panel);
    return names;
  }

  e2e::CupsServer server_;
  std::string dir_;
  int files_ = 0;
};

// --- Printing cards --------------------------------------------------------------------------

// cupsd marks every job of a queue whose ColorModel default it does not know as colour with
// print-color-mode=monochrome; the queue's print-color-mode-default=color puts that right. Either
// way the RIPs must hand rastertozelto 24-bit chunky RGB for both ribbon qualities.
TEST_F(CupsdTest, PngAndPdfReachTheFilterAs24BitRgbForBothColourModels) {
  struct Case {
    std::string document, colour_model, colour_mode;
  };
  std::vector<Case> cases;
  for (const std::string document : {"png", "pdf"}) {
    for (const std::string model : {"Standard", "Premium"}) {
      for (const std::string mode : {"", "monochrome"}) cases.push_back({document, model, mode});
    }
  }
  EXPECT_EQ(server_.PrinterAttributes(kQueue)["print-color-mode-default"], "color");

  // All jobs are queued at once: cupsd runs them one after the other.
  std::vector<int> jobs;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", "ColorModel=" + c.colour_model};
    if (!c.colour_mode.empty())
      args.insert(args.end(), {"-o", "print-color-mode=" + c.colour_mode});
    args.push_back(c.document == "png" ? Png() : Pdf(1));
    std::string error;
    jobs.push_back(server_.Submit(kQueue, args, &error));
    ASSERT_GT(jobs.back(), 0) << error;
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.document + " " + c.colour_model + " " + c.colour_mode);
    e2e::JobState state = server_.WaitJob(jobs[i]);
    EXPECT_EQ(state.state, IPP_JSTATE_COMPLETED) << state.reasons;

    std::string id = std::to_string(jobs[i]);
    std::string options = zt::ReadFile(dir_ + "/options-" + id + ".txt");
    EXPECT_NE(options.find("print-color-mode=" + (c.colour_mode.empty() ? "color" : c.colour_mode)),
              std::string::npos)
        << options;
    std::vector<RasterPageInfo> pages = ReadRasterPages(dir_ + "/raster-" + id + ".ras");
    ASSERT_EQ(pages.size(), 1u);
    const cups_page_header2_t& header = pages[0].header;
    EXPECT_EQ(header.cupsColorSpace, CUPS_CSPACE_RGB);
    EXPECT_EQ(header.cupsColorOrder, CUPS_ORDER_CHUNKED);
    EXPECT_EQ(header.cupsBitsPerColor, 8u);
    EXPECT_EQ(header.cupsBitsPerPixel, 24u);
    EXPECT_EQ(header.cupsWidth, kCardHeight);
    EXPECT_EQ(header.cupsHeight, kCardWidth);
    EXPECT_EQ(header.HWResolution[0], 300u);
    // The red block is still red: the page was not made grey on the way.
    EXPECT_GT(pages[0].bottom_left.r, 200);
    EXPECT_LT(pages[0].bottom_left.g, 60);
    EXPECT_LT(pages[0].bottom_left.b, 60);

    std::vector<PrnJob> received = Received(jobs[i]);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].panel_mask, 0x1F);
    EXPECT_EQ(Panels(received[0]), "YMCKO");
  }
}

// The card design is landscape; the RIP turns it onto the default portrait card page at full
// size, which is how the printer takes the card: 648 pixels a row, 1016 rows.
TEST_F(CupsdTest, LandscapePngIsTurnedOntoTheCardAndPrintsOneSide) {
  int job = Print({Png()});
  std::vector<RasterPageInfo> pages =
      ReadRasterPages(dir_ + "/raster-" + std::to_string(job) + ".ras");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_GT(pages[0].bottom_left.r, 200);
  EXPECT_LT(pages[0].bottom_left.b, 60);
  std::vector<PrnJob> received = Received(job);
  ASSERT_EQ(received.size(), 1u);
  const PrnJob& side = received[0];
  EXPECT_EQ(side.job_flags, 0);
  EXPECT_EQ(side.panel_mask, 0x1F);
  EXPECT_EQ(side.columns, kCardHeight);
  EXPECT_EQ(side.rows, kCardWidth);
  EXPECT_TRUE(side.tracks.empty());
  EXPECT_EQ(Panels(side), "YMCKO");
  // Red and blue blocks need all three dyes; the overlay covers the card.
  for (uint8_t panel : {kPanelY, kPanelM, kPanelC, kPanelO}) {
    const PrnPlane* plane = FindPlane(side, panel);
    ASSERT_NE(plane, nullptr) << PrnPanelName(panel);
    EXPECT_GT(plane->inked_pixels, 0u) << PrnPanelName(panel);
  }
}

TEST_F(CupsdTest, CopiesPrintOneCardEach) {
  for (const std::string document : {"png", "pdf"}) {
    SCOPED_TRACE(document);
    int job = Print({"-n", "2", document == "png" ? Png() : Pdf(1)});
    std::vector<PrnJob> received = Received(job);
    EXPECT_EQ(received.size(), 2u);
  }
}

// Two pages printed two-sided are the front and back of one card, and the copies of a card
// come out as whole cards, front, back, front, back. The PPD's Collate option keeps pdftopdf
// from making collated copies by sending the pages again: a three-page job would then pair the
// first copy's last page with the second copy's first. Every page comes once, with its copies
// in its header.
TEST_F(CupsdTest, TwoSidedCopiesComeOutAsWholeCards) {
  struct Case {
    int pages;
    std::vector<std::string> options;
    std::string sides;
  };
  const Case cases[] = {
      {2, {}, "FB"},
      {2, {"-n", "2"}, "FBFB"},
      {2, {"-n", "2", "-o", "collate=true"}, "FBFB"},
      {3, {"-n", "2", "-o", "collate=true"}, "FBFBSS"},
      {3,
       {"-n", "2", "-o", "multiple-document-handling=separate-documents-collated-copies"},
       "FBFBSS"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", "ZeltoSide=Both", Pdf(c.pages)});
    SCOPED_TRACE(testing::PrintToString(args));
    int job = Print(args);
    std::vector<RasterPageInfo> pages =
        ReadRasterPages(dir_ + "/raster-" + std::to_string(job) + ".ras");
    EXPECT_EQ(pages.size(), static_cast<size_t>(c.pages));
    std::string sides;
    for (const PrnJob& side : Received(job)) {
      const uint8_t flags = side.job_flags & (kPrnFlagFrontSide | kPrnFlagBackSide);
      sides += flags == kPrnFlagFrontSide ? 'F' : flags == kPrnFlagBackSide ? 'B' : 'S';
      EXPECT_EQ(side.panel_mask, 0x1F);
    }
    EXPECT_EQ(sides, c.sides);
  }
}

TEST_F(CupsdTest, KoRibbonPrintsResinBlackAndOverlayOnly) {
  int job = Print({"-o", "ZeltoRibbon=KO", Png()});
  std::vector<PrnJob> received = Received(job);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].panel_mask, 0x18);
  EXPECT_EQ(Panels(received[0]), "KO");
}

// What print dialogs send for two-sided printing: the queue advertises both two-sided values,
// and either makes a two-page PDF the front and the back of one card, upright as designed (the
// same card for both). Without it the queue's one-sided default stands.
TEST_F(CupsdTest, TwoSidedRequestOfAPrintDialogPrintsFrontAndBack) {
  std::map<std::string, std::string> attributes = server_.PrinterAttributes(kQueue);
  EXPECT_EQ(attributes["sides-supported"], "one-sided,two-sided-long-edge,two-sided-short-edge");
  EXPECT_EQ(attributes["sides-default"], "one-sided");

  constexpr uint8_t kSides = kPrnFlagFrontSide | kPrnFlagBackSide;
  std::vector<std::string> cards;
  for (const std::string sides : {"two-sided-long-edge", "two-sided-short-edge"}) {
    SCOPED_TRACE(sides);
    int job = Print({"-o", "sides=" + sides, Pdf(2)});
    std::vector<PrnJob> received = Received(job);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].job_flags & kSides, kPrnFlagFrontSide);
    EXPECT_EQ(received[1].job_flags & kSides, kPrnFlagBackSide);
    for (const PrnJob& side : received) EXPECT_EQ(side.panel_mask, 0x1F);
    cards.push_back(zt::ReadFile(dir_ + "/job-" + std::to_string(job) + ".prn"));
  }
  EXPECT_TRUE(cards[0] == cards[1]);

  int job = Print({Pdf(2)});
  std::vector<PrnJob> received = Received(job);
  ASSERT_EQ(received.size(), 2u);
  for (const PrnJob& side : received) EXPECT_EQ(side.job_flags & kSides, 0);
}

// Track data is percent-encoded on the command line where it holds a "%" of its own, and
// quoted after the "=" where it holds a blank, as the README shows.
TEST_F(CupsdTest, MagneticTracksAreEncodedWithOrWithoutPrinting) {
  const std::string track1 = "%B4111111111111111^CARD/TEST A^2612?";
  const std::string track2 = ";4111111111111111=2612?";
  struct Case {
    const char* encoding_only;
    uint16_t panel_mask;
    const char* panels;
  };
  for (const Case& c : {Case{"Yes", 0, ""}, Case{"No", 0x1F, "YMCKO"}}) {
    SCOPED_TRACE(c.encoding_only);
    int job =
        Print({"-o", "Track1='%25B4111111111111111^CARD/TEST A^2612?'", "-o", "Track2=" + track2,
               "-o", std::string("ZeltoEncodingOnly=") + c.encoding_only, Png()});
    std::vector<PrnJob> received = Received(job);
    ASSERT_EQ(received.size(), 1u);
    const PrnJob& side = received[0];
    EXPECT_EQ(side.track_flags, 0x03);
    ASSERT_EQ(side.tracks.size(), 2u);
    EXPECT_EQ(side.tracks[0].track, 1);
    EXPECT_EQ(side.tracks[0].text, track1);
    EXPECT_EQ(side.tracks[1].track, 2);
    EXPECT_EQ(side.tracks[1].text, track2);
    EXPECT_EQ(side.tracks[0].coercivity, 3);  // the queue's default: high coercivity
    EXPECT_EQ(side.panel_mask, c.panel_mask);
    EXPECT_EQ(Panels(side), c.panels);
  }
}

// The queue offers no landscape page size: a job that asks for one (or any other size) still
// makes a card as the printer takes it, 648 pixels a row and 1016 rows, the landscape design
// turned onto it.
TEST_F(CupsdTest, AJobAskingForALandscapePageStillMakesAPortraitCard) {
  for (const std::string document : {"png", "pdf"}) {
    SCOPED_TRACE(document);
    int job = Print({"-o", "PageSize=Card", document == "png" ? Png() : Pdf(1)});
    std::vector<RasterPageInfo> pages =
        ReadRasterPages(dir_ + "/raster-" + std::to_string(job) + ".ras");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].header.cupsWidth, kCardHeight);
    EXPECT_EQ(pages[0].header.cupsHeight, kCardWidth);
    EXPECT_STREQ(pages[0].header.cupsPageSizeName, "CardPortrait");
    EXPECT_GT(pages[0].bottom_left.r, 200);
    EXPECT_LT(pages[0].bottom_left.b, 60);
    std::vector<PrnJob> received = Received(job);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].columns, kCardHeight);
    EXPECT_EQ(received[0].rows, kCardWidth);
    EXPECT_EQ(received[0].panel_mask, 0x1F);
  }
}

// Values that no choice of the queue names are ignored, each with a warning in the job's log,
// and the card is the one the queue's defaults make: the same bytes as a job without them.
TEST_F(CupsdTest, OptionValuesTheQueueDoesNotOfferGiveWayToItsDefaults) {
  const std::vector<std::string> ignored = {"ZeltoRibbon=YMCK0",   "ZeltoMain=9999",
                                            "ZeltoYellow=-9999",   "ZeltoFront=Plastic",
                                            "ZeltoSide=Sometimes", "ZeltoLaminationSide=Everywhere",
                                            "ColorModel=Deluxe",   "ZeltoResinLevel=abc"};
  std::vector<std::string> args = {"-o", "ZeltoResinExtraction=BlackDots"};
  for (const std::string& option : ignored) args.insert(args.end(), {"-o", option});
  args.push_back(Png());
  int job = Print(args);
  int plain = Print({"-o", "ZeltoResinExtraction=BlackDots", Png()});

  std::vector<PrnJob> received = Received(job);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].job_flags, 0);
  EXPECT_EQ(received[0].panel_mask, 0x1F);
  EXPECT_TRUE(zt::ReadFile(dir_ + "/job-" + std::to_string(job) + ".prn") ==
              zt::ReadFile(dir_ + "/job-" + std::to_string(plain) + ".prn"));

  // cupsd logs a WARNING: line at its warning level ("W"), with quotes escaped.
  std::vector<std::string> warnings;
  std::istringstream log(zt::ReadFile(server_.root() + "/log/error_log"));
  const std::string tag = "[Job " + std::to_string(job) + "] rastertozelto: Ignoring ";
  for (std::string line; std::getline(log, line);) {
    size_t at = line.find(tag);
    if (line.rfind("W ", 0) == 0 && at != std::string::npos)
      warnings.push_back(line.substr(at + tag.size()));
  }
  ASSERT_EQ(warnings.size(), ignored.size());
  for (const std::string& option : ignored) {
    size_t equals = option.find('=');
    std::string shown = option.substr(0, equals) + "=\\\"" + option.substr(equals + 1) + "\\\": ";
    bool found = false;
    for (const std::string& warning : warnings) found = found || warning.rfind(shown, 0) == 0;
    EXPECT_TRUE(found) << shown;
  }
}

// A page too large for the card makes rastertozelto fail. cupsd leaves a job whose filter
// failed stopped; it is cancelled, nothing reaches the printer, and the next card prints.
TEST_F(CupsdTest, JobWhoseFilterFailsIsCancelledAndTheQueueGoesOn) {
  std::string raster = dir_ + "/../too-large.ras";
  zt::WriteRaster(raster, {zt::SolidPage(2000, 2000, 0, 0, 0)});
  std::string error;
  int refused =
      server_.Submit(kQueue, {"-o", "document-format=application/vnd.cups-raster", raster}, &error);
  ASSERT_GT(refused, 0) << error;
  EXPECT_EQ(server_.WaitJob(refused).state, IPP_JSTATE_STOPPED);
  EXPECT_EQ(server_.WaitJob(refused, 10).state, IPP_JSTATE_CANCELED);
  EXPECT_EQ(zt::ReadFile(dir_ + "/job-" + std::to_string(refused) + ".prn"), "");

  int job = Print({Png()});
  EXPECT_EQ(Received(job).size(), 1u);
}

// --- Printer commands ------------------------------------------------------------------------

TEST_F(CupsdTest, ReportLevelsShowsTheSuppliesAndStateOfThePrinter) {
  struct Case {
    const char* name;
    e2e::PrinterReply reply;
    const char* names;
    const char* colors;
    const char* levels;
    std::vector<std::string> reasons_set, reasons_clear;
  };
  const Case cases[] = {
      {"full YMCKO ribbon",
       {0x20, 25, 180, 0x04, 0x00, 0},
       "Yellow,Magenta,Cyan,K(Black),Overlay",
       "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC",
       "72,72,72,72,72",
       {},
       {"marker-supply-empty", "media-empty", "cover-open"}},
      {"empty YMCKFO ribbon",
       {0x08, 100, 0, 0x04, 0x00, 0},
       "Yellow,Magenta,Cyan,K(Black),Fluorescence,Overlay",
       "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCFF,#CCCCCC",
       "0,0,0,0,0,0",
       {"marker-supply-empty"},
       {"cover-open"}},
      {"cover open, KO ribbon, no card",
       {0x23, 10, 500, 0x00, 0x10, 0},
       "K(Black),Overlay",
       "#000000,#CCCCCC",
       "100,100",  // the printer counts more than its capacity: still full
       {"cover-open", "media-empty"},
       {"marker-supply-empty"}},
      // After the ribbons above, no earlier marker stays on show.
      {"rewritable card",
       {0x29, 0, 0, 0x04, 0x00, 0},
       "Rewritable card (no ribbon)",
       "none",
       "-1",
       {},
       {"marker-supply-empty", "cover-open", "media-empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetReply(kQueue, c.reply);
    int job = Print(
        {"-o", "document-format=application/vnd.cups-command", CommandFile("ReportLevels\n")});
    std::string log = zt::ReadFile(dir_ + "/job-" + std::to_string(job) + ".log");
    EXPECT_NE(log.find("status-request answered"), std::string::npos) << log;

    std::map<std::string, std::string> attributes = server_.PrinterAttributes(kQueue);
    EXPECT_EQ(attributes["marker-names"], c.names);
    EXPECT_EQ(attributes["marker-colors"], c.colors);
    EXPECT_EQ(attributes["marker-levels"], c.levels);
    std::string reasons = "," + attributes["printer-state-reasons"] + ",";
    for (const std::string& reason : c.reasons_set) {
      EXPECT_NE(reasons.find("," + reason + ","), std::string::npos) << reason << " in " << reasons;
    }
    for (const std::string& reason : c.reasons_clear) {
      EXPECT_EQ(reasons.find("," + reason + ","), std::string::npos) << reason << " in " << reasons;
    }
  }
}

// The report sets the queue's ribbon and colour model: cupsd rewrites the queue's PPD, and the
// next job, run as the filter user, reads the rewritten file.
TEST_F(CupsdTest, ReportedRibbonBecomesTheQueueDefaultForLaterJobs) {
  server_.SetReply(kQueue, {0x03, 100, 800, 0x04, 0x00, 0});  // KO, Premium
  Print({"-o", "document-format=application/vnd.cups-command", CommandFile("ReportLevels\n")});
  e2e::ToolResult options = server_.Tool("lpoptions", {"-p", kQueue, "-l"});
  EXPECT_NE(options.out.find("Ribbon: YMCKO YMCKOK hYMCKO *KO "), std::string::npos) << options.out;
  EXPECT_NE(options.out.find("Ribbon Quality: Standard *Premium"), std::string::npos)
      << options.out;

  int job = Print({Png()});
  std::vector<PrnJob> received = Received(job);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].panel_mask, 0x18);
}

TEST_F(CupsdTest, PrintSelfTestPageSendsTheSelfTestCardOfTheQueuesRibbon) {
  struct Case {
    std::vector<std::string> queue_options;
    const char* file;
  };
  const Case cases[] = {
      {{}, "cardprinter_zelto_s_0.prn"},
      {{"-o", "ZeltoRibbon=KO"}, "cardprinter_zelto_s_3.prn"},
      {{"-o", "ZeltoRibbon=YMCKFO", "-o", "ColorModel=Premium"}, "cardprinter_zelto_p_8.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = {"-p", kQueue};
    args.insert(args.end(), c.queue_options.begin(), c.queue_options.end());
    if (!c.queue_options.empty()) {
      ASSERT_EQ(server_.Tool("lpadmin", args).exit_status, 0);
    }
    std::string card = zt::ReadFile(std::string(ZELTO_SELFTEST_DIR) + "/" + c.file);
    ASSERT_FALSE(card.empty()) << "no self-test card " << c.file << " in the build tree";
    int job = Print(
        {"-o", "document-format=application/vnd.cups-command", CommandFile("PrintSelfTestPage\n")});
    EXPECT_EQ(zt::ReadFile(dir_ + "/job-" + std::to_string(job) + ".prn"), card);
    Received(job);
  }
}

}  // namespace
