// convert_page_test.cpp - The page conversion driver: work images, failure paths, the job.
#include "convert_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer.h"
#include "card_settings.h"
#include "job_config.h"
#include "prn_reader.h"
#include "rand_sequence.h"

namespace {

// 'MakePage()' - A page's configuration as the job settings build it for a plain one-sided card on
// the ribbon, with its bitmaps filled as created: a white page.
ZeltoConfig MakePage(int32_t ribbon, int32_t width, int32_t height, int32_t orientation = 1,
                     const std::string& options = "") {
  return zt::JobConfig(std::string(zt::kPlainCard) + " " + zt::RibbonOption(ribbon) + " " + options,
                       width, height, orientation);
}

// 'ReadJob()' - Read the page job back with the strict reader; it must fill exactly length bytes.
PrnJob ReadJob(const ZeltoConfig& config, uint32_t length) {
  PrnJob job{};
  PrnError error;
  size_t pos = 0;
  EXPECT_TRUE(ReadPrnJob(config.bmp.lpPRN.get(), length, &pos, &job, &error))
      << error.reason << " at " << error.offset;
  EXPECT_EQ(pos, length);
  return job;
}

TEST(ConvertPage, ReturnsTheLengthOfTheJobItLeftInTheJobBuffer) {
  ZeltoConfig config = MakePage(kRibbonYMCKO, 64, 40);
  const uint32_t length = ConvertPage(config);
  ASSERT_GT(length, 20u);
  const PrnJob job = ReadJob(config, length);
  EXPECT_EQ(job.total_length, length);
  EXPECT_EQ(job.panel_mask, 0x1F);
  EXPECT_EQ(job.rows, 40);
  EXPECT_EQ(job.columns, 64);
}

TEST(ConvertPage, LandscapePageIsEncodedTurned) {
  ZeltoConfig config = MakePage(kRibbonKO, 600, 400, 2);
  const uint32_t length = ConvertPage(config);
  ASSERT_GT(length, 0u);
  const PrnJob job = ReadJob(config, length);
  EXPECT_EQ(job.rows, 600);
  EXPECT_EQ(job.columns, 400);
}

TEST(ConvertPage, PageWithoutRowsStillGivesAJob) {
  ZeltoConfig config = MakePage(kRibbonK, 64, 0);
  const uint32_t length = ConvertPage(config);
  ASSERT_EQ(length, 28u);  // the header and one empty K record
  EXPECT_EQ(ReadJob(config, length).rows, 0);
}

TEST(ConvertPage, WorkImagesHoldThePageTopDown) {
  // Bitmap rows are bottom-up: give each a level of its own and look at the copy.
  ZeltoConfig config = MakePage(kRibbonK, 4, 3);
  ASSERT_EQ(FillLayers(&config), 1);
  for (int r = 0; r < 3; ++r) std::memset(config.bmp.pColor.get() + r * 12, 10 * (r + 1), 12);
  PrnWorkspace workspace{};
  ASSERT_EQ(AllocWorkImages(&workspace.images, 36), 1);
  CopyPageBitmaps(config, &workspace);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(workspace.images.rgbColor[r * 12], 10 * (3 - r)) << "row " << r;
    EXPECT_EQ(workspace.images.rgbOverlay[r * 12 + 11], 0x00);
    EXPECT_EQ(workspace.images.rgbResin[r * 12 + 5], 0xFF);
    EXPECT_EQ(workspace.images.rgbFluorescent[r * 12 + 7], 0xFF);
  }
  FreeWorkImages(&workspace.images);
  EXPECT_FALSE(workspace.images.rgbColor);
  FreeWorkImages(&workspace.images);  // harmless a second time
}

TEST(ConvertPage, AMissingWorkImageReleasesTheOthers) {
  for (int n = 1; n <= 4; ++n) {
    WorkImages images;
    FailNthAllocationForTest(n);
    EXPECT_EQ(AllocWorkImages(&images, 1024), 0);
    FailNthAllocationForTest(0);
    EXPECT_FALSE(images.rgbColor || images.rgbResin || images.rgbOverlay || images.rgbFluorescent);
  }
}

// 'PaintPage()' - Paint the page bitmap as the page loop captures it (bottom row first): a colour
// gradient with a black bar across the middle rows, which prints in resin black.
void PaintPage(ZeltoConfig* config) {
  const int32_t width = config->prop.width, height = config->prop.height;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = config->bmp.pColor.get() + static_cast<size_t>(height - 1 - y) * width * 3;
    for (int32_t x = 0; x < width; ++x) {
      const bool bar = y >= height / 3 && y < height / 2;
      row[3 * x] = bar ? 0 : static_cast<uint8_t>(x * 255 / width);
      row[3 * x + 1] = bar ? 0 : static_cast<uint8_t>(y * 255 / height);
      row[3 * x + 2] = bar ? 0 : static_cast<uint8_t>(255 - x * 4);
    }
  }
}

// 'Convert()' - The page job's bytes, empty when the page was not converted.
//
// The dither noise starts afresh so that every run of the same page draws the same numbers.
std::vector<uint8_t> Convert(ZeltoConfig* config) {
  SeedRandValues(1);
  const uint32_t length = ConvertPage(*config);
  const uint8_t* job = config->bmp.lpPRN.get();
  return std::vector<uint8_t>(job, job + length);
}

// Dark pixels of a colour page print in resin black.
const char* const kBlackInResin = "ZeltoResinExtraction=BlackDots ZeltoResinLevel=50";

// Every buffer a conversion asks for is needed for the card the page asks for: the work
// images, the planes, the scratch image of each quarter turn, heat compensation's copies, the
// writer's buffers and the encoders' rows. Whichever of them cannot be had, the page fails; it
// never goes out as a different card (a landscape card unturned, a card without heat
// compensation, a job without a panel). The buffers a page can do without are the row ring of
// the neighbourhood halftoning, which then decides the same dots pixel by pixel, and the scratch
// row with which the separation of each resin black plane (K, and B on BYMCKO) finds repeated
// rows, which then takes its rows piece by piece: that page comes out as the same card.
TEST(ConvertPage, ExhaustedMemoryAnywhereGivesNoJobAndLeaksNothing) {
  const struct {
    const char* what;
    int32_t ribbon;
    int32_t orientation;
    const char* options;
    int same_cards;  // failed allocations after which the page still comes out, unchanged
  } cases[] = {
      {"YMCKO portrait", kRibbonYMCKO, 1, "", 1},
      {"YMCKO landscape", kRibbonYMCKO, 2, "", 1},
      {"BYMCKO landscape", kRibbonBYMCKO, 2, "", 2},
      {"KO landscape", kRibbonKO, 2, "", 1},
      {"KO landscape, neighbourhood halftoning", kRibbonKO, 2, "ZeltoDithering=Diffusion", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string options = std::string(kBlackInResin) + " " + c.options;
    ZeltoConfig reference = MakePage(c.ribbon, 32, 16, c.orientation, options);
    PaintPage(&reference);
    const uint64_t before = AllocationsForTest();
    const std::vector<uint8_t> job = Convert(&reference);
    const uint64_t allocations = AllocationsForTest() - before;
    ASSERT_FALSE(job.empty());
    // The card is worth failing for: turned when landscape, with resin black dots in its bar.
    const PrnJob read = ReadJob(reference, static_cast<uint32_t>(job.size()));
    EXPECT_EQ(read.rows, c.orientation == 2 ? 32 : 16);
    const PrnPlane* k = FindPlane(read, kPanelK);
    ASSERT_NE(k, nullptr);
    EXPECT_NE(std::count(k->pixels.begin(), k->pixels.end(), 0), std::ssize(k->pixels));

    int same_cards = 0;
    for (uint64_t n = 1; n <= allocations; ++n) {
      ZeltoConfig config = MakePage(c.ribbon, 32, 16, c.orientation, options);
      PaintPage(&config);
      FailNthAllocationForTest(static_cast<int>(n));
      const std::vector<uint8_t> bytes = Convert(&config);
      FailNthAllocationForTest(0);
      if (bytes.empty()) continue;
      EXPECT_EQ(bytes, job) << "allocation " << n << " of " << allocations;
      ++same_cards;
    }
    EXPECT_EQ(same_cards, c.same_cards) << allocations << " allocations";
    // With every buffer there, the same page gives the same card again.
    ZeltoConfig again = MakePage(c.ribbon, 32, 16, c.orientation, options);
    PaintPage(&again);
    EXPECT_EQ(Convert(&again), job);
  }
}

TEST(ConvertPage, WriterFailureGivesNoJob) {
  ZeltoConfig config = MakePage(kRibbonYMCKO, 32, 16);
  config.bmp.lpPRN.reset();
  EXPECT_EQ(ConvertPage(config), 0u);
}

TEST(ConvertPage, PageLargerThanItsBitmapsIsRefused) {
  ZeltoConfig config = MakePage(kRibbonK, 1025, 1024);
  EXPECT_EQ(ConvertPage(config), 0u);
  ZeltoConfig missing = MakePage(kRibbonK, 8, 8);
  missing.bmp.pColor.reset();
  EXPECT_EQ(ConvertPage(missing), 0u);
  // Layers taken as drawn into must be there.
  ZeltoConfig drawn = MakePage(kRibbonK, 8, 8);
  ASSERT_EQ(FillLayers(&drawn), 1);
  drawn.bmp.pOverlay.reset();
  EXPECT_EQ(ConvertPage(drawn), 0u);
}

}  // namespace
