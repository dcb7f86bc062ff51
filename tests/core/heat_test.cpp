// heat_test.cpp - Heat compensation of the printed panels.
#include "heat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "buffer.h"
#include "stage_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 'Fill()' - Set every byte of a plane to value.
void Fill(zt::StagePage& page, int slot, uint8_t value) {
  std::memset(page.Plane(slot), value, page.Pixels());
}
// 'At()' - The byte of a plane at (x, y).
uint8_t& At(zt::StagePage& page, int slot, int32_t x, int32_t y) {
  return page.Plane(slot)[static_cast<size_t>(y) * page.width + x];
}
// 'Compensate()' - Run heat compensation over the whole page.
int Compensate(zt::StagePage& page) {
  return CompensateHeat(page.config, page.workspace.get(), page.width, page.height);
}

TEST(CompensateHeatTest, DyePixelBelowAFullPixelLosesItsHeat) {
  zt::StagePage page(3, 3);
  At(page, kSlotY, 1, 0) = 255;
  At(page, kSlotY, 1, 1) = 200;  // 255 x 2040 / 10000 = 52
  At(page, kSlotM, 1, 0) = 255;
  At(page, kSlotM, 1, 1) = 40;  // 53 from 255 x 2102: nothing left
  EXPECT_EQ(Compensate(page), 1);
  EXPECT_EQ(At(page, kSlotY, 1, 1), 148);
  EXPECT_EQ(At(page, kSlotY, 1, 0), 255);  // the first row is never reduced
  EXPECT_EQ(At(page, kSlotM, 1, 1), 0);
}

TEST(CompensateHeatTest, SolidResinBlackArea) {
  zt::StagePage page(4, 4, kRibbonK);
  Fill(page, kSlotK, 255);
  Compensate(page);
  const Bytes row0 = {255, 255, 255, 255};
  const Bytes row1 = {255 - 70, 255 - 70, 255 - 70, 255 - 70};  // 255 x 2770: only the pixel above
  const Bytes row2 = {159, 152, 152, 159};                      // one diagonal missing at each edge
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(At(page, kSlotK, x, 0), row0[x]);
    EXPECT_EQ(At(page, kSlotK, x, 1), row1[x]);
    EXPECT_EQ(At(page, kSlotK, x, 2), row2[x]);
    EXPECT_EQ(At(page, kSlotK, x, 3), row2[x]);
  }
}

TEST(CompensateHeatTest, OverlayAndFluorescentMarksNeverChange) {
  zt::StagePage page(3, 4, kRibbonYMCKFO);
  Fill(page, kSlotO, 255);
  Fill(page, kSlotF, 224);
  At(page, kSlotO, 1, 3) = 224;
  Compensate(page);
  EXPECT_EQ(At(page, kSlotO, 1, 2), 152);
  EXPECT_EQ(At(page, kSlotO, 1, 3), 224);  // its neighbours are hot, the mark stays
  for (size_t i = 0; i < page.Pixels(); ++i) EXPECT_EQ(page.Plane(kSlotF)[i], 224);
}

TEST(CompensateHeatTest, DyeBlackIsLeftAlone) {
  zt::StagePage page(3, 4, kRibbonBYMCKO);
  Fill(page, kSlotB, 255);
  Fill(page, kSlotC, 255);
  Compensate(page);
  for (size_t i = 0; i < page.Pixels(); ++i) EXPECT_EQ(page.Plane(kSlotB)[i], 255);
  EXPECT_LT(At(page, kSlotC, 1, 2), 255);
}

// The overlay cap of a rewritable card follows the erase density: o = density / 100 x 0.4 +
// 1.3 in real numbers, so 50 gives o = 1.5 (weights 4444, 1111, 493) and a cap of 89. A
// negative density, read unsigned, makes the weights 0 and the cap 255.
TEST(CompensateHeatTest, RewritableOverlayCapFollowsTheEraseDensity) {
  struct Case {
    int32_t erase;
    uint8_t cap;
  };
  for (const Case c : {Case{0, 33}, Case{50, 89}, Case{100, 126}, Case{-1, 255}}) {
    zt::StagePage page(3, 3, kRibbonRewritable);
    page.config.oemdev.dwErase = c.erase;
    Fill(page, kSlotO, 255);
    At(page, kSlotO, 0, 0) = 224;
    At(page, kSlotO, 2, 0) = 20;
    Compensate(page);
    EXPECT_EQ(At(page, kSlotO, 0, 0), c.cap < 224 ? c.cap : 224) << c.erase;  // row 0 and marks
    EXPECT_EQ(At(page, kSlotO, 2, 0), 20) << c.erase;
    EXPECT_EQ(At(page, kSlotO, 1, 2), c.cap) << c.erase;
  }
}

TEST(CompensateHeatTest, OneRowPageIsUnchangedButForTheOverlayCap) {
  zt::StagePage page(5, 1, kRibbonRewritable);
  Fill(page, kSlotK, 255);
  Fill(page, kSlotO, 200);
  Compensate(page);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(page.Plane(kSlotK)[i], 255);
    EXPECT_EQ(page.Plane(kSlotO)[i], 33);
  }
}

TEST(CompensateHeatTest, WithoutMemoryForTheCopiesNothingChanges) {
  zt::StagePage page(3, 3, kRibbonRewritable);
  Fill(page, kSlotK, 255);
  Fill(page, kSlotO, 255);
  FailNthAllocationForTest(2);  // the copy set's second plane
  EXPECT_EQ(Compensate(page), 0);
  FailNthAllocationForTest(0);
  for (size_t i = 0; i < page.Pixels(); ++i) {
    EXPECT_EQ(page.Plane(kSlotK)[i], 255);
    EXPECT_EQ(page.Plane(kSlotO)[i], 255);
  }
}

}  // namespace
