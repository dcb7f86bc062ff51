// refinement_test.cpp - Density adjustment, under-colour, and which steps each page gets.
#include "refinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "buffer.h"
#include "heat.h"
#include "stage_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes PlaneBytes(zt::StagePage& page, int slot) {
  return Bytes(page.Plane(slot), page.Plane(slot) + page.Pixels());
}

// A one-column page whose Y, M and C rows hold the given values.
zt::StagePage Column(const Bytes& rows) {
  zt::StagePage page(1, static_cast<int32_t>(rows.size()));
  for (int s : {kSlotY, kSlotM, kSlotC}) std::memcpy(page.Plane(s), rows.data(), rows.size());
  return page;
}

TEST(AdjustDensityTest, RowsFollowTheChangeOfInk) {
  struct Case {
    Bytes in, out;
  };
  for (const Case& c : {
           Case{{100, 100, 200}, {100, 100, 239}},  // b = 305
           Case{{0, 0, 200}, {0, 0, 255}},          // b = 355, 200 x 355 > 65279
           Case{{200, 100, 100}, {200, 100, 87}},   // a = 224 (-31.37 truncates to -31)
           Case{{80, 80, 80, 80}, {80, 80, 80, 80}},
           Case{{0, 255}, {0, 255}},  // fewer than 3 rows: untouched
       }) {
    zt::StagePage page = Column(c.in);
    AdjustDensity(page.config, page.workspace.get(), 1, page.height);
    for (int s : {kSlotY, kSlotM, kSlotC}) EXPECT_EQ(PlaneBytes(page, s), c.out);
  }
}

TEST(AdjustDensityTest, NeedsAllThreeDyePlanes) {
  zt::StagePage page(1, 3, kRibbonK);
  std::memset(page.Plane(kSlotK), 200, 3);
  page.Plane(kSlotK)[0] = 0;
  AdjustDensity(page.config, page.workspace.get(), 1, 3);
  EXPECT_EQ(PlaneBytes(page, kSlotK), (Bytes{0, 200, 200}));
}

TEST(RefinePanelsTest, UnderColourOfABymckoFront) {
  zt::StagePage page(2, 1, kRibbonBYMCKO);  // one row: no heat, no density
  const uint8_t y[] = {200, 252}, m[] = {120, 252}, c[] = {250, 255};
  std::memcpy(page.Plane(kSlotY), y, 2);
  std::memcpy(page.Plane(kSlotM), m, 2);
  std::memcpy(page.Plane(kSlotC), c, 2);
  EXPECT_EQ(RefinePanels(page.config, page.workspace.get(), 2, 1), 1);
  EXPECT_EQ(PlaneBytes(page, kSlotB), (Bytes{120, 252}));
  EXPECT_EQ(PlaneBytes(page, kSlotY), (Bytes{203, 255}));
  EXPECT_EQ(PlaneBytes(page, kSlotM), (Bytes{120, 252}));
  EXPECT_EQ(PlaneBytes(page, kSlotC), (Bytes{253, 255}));
}

// Fills every present plane with a pattern that all three steps change.
void Paint(zt::StagePage& page) {
  for (int s = 0; s < kSlotCount; ++s) {
    uint8_t* p = page.Plane(s);
    if (p == nullptr) continue;
    for (size_t i = 0; i < page.Pixels(); ++i)
      p[i] = static_cast<uint8_t>((i / page.width) % 2 ? 250 : 40 + 7 * s + i % 5);
  }
}

struct Steps {
  bool density, under_colour;
};

// Runs RefinePanels, and the expected steps one by one on a twin page, and compares all planes.
void ExpectSteps(int32_t ribbon, int32_t side, int32_t split, Steps steps) {
  auto make = [&] {
    zt::StagePage page(6, 5, ribbon);
    page.config.prop.side = side;
    page.config.oemdev.dwDocPrintSide = 1;
    page.config.oemdev.dwDocRibbonSplit = split;
    if (kRibbons[ribbon].black_only) page.config.oemdev.dwDocColor = 1;  // as separation leaves it
    Paint(page);
    return page;
  };
  zt::StagePage page = make();
  zt::StagePage twin = make();
  EXPECT_EQ(RefinePanels(page.config, page.workspace.get(), 6, 5), 1);
  CompensateHeat(twin.config, twin.workspace.get(), 6, 5);
  if (steps.density) AdjustDensity(twin.config, twin.workspace.get(), 6, 5);
  if (steps.under_colour) {
    for (size_t i = 0; i < twin.Pixels(); ++i) {
      uint8_t* y = twin.Plane(kSlotY) + i;
      uint8_t* c = twin.Plane(kSlotC) + i;
      twin.Plane(kSlotB)[i] = std::min({*y, twin.Plane(kSlotM)[i], *c});
      if (*y < 253) *y += 3;
      if (*c < 253) *c += 3;
    }
  }
  for (int s = 0; s < kSlotCount; ++s) {
    if (page.Plane(s) == nullptr) continue;
    EXPECT_EQ(PlaneBytes(page, s), PlaneBytes(twin, s)) << "ribbon " << ribbon << " slot " << s;
  }
}

TEST(RefinePanelsTest, EachPageGetsItsSteps) {
  ExpectSteps(kRibbonYMCKO, 0, 0, {true, false});
  ExpectSteps(kRibbonBYMCKO, 0, 0, {true, true});
  for (int32_t ribbon : {kRibbonKO, kRibbonK, kRibbonBO, kRibbonB})
    ExpectSteps(ribbon, 0, 0, {false, false});  // heat only; B as separation made it
  ExpectSteps(kRibbonYMCKOK, 1, 0, {false, false});
  ExpectSteps(kRibbonYMCKOK, 0, 0, {true, false});
  ExpectSteps(kRibbonBYMCKO, 1, 1, {false, true});  // split back side: no density, under-colour
  ExpectSteps(kRibbonBYMCKO, 1, 0, {true, true});
}

TEST(RefinePanelsTest, SplitBackSideOfBymckoEndsWithEmptyBlack) {
  zt::StagePage page(4, 4, kRibbonBYMCKO);
  page.config.prop.side = 1;
  page.config.oemdev.dwDocPrintSide = 1;
  page.config.oemdev.dwDocRibbonSplit = 1;
  EXPECT_EQ(RefinePanels(page.config, page.workspace.get(), 4, 4), 1);
  EXPECT_EQ(PlaneBytes(page, kSlotB), Bytes(16, 0));
  EXPECT_EQ(PlaneBytes(page, kSlotY), Bytes(16, 3));
  EXPECT_EQ(PlaneBytes(page, kSlotM), Bytes(16, 0));
  EXPECT_EQ(PlaneBytes(page, kSlotC), Bytes(16, 3));
}

// A page refined without heat compensation would print darker than asked: refinement says it
// failed and leaves the planes as separation made them (density and under-colour do not run).
TEST(RefinePanelsTest, WithoutMemoryForHeatCompensationThePageFails) {
  zt::StagePage page(1, 3, kRibbonBYMCKO);
  const Bytes column = {0, 0, 200};
  for (int s : {kSlotY, kSlotM, kSlotC}) std::memcpy(page.Plane(s), column.data(), 3);
  std::memset(page.Plane(kSlotK), 255, 3);
  FailNthAllocationForTest(3);  // the third plane of heat compensation's copies
  EXPECT_EQ(RefinePanels(page.config, page.workspace.get(), 1, 3), 0);
  FailNthAllocationForTest(0);
  for (int s : {kSlotY, kSlotM, kSlotC}) EXPECT_EQ(PlaneBytes(page, s), column);
  EXPECT_EQ(PlaneBytes(page, kSlotB), Bytes(3, 0));
  EXPECT_EQ(PlaneBytes(page, kSlotK), Bytes(3, 255));
}

}  // namespace
