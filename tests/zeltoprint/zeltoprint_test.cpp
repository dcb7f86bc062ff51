// zeltoprint_test.cpp - The printer application as its clients see it: jobs sent with ipptool
// as CUPS clients send them, the cards the emulated printer receives read back with the PRN
// reader and compared with what the raster filter makes of the same page and settings.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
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

// The application on one loopback port for every test of the suite; each test has a printer
// (and an emulated card printer) of its own.
class ZeltoprintTest : public zp::SharedAppTest {
 protected:
  // 'Print()' - Print a file with the attributes and wait for the job's end.
  zp::JobState Print(const std::string& file, const std::string& format,
                     const std::vector<std::string>& attributes,
                     const std::string& user = "alice") {
    std::string error;
    const int job = app_->PrintJob(printer_, file, format, attributes, &error, user);
    EXPECT_GT(job, 0) << error;
    last_job_ = job;
    return job > 0 ? app_->WaitJob(printer_, job) : zp::JobState{};
  }

  // 'SetPrinterAttributes()' - Set-Printer-Attributes on the test's printer, the attributes
  // given as ipptool ATTR lines ("keyword zelto-front-flip-default horizontal").
  void SetPrinterAttributes(const std::vector<std::string>& attributes) {
    std::string test =
        "{\n  OPERATION Set-Printer-Attributes\n  GROUP operation-attributes-tag\n"
        "  ATTR charset attributes-charset utf-8\n"
        "  ATTR naturalLanguage attributes-natural-language en\n"
        "  ATTR uri printer-uri $uri\n  GROUP printer-attributes-tag\n";
    for (const std::string& attribute : attributes) test += "  ATTR " + attribute + "\n";
    test += "  STATUS successful-ok\n}\n";
    app_->Request(app_->PrinterUri(printer_), test);
  }

  // An attribute the job must refuse, and the reason its message gives.
  struct Refused {
    std::string attribute;
    std::string reason;
  };
  // 'PrintRefused()' - Print the raster page with the attribute: the job aborts with the reason
  // in its message. The job's state, for further checks.
  zp::JobState PrintRefused(const std::string& pwg, const Refused& refused) {
    SCOPED_TRACE(refused.attribute);
    const zp::JobState job = Print(pwg, "image/pwg-raster", {refused.attribute});
    EXPECT_EQ(job.state, kAborted);
    EXPECT_NE(job.message.find(refused.reason), std::string::npos) << job.message;
    return job;
  }

  // 'FilterCards()' - What rastertozelto sends for the raster file with the options, using the
  // queue's own PPD.
  static std::string FilterCards(const std::string& raster, const std::string& options) {
    zt::RunResult run = zt::RunRasterFilter(
        options, std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd", "", raster);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return run.out;
  }

  int last_job_ = 0;
};

// --- The same cards as the raster filter ----------------------------------------------------

struct SameCardCase {
  const char* name;
  std::vector<std::string> attributes;  // of the Print-Job
  const char* options;                  // of the raster filter
  std::vector<int> pages;               // card pictures, one per page
  int copies = 1;  // the job's copies; cupsd's RIP puts them in every page header
};

TEST_F(ZeltoprintTest, SendsTheSameCardsAsTheRasterFilter) {
  const SameCardCase cases[] = {
      {"defaults", {}, "", {0}},
      {"KO, flipped, laminated, diffused",
       {"keyword zelto-ribbon ko", "keyword zelto-front-flip vertical",
        "keyword zelto-lamination top", "keyword zelto-dithering diffusion"},
       "ZeltoRibbon=KO ZeltoFlipFront=Vertical ZeltoLaminationSide=Top ZeltoDithering=Diffusion",
       {0}},
      {"two-sided BYMCKO with split, odd page count",
       {"keyword zelto-ribbon bymcko", "keyword zelto-split yes",
        "keyword sides two-sided-long-edge", "keyword zelto-back-flip horizontal"},
       "ZeltoRibbon=BYMCKO ZeltoSplit=Yes ZeltoSide=Both ZeltoFlipBack=Horizontal",
       {0, 1, 2}},
      {"YMCKFO Premium, intensities, resin black, chip card",
       {"keyword zelto-ribbon ymckfo", "enum print-quality 5", "integer zelto-intensity 30",
        "integer zelto-cyan-intensity -20", "keyword zelto-resin-extraction black-dots",
        "integer zelto-resin-level 70", "keyword zelto-front-card chip"},
       "ZeltoRibbon=YMCKFO ColorModel=Premium ZeltoMain=30 ZeltoCyan=-20 "
       "ZeltoResinExtraction=BlackDots ZeltoResinLevel=70 ZeltoFront=ZeltoCard",
       {1}},
      {"rewritable card, partial, high speed",
       {"keyword zelto-ribbon rewritable", "integer zelto-erase-density 40",
        "keyword zelto-print-mode partial", "keyword zelto-speed high"},
       "ZeltoRibbon=REWRITABLE ZeltoEraseDensity=40 ZeltoMode=Partial ZeltoSpeed=High",
       {2}},
      {"magnetic tracks on a stripe card, low coercivity",
       {"keyword zelto-front-card iso-stripe", "keyword zelto-coercivity loco",
        "text zelto-track-2 \";4111111111111111=2612?\"", "text zelto-track-3 \"0123456789\""},
       "ZeltoFront=ISOMS ZeltoCoercivity=LoCo Track2=;4111111111111111=2612? Track3=0123456789",
       {0}},
      {"two-sided cards with copies",
       {"keyword sides two-sided-short-edge", "integer copies 2", "keyword zelto-ribbon ymckok"},
       "ZeltoSide=Both ZeltoRibbon=YMCKOK",
       {0, 1, 2},
       2},
  };
  size_t received = 0;
  for (const SameCardCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pwg = dir_ + "/pages.pwg";
    const std::string ras = dir_ + "/pages.ras";
    zp::WritePwgRaster(pwg, c.pages);
    zp::WriteCupsRaster(ras, c.pages, c.copies);
    const zp::JobState job = Print(pwg, "image/pwg-raster", c.attributes);
    ASSERT_EQ(job.state, kCompleted) << job.message;
    const std::string all = app_->Cards(printer_);
    const std::string cards = all.substr(received);
    received = all.size();
    const std::string expected = FilterCards(ras, c.options);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadCards(cards).size(), ReadCards(expected).size());
    EXPECT_TRUE(cards == expected) << cards.size() << " bytes, the filter sent " << expected.size();
  }
}

// 'WritePwgPage()' - One card page of PWG raster of the type ("sgray_8", "cmyk_8"), each row
// the bytes of row.
void WritePwgPage(const std::string& path, const char* type, const std::vector<uint8_t>& row) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
  ASSERT_NE(raster, nullptr);
  cups_page_header2_t header;
  ASSERT_TRUE(cupsRasterInitPWGHeader(&header, pwgMediaForPWG("om_card_54.87x86.03mm"), type, 300,
                                      300, "one-sided", nullptr));
  ASSERT_EQ(header.cupsBytesPerLine, row.size());
  ASSERT_TRUE(cupsRasterWriteHeader2(raster, &header));
  for (uint32_t y = 0; y < header.cupsHeight; ++y)
    ASSERT_EQ(cupsRasterWritePixels(raster, const_cast<uint8_t*>(row.data()), row.size()),
              row.size());
  cupsRasterClose(raster);
  close(fd);
}

// A grey page (what a CUPS queue sends in monochrome) is widened to RGB as the raster filter
// widens it, so both make the same card; a page of a colour space the driver does not take
// ends the job with what the page is, and nothing reaches the printer.
TEST_F(ZeltoprintTest, GreyPagesPrintAsTheFilterPrintsThemAndOtherPagesAbortSayingWhatTheyAre) {
  std::vector<uint8_t> grey(648);
  for (size_t x = 0; x < grey.size(); ++x) grey[x] = static_cast<uint8_t>(x * 255 / 647);
  const std::string pwg = dir_ + "/grey.pwg";
  WritePwgPage(pwg, "sgray_8", grey);
  const zp::JobState job = Print(pwg, "image/pwg-raster", {"keyword zelto-ribbon ko"});
  ASSERT_EQ(job.state, kCompleted) << job.message;
  zt::RasterPage page;
  page.width = 648;
  page.height = 1016;
  page.bits_per_pixel = 8;
  page.color_space = 18;  // CUPS_CSPACE_SW, as PWG raster names sgray_8
  page.bytes_per_line = 648;
  for (int y = 0; y < 1016; ++y) page.pixels.insert(page.pixels.end(), grey.begin(), grey.end());
  const std::string ras = dir_ + "/grey.ras";
  zt::WriteRaster(ras, {page});
  const std::string cards = app_->Cards(printer_);
  EXPECT_TRUE(cards == FilterCards(ras, "ZeltoRibbon=KO")) << cards.size() << " bytes";
  ASSERT_EQ(ReadCards(cards).size(), 1u);

  const std::string cmyk = dir_ + "/cmyk.pwg";
  WritePwgPage(cmyk, "cmyk_8", std::vector<uint8_t>(4 * 648, 0));
  const zp::JobState refused = Print(cmyk, "image/pwg-raster", {});
  EXPECT_EQ(refused.state, kAborted);
  EXPECT_NE(refused.message.find(
                "Page 1 is 8-bit CMYK, chunky; the driver takes 8-bit chunky RGB or 8-bit grey."),
            std::string::npos)
      << refused.message;
  EXPECT_EQ(app_->Cards(printer_), cards);
}

TEST_F(ZeltoprintTest, PrinterDefaultsOfVendorOptionsApplyToJobsThatDoNotSayOtherwise) {
  // PAPPL keeps the default but does not put it into the job's options.
  SetPrinterAttributes(
      {"keyword zelto-front-flip-default horizontal", "integer zelto-intensity-default -40"});
  auto attributes = app_->PrinterAttributes(printer_);
  ASSERT_EQ(attributes["zelto-front-flip-default"], "horizontal");
  ASSERT_EQ(attributes["zelto-intensity-default"], "-40");

  const std::string pwg = dir_ + "/page.pwg";
  const std::string ras = dir_ + "/page.ras";
  zp::WritePwgRaster(pwg, {0});
  zp::WriteCupsRaster(ras, {0});
  ASSERT_EQ(Print(pwg, "image/pwg-raster", {}).state, kCompleted);
  EXPECT_TRUE(app_->Cards(printer_) == FilterCards(ras, "ZeltoFlipFront=Horizontal ZeltoMain=-40"));
}

// 'ResidentKiB()' - The resident memory of a process, from /proc; 0 when it cannot be read.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The conversion keeps a card's large buffers for the next card; once the job has ended the
// server gives them back, so that an idle application does not hold them for months.
TEST_F(ZeltoprintTest, AnIdleServerGivesTheConversionsBuffersBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers keep freed memory aside";
#endif
  const std::string pwg = dir_ + "/pages.pwg";
  zp::WritePwgRaster(pwg, {0, 1, 2, 0});
  const long before = ResidentKiB(app_->pid());
  ASSERT_GT(before, 0);
  const zp::JobState job = Print(pwg, "image/pwg-raster", {"keyword sides two-sided-long-edge"});
  ASSERT_EQ(job.state, kCompleted) << job.message;
  // Two cards keep some 12 MiB of buffers (a colour bitmap, work images, planes, a job buffer)
  // for the next job; given back once the server has been idle for five seconds, the server is
  // within a few MiB of where it started.
  const auto ended = std::chrono::steady_clock::now();
  long after = ResidentKiB(app_->pid());
  while (after - before >= 6 * 1024 &&
         std::chrono::steady_clock::now() - ended < std::chrono::seconds(15)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    after = ResidentKiB(app_->pid());
  }
  EXPECT_LT(after - before, 6 * 1024) << before << " KiB before the job, " << after << " after";
}

TEST_F(ZeltoprintTest, CopiesOfATwoSidedCardAreWholeCards) {
  const std::string pwg = dir_ + "/pages.pwg";
  zp::WritePwgRaster(pwg, {0, 1, 2});
  ASSERT_EQ(
      Print(pwg, "image/pwg-raster", {"integer copies 2", "keyword sides two-sided-long-edge"})
          .state,
      kCompleted);
  const std::vector<PrnJob> cards = ReadCards(app_->Cards(printer_));
  ASSERT_EQ(cards.size(), 6u);
  // Front, back, front, back, then the last page as a one-sided card, twice.
  const uint8_t flags[] = {
      kPrnFlagFrontSide, kPrnFlagBackSide, kPrnFlagFrontSide, kPrnFlagBackSide, 0, 0};
  for (size_t i = 0; i < cards.size(); ++i) EXPECT_EQ(cards[i].job_flags, flags[i]) << i;
}

TEST_F(ZeltoprintTest, ImpressionsCountTwoPerCardOfATwoSidedJobAndTheMessageTheCards) {
  struct CountCase {
    std::vector<int> pages;
    std::vector<std::string> attributes;
    int sides;
    const char* message;
  };
  const CountCase cases[] = {
      {{0}, {"integer copies 2"}, 2, "2 cards printed."},
      {{0, 1}, {"integer copies 2", "keyword sides two-sided-long-edge"}, 4, "2 cards printed."},
      // The last page alone counts two as well, so that the sheets, half the impressions of a
      // two-sided job, are the cards.
      {{0, 1, 2}, {"keyword sides two-sided-short-edge"}, 4, "2 cards printed."},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string pwg = dir_ + "/count.pwg";
    zp::WritePwgRaster(pwg, c.pages);
    const zp::JobState job = Print(pwg, "image/pwg-raster", c.attributes);
    ASSERT_EQ(job.state, kCompleted);
    EXPECT_EQ(job.impressions_completed, c.sides);
    EXPECT_EQ(job.message, c.message);
  }
}

// --- Pictures through PAPPL's own image support ---------------------------------------------

TEST_F(ZeltoprintTest, PicturesPrintAsWholeCards) {
  const std::string png = dir_ + "/logo.png";
  const std::string jpeg = dir_ + "/photo.jpg";
  zp::WritePng(png, 640, 480);
  zp::WriteJpeg(jpeg, 500, 800);
  ASSERT_EQ(Print(png, "image/png", {}).state, kCompleted);
  // PAPPL repeats a picture for its copies: two one-sided cards, not one two-sided card.
  ASSERT_EQ(
      Print(jpeg, "image/jpeg", {"integer copies 2", "keyword sides two-sided-long-edge"}).state,
      kCompleted);
  const std::vector<PrnJob> cards = ReadCards(app_->Cards(printer_));
  ASSERT_EQ(cards.size(), 3u);
  for (const PrnJob& card : cards) {
    EXPECT_EQ(card.rows, 1016);
    EXPECT_EQ(card.columns, 648);
    EXPECT_EQ(card.job_flags, 0);
    EXPECT_EQ(card.panel_mask, 0x1F);
    ASSERT_FALSE(card.planes.empty());
    EXPECT_GT(card.planes[0].inked_pixels, 100000u);  // yellow over most of the card
  }
}

// --- What PAPPL does not check ----------------------------------------------------------------

TEST_F(ZeltoprintTest, AValueThePrinterDoesNotOfferAbortsTheJobWithItsReason) {
  const std::string pwg = dir_ + "/page.pwg";
  zp::WritePwgRaster(pwg, {0});
  const Refused cases[] = {
      {"keyword zelto-ribbon purple", "zelto-ribbon 'purple' is not supported"},
      {"integer zelto-resin-level 0", "zelto-resin-level 0 is not supported"},
      {"keyword zelto-intensity high", "zelto-intensity a value that is no number"},
      // A number between the PPD's steps.
      {"integer zelto-intensity 15",
       "zelto-intensity 15 is not supported; the printer offers -100 to 100 in steps of 10"},
  };
  for (const Refused& c : cases) PrintRefused(pwg, c);
  EXPECT_TRUE(app_->Cards(printer_).empty());
}

TEST_F(ZeltoprintTest, APrinterDefaultThePrinterDoesNotOfferIsResetAndJobsStillPrint) {
  SetPrinterAttributes({"keyword zelto-overlay-default yes", "integer zelto-intensity-default 15",
                        "keyword zelto-front-flip-default horizontal"});
  // Reset as the state is saved, a moment later.
  auto attributes = app_->WaitForAttributes(printer_, [](auto& a) {
    return a["zelto-overlay-default"] == "on" && a["zelto-intensity-default"] == "0";
  });
  EXPECT_EQ(attributes["zelto-overlay-default"], "on");
  EXPECT_EQ(attributes["zelto-intensity-default"], "0");
  EXPECT_EQ(attributes["zelto-front-flip-default"], "horizontal");  // offered: kept
  const std::string log = zt::ReadFile(app_->LogFile());
  // (PAPPL's log writes a ' as \'.)
  EXPECT_NE(log.find("yes\\' is not supported; the printer offers on, off. It is reset to on."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("zelto-intensity-default 15 is not supported"), std::string::npos);
  const std::string pwg = dir_ + "/page.pwg";
  zp::WritePwgRaster(pwg, {0});
  EXPECT_EQ(Print(pwg, "image/pwg-raster", {}).state, kCompleted);
}

TEST_F(ZeltoprintTest, TheDefaultsPageRefusesAValueThePrinterDoesNotOfferAndTrackTexts) {
  auto post = [&](const std::string& fields) {
    return app_->PostForm("/" + printer_ + "/printing", fields).out;
  };
  struct FormCase {
    std::string fields;
    std::string answer;
  };
  const FormCase refused[] = {
      {"zelto-overlay=yes", "zelto-overlay"},
      {"zelto-intensity=15", "the printer offers -100 to 100 in steps of 10."},
      {"zelto-track-1=SECRET", "zelto-track-1 is given per job only"},
  };
  for (const FormCase& c : refused) {
    SCOPED_TRACE(c.fields);
    const std::string answer = post(c.fields);
    EXPECT_NE(answer.find("Nothing was saved."), std::string::npos) << answer;
    EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
  }
  auto attributes = app_->PrinterAttributes(printer_);
  EXPECT_EQ(attributes["zelto-overlay-default"], "on");
  EXPECT_EQ(attributes["zelto-intensity-default"], "0");
  // A form of offered values is saved as before.
  EXPECT_NE(post("zelto-overlay=off&zelto-intensity=20").find("Changes saved."), std::string::npos);
  attributes = app_->PrinterAttributes(printer_);
  EXPECT_EQ(attributes["zelto-overlay-default"], "off");
  EXPECT_EQ(attributes["zelto-intensity-default"], "20");
}

// --- Track texts stay private -----------------------------------------------------------------

TEST_F(ZeltoprintTest, TrackTextsAreEncodedButNeverShownKeptOrLogged) {
  const std::string secret = "5500123412341234";
  const std::string pwg = dir_ + "/page.pwg";
  zp::WritePwgRaster(pwg, {0});
  ASSERT_EQ(
      Print(pwg, "image/pwg-raster",
            {"keyword zelto-front-card iso-stripe", "text zelto-track-2 \";" + secret + "=2612?\""},
            "alice")
          .state,
      kCompleted);
  const std::vector<PrnJob> cards = ReadCards(app_->Cards(printer_));
  ASSERT_EQ(cards.size(), 1u);
  ASSERT_EQ(cards[0].tracks.size(), 1u);
  EXPECT_EQ(cards[0].tracks[0].text, ";" + secret + "=2612?");

  // Another user asks for the job, and for every job of the printer.
  const std::string job_id = "job-id=" + std::to_string(last_job_);
  for (const char* operation : {"Get-Job-Attributes", "Get-Jobs"}) {
    SCOPED_TRACE(operation);
    auto seen =
        app_->Request(app_->PrinterUri(printer_), std::string("{\n  OPERATION ") + operation + R"(
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job-id
  ATTR name requesting-user-name mallory
  ATTR keyword which-jobs completed
  ATTR keyword requested-attributes all
  STATUS successful-ok
}
)",
                      {job_id});
    for (const auto& [name, value] : seen) {
      EXPECT_EQ(value.find(secret), std::string::npos) << name;
    }
    if (std::string(operation) == "Get-Job-Attributes") {
      EXPECT_EQ(seen["zelto-track-2"], "(private)");
    }
  }
  // Nothing the application writes down holds the text: its log (asked for at debug level),
  // its state file with the job history, its spool.
  app_->StopServer();
  std::string error;
  ASSERT_TRUE(app_->Start(&error)) << error;
  EXPECT_EQ(zt::ReadFile(app_->LogFile()).find(secret), std::string::npos);
  EXPECT_EQ(zt::ReadFile(app_->StateFile()).find(secret), std::string::npos);
  EXPECT_EQ(zt::ReadFile(app_->LogFile()).find("[Job " + std::to_string(last_job_) + "] D"),
            std::string::npos);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(app_->SpoolDir())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(zt::ReadFile(entry.path()).find(secret), std::string::npos) << entry.path();
    }
  }
}

TEST_F(ZeltoprintTest, ATrackTextTheTrackCannotHoldAbortsTheJobWithoutQuotingIt) {
  const std::string pwg = dir_ + "/page.pwg";
  zp::WritePwgRaster(pwg, {0});
  const Refused cases[] = {
      // Every ISO track 1 text starts with "%": it must be sent as %25.
      {"text zelto-track-1 \"%B4111111111111111^DOE/JOHN^2612?\"",
       "zelto-track-1 cannot be encoded: at position 1"},
      {"text zelto-track-2 \";4111ABC?\"", "zelto-track-2 cannot be encoded: at position 6"},
      {"text zelto-jis-track \"" + std::string(70, '7') + "\"",
       "zelto-jis-track cannot be encoded"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.attribute);
    const zp::JobState job = PrintRefused(pwg, c);
    EXPECT_EQ(job.message.find("4111"), std::string::npos) << job.message;
  }
  EXPECT_TRUE(app_->Cards(printer_).empty());

  // Written as %25, the same text is encoded as the stripe's bytes.
  ASSERT_EQ(Print(pwg, "image/pwg-raster",
                  {"keyword zelto-front-card iso-stripe",
                   "text zelto-track-1 \"%25B4111111111111111^DOE/JOHN^2612?\""})
                .state,
            kCompleted);
  const std::vector<PrnJob> cards = ReadCards(app_->Cards(printer_));
  ASSERT_EQ(cards.size(), 1u);
  ASSERT_EQ(cards[0].tracks.size(), 1u);
  EXPECT_EQ(cards[0].tracks[0].text, "%B4111111111111111^DOE/JOHN^2612?");
}

TEST_F(ZeltoprintTest, TrackTextsAreNeverPrinterDefaults) {
  SetPrinterAttributes({"text zelto-track-1-default \"DEFAULTSECRET\""});
  // The state is saved a moment later; the text never reaches it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(zt::ReadFile(app_->StateFile()).find("DEFAULTSECRET"), std::string::npos);
  const std::string pwg = dir_ + "/page.pwg";
  zp::WritePwgRaster(pwg, {0});
  ASSERT_EQ(Print(pwg, "image/pwg-raster", {}).state, kCompleted);
  const std::vector<PrnJob> cards = ReadCards(app_->Cards(printer_));
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_TRUE(cards[0].tracks.empty());
}

// --- Status ------------------------------------------------------------------------------------

TEST_F(ZeltoprintTest, SuppliesStatesAndTheRibbonDefaultFollowThePrinter) {
  // A KO ribbon of the Premium model at half its capacity, no card, cover open.
  app_->SetReply(printer_, "ribbon_info 0x03\ncapacity 100\nremaining 500\nmedia 0\ncover 0x10\n");
  auto attributes =
      app_->WaitForAttributes(printer_, [](auto& a) { return a["zelto-ribbon-default"] == "ko"; });
  EXPECT_EQ(attributes["zelto-ribbon-default"], "ko");
  EXPECT_EQ(attributes["print-quality-default"], "high");
  EXPECT_EQ(attributes["printer-supply-description"], "K(Black),Overlay");
  EXPECT_NE(attributes["printer-supply"].find("type=inkRibbon;maxcapacity=100;level=50;"
                                              "colorantname=black;"),
            std::string::npos)
      << attributes["printer-supply"];
  EXPECT_NE(attributes["printer-state-reasons"].find("media-empty"), std::string::npos);
  EXPECT_NE(attributes["printer-state-reasons"].find("cover-open"), std::string::npos);

  // The printer is ready again and has a full YMCKO ribbon of the Standard model: a job that
  // names no ribbon prints for the loaded one, and the job's own query shows it.
  app_->SetReply(printer_, "ribbon_info 0x20\ncapacity 100\nremaining 1000\n");
  const std::string pwg = dir_ + "/page.pwg";
  zp::WritePwgRaster(pwg, {0});
  ASSERT_EQ(Print(pwg, "image/pwg-raster", {}).state, kCompleted);
  const std::vector<PrnJob> cards = ReadCards(app_->Cards(printer_));
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].panel_mask, 0x1F);
  attributes = app_->PrinterAttributes(printer_);
  EXPECT_EQ(attributes["zelto-ribbon-default"], "ymcko");
  EXPECT_EQ(attributes["print-quality-default"], "normal");
  EXPECT_EQ(attributes["printer-state-reasons"], "none");
  EXPECT_EQ(attributes["printer-supply-description"], "Yellow,Magenta,Cyan,K(Black),Overlay");
}

TEST_F(ZeltoprintTest, APrinterThatDoesNotAnswerIsOfflineAndStallsNothing) {
  app_->SetReply(printer_, "silent 1\n");
  const std::string pwg = dir_ + "/page.pwg";
  zp::WritePwgRaster(pwg, {0});
  // The job still goes to the printer (it may print without a back channel) and says so.
  ASSERT_EQ(Print(pwg, "image/pwg-raster", {}).state, kCompleted);
  EXPECT_EQ(ReadCards(app_->Cards(printer_)).size(), 1u);
  const auto start = std::chrono::steady_clock::now();
  auto attributes = app_->PrinterAttributes(printer_);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_NE(attributes["printer-state-reasons"].find("offline"), std::string::npos);

  // An answer clears it.
  app_->SetReply(printer_, "ribbon_info 0x20\n");
  ASSERT_EQ(Print(pwg, "image/pwg-raster", {}).state, kCompleted);
  EXPECT_EQ(app_->PrinterAttributes(printer_)["printer-state-reasons"], "none");
}

// --- Test page, web interface, state --------------------------------------------------------

TEST_F(ZeltoprintTest, TestPageIsTheLoadedRibbonsSelfTestCard) {
  app_->SetReply(printer_, "ribbon_info 0x24\n");  // K ribbon, Standard model
  app_->WaitForAttributes(printer_, [](auto& a) { return a["zelto-ribbon-default"] == "k"; });
  // The web interface's "Print Test Page" button, with its session token.
  ASSERT_EQ(app_->PostForm("/" + printer_, "action=print-test-page").exit_status, 0);

  const std::string expected =
      zt::ReadFile(std::string(ZELTO_BINARY_DIR) + "/data/cardprinter_zelto_s_4.prn");
  ASSERT_FALSE(expected.empty());
  const auto start = std::chrono::steady_clock::now();
  while (app_->Cards(printer_).size() < expected.size() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(app_->Cards(printer_) == expected);
  // The installed card is still there for the next test page.
  EXPECT_FALSE(
      zt::ReadFile(std::string(ZELTO_BINARY_DIR) + "/data/cardprinter_zelto_s_4.prn").empty());
}

TEST_F(ZeltoprintTest, WebPagesShowThePrinterAndItsSupplies) {
  app_->WaitForAttributes(printer_, [](auto& a) { return a.count("printer-supply") > 0; });
  const std::vector<std::string> paths = {"/", "/" + printer_, "/" + printer_ + "/printing",
                                          "/" + printer_ + "/supplies", "/" + printer_ + "/media"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string out = app_->WebPage(path, {"-w", "\n%{http_code}"}).out;
    EXPECT_EQ(out.substr(out.size() - 3), "200");
    if (path.find("supplies") != std::string::npos) {
      EXPECT_NE(out.find("K(Black)"), std::string::npos);
    }
    if (path.find("printing") != std::string::npos) {
      EXPECT_NE(out.find("Resin Black Halftoning"), std::string::npos);
    }
  }
  // The German strings, for a browser that asks for German.
  const std::string page =
      app_->WebPage("/" + printer_ + "/printing", {"-H", "Accept-Language: de"}).out;
  EXPECT_NE(page.find("Rasterung Harzschwarz"), std::string::npos);
  EXPECT_NE(page.find("Farbband"), std::string::npos);
}

// PAPPL 1.3.1 returns printer-strings-languages-supported more than once when the request names
// no attributes and the system has strings of its own (as ours must, for English and German).
// That is the one finding allowed; every other check of the suite must pass.
TEST_F(ZeltoprintTest, IppEverywhereTestPasses) {
  const std::string pwg = dir_ + "/page.pwg";
  zp::WritePwgRaster(pwg, {0});
  zp::ExpectIppEverywherePasses(*app_, printer_, pwg);
}

TEST_F(ZeltoprintTest, OnlyTheCardDriverMakesPrintersAndTheyComeBackAfterARestart) {
  zt::RunResult bad = app_->App({"add", "-u", app_->ServerUri(), "-d", "nosuch", "-m",
                                 "nosuch_driver", "-v", "zeltoemu:///tmp/none"});
  EXPECT_NE(bad.exit_status, 0);
  app_->StopServer();
  EXPECT_EQ(zt::ReadFile(app_->StateFile()).find("nosuch"), std::string::npos);
  std::string error;
  ASSERT_TRUE(app_->Start(&error)) << error;
  zt::RunResult printers = app_->App({"printers", "-u", app_->ServerUri()});
  EXPECT_NE(printers.out.find(printer_), std::string::npos) << printers.out;
  EXPECT_EQ(printers.out.find("nosuch"), std::string::npos);
}

}  // namespace
