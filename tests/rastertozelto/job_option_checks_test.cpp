// job_option_checks_test.cpp - rastertozelto run as cupsd runs it with option values the queue
// does not offer, two-sided requests from print dialogs, and track texts the tracks cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_loop_checks.h"
#include "prn_reader.h"
#include "ribbons.h"
#include "test_support.h"

namespace {

using zt::Jobs;
using zt::kFinishedAfterFailure;
using zt::kStarted;
using zt::Lines;
using zt::MessagesWithoutDumps;

// 'QueuePpd()' - The queue's whole PPD, with a KO ribbon loaded.
std::string QueuePpd() {
  static const std::string path = [] {
    std::string file = zt::TempDir() + "/queue.ppd";
    zt::WritePpd(file, {{"ZeltoRibbon", "KO"}}, zt::PpdOptions::kAll);
    return file;
  }();
  return path;
}

// 'TwoPages()' - A card in two pages, front and back, each white with a dark band.
std::string TwoPages() {
  static const std::string raster = [] {
    zt::RasterPage page = zt::SolidPage(16, 12, 255, 255, 255);
    for (uint32_t y = 0; y < page.height; ++y)
      for (uint32_t x = 0; x < page.width; ++x) {
        uint8_t v = y < 4 ? 20 : 255;
        page.pixels.insert(page.pixels.end(), {v, v, v});
      }
    return zt::RasterBytes({page, page});
  }();
  return raster;
}

// 'Inked()' - The pixels the job's plane of a panel inks, 0 without that plane.
uint64_t Inked(const PrnJob& job, uint8_t panel) {
  const PrnPlane* plane = FindPlane(job, panel);
  return plane != nullptr ? plane->inked_pixels : 0;
}

TEST(JobOptionChecks, TrackTextsTheTracksCannotHoldRefuseTheJobBeforeAnyCard) {
  const std::string refused = "ERROR: rastertozelto: ";
  const std::string percent = "write a \"%\" of the track data as %25";
  struct Case {
    std::string options;
    std::string error;
    Lines secrets;  // parts of the track texts that no message may show
  };
  const Case cases[] = {
      {"Track1=%B4111111111111111^DOE/JOHN^2612?",
       "Track1 refused at character 1 of the option value: a byte track 1 cannot hold (it takes "
       "0x20-0x5F); the value starts with a %XX escape: " +
           percent,
       {"4111111111111111", "DOE/JOHN", "2612"}},
      {"Track1=%ZZbad% ZeltoEncodingOnly=Yes",
       "Track1 refused at character 1 of the option value: a \"%\" without two hex digits after "
       "it (" +
           percent + ")",
       {"bad"}},
      {"Track1=" + std::string(5000, 'A'),
       "Track1 refused at character 80 of the option value: more than the 79 characters track 1 "
       "holds",
       {"AAAA"}},
      {"Track2=;4111111111111111=2612? Track3=;1234567890123456789=A?",
       "Track3 refused at character 22 of the option value: a byte track 3 cannot hold (it takes "
       "0x30-0x3F)",
       {"4111111111111111", "1234567890123456789"}},
      {"JIS=Holder%0ASTATE:+media-empty",
       "JIS refused at character 7 of the option value: a byte the JIS track cannot hold (it "
       "takes 0x20-0x7E)",
       {"Holder", "media-empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.substr(0, 80));
    // Two-sided: not even the front of the first card goes out.
    zt::RunResult result =
        zt::RunRasterFilter("ZeltoSide=Both " + c.options, QueuePpd(), TwoPages());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(MessagesWithoutDumps(result),
              (Lines{kStarted, refused + c.error, kFinishedAfterFailure}));
    for (const std::string& line : result.ErrLines()) {
      for (const std::string& secret : c.secrets)
        EXPECT_EQ(line.find(secret), std::string::npos) << line.substr(0, 200);
    }
  }
}

TEST(JobOptionChecks, TrackTextsOfEveryTracksFullLengthAreEncodedExactly) {
  const std::string track1 = "%B4111111111111111^DOE/JOHN^2612" + std::string(46, '0') + "?";
  const std::string track2 = ";" + std::string(38, '4') + "?";
  const std::string track3 = ";" + std::string(105, '9') + "?";
  const std::string jis = "Zelto card ~ " + std::string(56, 'j');
  ASSERT_EQ(track1.size(), 79u);
  ASSERT_EQ(jis.size(), 69u);
  // A value with blanks is quoted after the "=", as cupsParseOptions takes it.
  zt::RunResult result =
      zt::RunRasterFilter("Track1=%25" + track1.substr(1) + " Track2=" + track2 +
                              " Track3=" + track3 + " JIS='" + jis + "' ZeltoSide=Front",
                          QueuePpd(), TwoPages());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::vector<PrnJob> jobs = Jobs(result);
  ASSERT_EQ(jobs.size(), 2u);
  for (const PrnJob& job : jobs) {
    ASSERT_EQ(job.tracks.size(), 4u);
    EXPECT_EQ(job.tracks[0].text, track1);
    EXPECT_EQ(job.tracks[1].text, track2);
    EXPECT_EQ(job.tracks[2].text, track3);
    EXPECT_EQ(job.tracks[3].text, jis);
  }
}

// Each value the queue does not offer is ignored with one warning, and the card comes out as
// the queue's defaults make it: byte for byte the card of the job without those values.
TEST(JobOptionChecks, ValuesTheQueueDoesNotOfferPrintTheQueuesDefaults) {
  struct Case {
    std::string options;
    std::string same_as;
    Lines warnings;
  };
  const Case cases[] = {
      {"ZeltoRibbon=ko ZeltoSide=Front",
       "ZeltoSide=Front",
       {"WARNING: rastertozelto: Ignoring ZeltoRibbon=\"ko\": not one of the queue's choices (its "
        "default is KO)"}},
      // A resin level off the list would have taken every pixel into resin black.
      {"ZeltoRibbon=YMCKO ZeltoResinExtraction=BlackDots ZeltoResinLevel=abc ZeltoFront=Plastic "
       "ZeltoSide=Front",
       "ZeltoRibbon=YMCKO ZeltoResinExtraction=BlackDots ZeltoSide=Front",
       {"WARNING: rastertozelto: Ignoring ZeltoFront=\"Plastic\": not one of the queue's choices "
        "(its default is Standard)",
        "WARNING: rastertozelto: Ignoring ZeltoResinLevel=\"abc\": not one of the queue's choices "
        "(its default is 50)"}},
      // A misspelt option name is no option at all; the name in other letter case is.
      {"ZeltoRibon=KO ZeltoSide=Front",
       "ZeltoSide=Front",
       {"WARNING: rastertozelto: Ignoring ZeltoRibon=\"KO\": the driver has no such option"}},
      {"zeltoside=Front", "ZeltoSide=Front", {}},
      {"ZeltoRibbon=YMCKO ZeltoResinExtraction=BlackDots ZeltoResinLevel=0 ZeltoSide=Front",
       "ZeltoRibbon=YMCKO ZeltoResinExtraction=BlackDots ZeltoSide=Front",
       {"WARNING: rastertozelto: Ignoring ZeltoResinLevel=\"0\": not one of the queue's choices "
        "(its default is 50)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    zt::RunResult result = zt::RunRasterFilter(c.options, QueuePpd(), TwoPages());
    zt::RunResult plain = zt::RunRasterFilter(c.same_as, QueuePpd(), TwoPages());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(result.out.empty());
    EXPECT_TRUE(result.out == plain.out);
    Lines warnings;
    for (const std::string& line : result.ErrLines())
      if (line.rfind("WARNING: ", 0) == 0) warnings.push_back(line);
    EXPECT_EQ(warnings, c.warnings);
  }
  // What the defaults make: KO on the queue's ribbon; on YMCKO the white of the card stays out
  // of resin black and the standard card gets its overlay.
  std::vector<PrnJob> ko = Jobs(zt::RunRasterFilter("ZeltoRibbon=ko", QueuePpd(), TwoPages()));
  ASSERT_FALSE(ko.empty());
  EXPECT_EQ(ko[0].panel_mask, 0x18);
  std::vector<PrnJob> colour = Jobs(zt::RunRasterFilter(
      "ZeltoRibbon=YMCKO ZeltoResinExtraction=BlackDots ZeltoResinLevel=abc ZeltoFront=Plastic",
      QueuePpd(), TwoPages()));
  ASSERT_FALSE(colour.empty());
  EXPECT_EQ(Inked(colour[0], kPanelK), 16u * 4u);  // the dark band alone
  EXPECT_EQ(Inked(colour[0], kPanelO), 16u * 12u);
}

TEST(JobOptionChecks, PrintDialogsTwoSidedRequestPrintsFrontAndBack) {
  constexpr uint8_t kSides = kPrnFlagFrontSide | kPrnFlagBackSide;
  struct Case {
    const char* options;
    uint8_t first, second;  // the side flags of the two jobs
  };
  const Case cases[] = {
      {"sides=two-sided-long-edge Duplex=DuplexNoTumble", kPrnFlagFrontSide, kPrnFlagBackSide},
      {"sides=two-sided-short-edge", kPrnFlagFrontSide, kPrnFlagBackSide},
      {"Duplex=DuplexTumble", kPrnFlagFrontSide, kPrnFlagBackSide},
      {"sides=one-sided Duplex=None", 0, 0},
      {"sides=two-sided-long-edge Duplex=DuplexNoTumble ZeltoSide=Front", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    zt::RunResult result = zt::RunRasterFilter(c.options, QueuePpd(), TwoPages());
    EXPECT_EQ(result.exit_status, 0);
    std::vector<PrnJob> jobs = Jobs(result);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].job_flags & kSides, c.first);
    EXPECT_EQ(jobs[1].job_flags & kSides, c.second);
  }
}

}  // namespace
