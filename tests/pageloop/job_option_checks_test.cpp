// job_option_checks_test.cpp - rastertozelto run as cupsd runs it with option values the queue
// does not offer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prn_reader.h"
#include "ribbons.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The queue's whole PPD, with a KO ribbon loaded.
std::string QueuePpd() {
  static const std::string path = [] {
    std::string file = zt::TempDir() + "/queue.ppd";
    zt::WritePpd(file, {{"ZeltoRibbon", "KO"}}, zt::PpdOptions::kAll);
    return file;
  }();
  return path;
}

// A card in two pages, front and back, each white with a dark band.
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

std::vector<PrnJob> Jobs(const zt::RunResult& result) {
  std::vector<PrnJob> jobs;
  PrnError error;
  EXPECT_TRUE(ReadPrnStream(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size(),
                            &jobs, &error))
      << "PRN stream fault at byte " << error.offset << ": " << error.reason;
  return jobs;
}

uint64_t Inked(const PrnJob& job, uint8_t panel) {
  const PrnPlane* plane = FindPlane(job, panel);
  return plane != nullptr ? plane->inked_pixels : 0;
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

}  // namespace
