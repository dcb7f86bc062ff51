// heat_test.cpp - Heat compensation of the printed panels.
#include "heat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "buffer.h"
#include "stage_fixture.h"
#include "vector_width.h"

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

// 'PlainHeat()' - The rule pixel by pixel, every neighbour read from an untouched copy of the
// plane.
Bytes PlainHeat(const Bytes& plane, int32_t w, int32_t h, const PanelHeat& heat) {
  Bytes out = plane;
  auto value = [&](int32_t x, int32_t y) -> int64_t {
    const int64_t v = plane[static_cast<size_t>(y) * w + x];
    return heat.squared ? v * v / 255 : v;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int64_t sum = 0;
      if (y >= 1) sum += value(x, y - 1) * heat.weight[0];
      if (y >= 2) sum += value(x, y - 2) * heat.weight[1];
      if (y >= 2 && x >= 1) sum += value(x - 1, y - 2) * heat.weight[2];
      if (y >= 2 && x + 1 < w) sum += value(x + 1, y - 2) * heat.weight[2];
      const int64_t v = plane[static_cast<size_t>(y) * w + x];
      int64_t lowered = std::max<int64_t>(0, v - sum / 10000);
      if (heat.keep_mark && v == 224) lowered = v;
      if (heat.capped) lowered = std::min<int64_t>(lowered, heat.cap);
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(lowered);
    }
  return out;
}

// 'CompareWithThePlainRule()' - Random planes of every panel, with stretches of repeated rows,
// whole and in bands that take the rows above them from a copy, as the page conversion runs them
// side by side; with the baseline vectors and with the widest the processor has.
void CompareWithThePlainRule() {
  std::srand(5);
  ZeltoConfig config{};
  for (int32_t ribbon : {kRibbonYMCKFO, kRibbonRewritable}) {
    config.oemdev.dwDocRibbon = ribbon;
    config.oemdev.dwErase = 40;
    const HeatPlan plan = PlanHeat(config);
    for (int slot : {kSlotY, kSlotM, kSlotC, kSlotK, kSlotF, kSlotO}) {
      for (int32_t w : {1, 2, 15, 16, 17, 31, 33, 53, 648}) {
        const int32_t h = 40;
        Bytes plane(static_cast<size_t>(w) * h);
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            const int r = std::rand();
            uint8_t& v = plane[static_cast<size_t>(y) * w + x];
            if (y >= 10 && y < 20 && y % 7 != 0)
              v = plane[static_cast<size_t>(y - 1) * w + x];  // repeated rows
            else
              v = r % 4 == 0 ? 224 : r % 4 == 1 ? 255 : static_cast<uint8_t>(r >> 4);
          }
        const Bytes expected = PlainHeat(plane, w, h, plan.panel[slot]);
        for (int32_t bands : {1, 3}) {
          Bytes got = plane;
          const int32_t cut[4] = {0, bands == 1 ? h : 7, bands == 1 ? h : 16, h};
          std::vector<Bytes> above(4);
          for (int b = 1; b < 4; ++b)
            if (cut[b] >= 2 && cut[b] < h)
              above[b].assign(plane.begin() + (cut[b] - 2) * w, plane.begin() + cut[b] * w);
          for (int b = 0; b < 3; ++b) {
            if (cut[b] == cut[b + 1]) continue;
            Bytes scratch(HeatScratchSize(w, cut[b + 1] - cut[b]));
            CompensateRows(plan.panel[slot], got.data(), w, cut[b], cut[b + 1],
                           b == 0 ? nullptr : above[b].data(), scratch.data());
          }
          EXPECT_EQ(got, expected)
              << "ribbon " << ribbon << " slot " << slot << " width " << w << " bands " << bands
              << (UseWideVectors() ? " widest vectors" : "");
        }
      }
    }
  }
}

TEST(CompensateHeatTest, AgreesWithThePlainRuleWholeAndInBands) {
  SetWideVectorsForTest(false);
  CompareWithThePlainRule();
  SetWideVectorsForTest(true);
  CompareWithThePlainRule();
}

TEST(CompensateHeatTest, WithoutItsScratchMemoryNothingChanges) {
  zt::StagePage page(3, 3, kRibbonRewritable);
  Fill(page, kSlotK, 255);
  Fill(page, kSlotO, 255);
  FailNthAllocationForTest(2);  // the scratch rows of the second plane
  EXPECT_EQ(Compensate(page), 0);
  FailNthAllocationForTest(0);
  for (size_t i = 0; i < page.Pixels(); ++i) {
    EXPECT_EQ(page.Plane(kSlotK)[i], 255);
    EXPECT_EQ(page.Plane(kSlotO)[i], 255);
  }
}

}  // namespace
