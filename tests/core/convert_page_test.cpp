// convert_page_test.cpp - The page conversion driver: work images, failure paths, the job.
#include "convert_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "buffer.h"
#include "prn_reader.h"

namespace {

// A page's configuration as the job settings build it, with its bitmaps filled as created.
ZeltoConfig MakePage(int32_t ribbon, int32_t width, int32_t height, int32_t orientation = 1) {
  ZeltoConfig config{};
  config.prop.orientation = orientation;
  config.prop.ribbon = ribbon;
  config.prop.width = width;
  config.prop.height = height;
  config.oemdev.dwDocRibbon = ribbon;
  config.oemdev.dwDocLamiOverlay = 1;
  config.oemdev.dwDocLamiSide = 0;
  config.bmp.pColor = AllocBuffer(kPageBitmapSize);
  config.bmp.pResin = AllocBuffer(kPageBitmapSize);
  config.bmp.pFluorescent = AllocBuffer(kPageBitmapSize);
  config.bmp.pOverlay = AllocBuffer(kPageBitmapSize);
  config.bmp.lpPRN = AllocBuffer(kPrnBufferSize);
  std::memset(config.bmp.pColor.get(), 0xFF, kPageBitmapSize);
  std::memset(config.bmp.pResin.get(), 0xFF, kPageBitmapSize);
  std::memset(config.bmp.pFluorescent.get(), 0xFF, kPageBitmapSize);
  std::memset(config.bmp.pOverlay.get(), 0x00, kPageBitmapSize);
  return config;
}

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
  const uint32_t length = ConvertPage(&config);
  ASSERT_GT(length, 20u);
  const PrnJob job = ReadJob(config, length);
  EXPECT_EQ(job.total_length, length);
  EXPECT_EQ(job.panel_mask, 0x1F);
  EXPECT_EQ(job.rows, 40);
  EXPECT_EQ(job.columns, 64);
}

TEST(ConvertPage, LandscapePageIsEncodedTurned) {
  ZeltoConfig config = MakePage(kRibbonKO, 600, 400, 2);
  const uint32_t length = ConvertPage(&config);
  ASSERT_GT(length, 0u);
  const PrnJob job = ReadJob(config, length);
  EXPECT_EQ(job.rows, 600);
  EXPECT_EQ(job.columns, 400);
}

TEST(ConvertPage, PageWithoutRowsStillGivesAJob) {
  ZeltoConfig config = MakePage(kRibbonK, 64, 0);
  const uint32_t length = ConvertPage(&config);
  ASSERT_EQ(length, 28u);  // the header and one empty K record
  EXPECT_EQ(ReadJob(config, length).rows, 0);
}

TEST(ConvertPage, WorkImagesHoldThePageTopDown) {
  // Bitmap rows are bottom-up: give each a level of its own and look at the copy.
  ZeltoConfig config = MakePage(kRibbonK, 4, 3);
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

TEST(ConvertPage, ExhaustedMemoryAnywhereGivesNoJobAndLeaksNothing) {
  // The four work images come first, then the planes (Y, M, C, K, O for YMCKO).
  for (int n = 1; n <= 9; ++n) {
    ZeltoConfig config = MakePage(kRibbonYMCKO, 32, 16);
    FailNthAllocationForTest(n);
    EXPECT_EQ(ConvertPage(&config), 0u) << "allocation " << n;
    FailNthAllocationForTest(0);
  }
  // Later requests belong to the stages and the writer: a page either fails or comes out as a
  // complete job.
  for (int n = 10; n <= 40; ++n) {
    ZeltoConfig config = MakePage(kRibbonYMCKO, 32, 16);
    FailNthAllocationForTest(n);
    const uint32_t length = ConvertPage(&config);
    FailNthAllocationForTest(0);
    if (length != 0) {
      EXPECT_EQ(ReadJob(config, length).total_length, length);
    }
  }
}

TEST(ConvertPage, WriterFailureGivesNoJob) {
  ZeltoConfig config = MakePage(kRibbonYMCKO, 32, 16);
  config.bmp.lpPRN.reset();
  EXPECT_EQ(ConvertPage(&config), 0u);
}

TEST(ConvertPage, PageLargerThanItsBitmapsIsRefused) {
  ZeltoConfig config = MakePage(kRibbonK, 1025, 1024);
  EXPECT_EQ(ConvertPage(&config), 0u);
  ZeltoConfig missing = MakePage(kRibbonK, 8, 8);
  missing.bmp.pOverlay.reset();
  EXPECT_EQ(ConvertPage(&missing), 0u);
}

}  // namespace
