// refinement_test.cpp - Density adjustment, under-colour, and which steps each page gets.
#include "refinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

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

// Wide rows of every level, weakened and strengthened by every factor the rule can give.
TEST(AdjustDensityTest, WideRowsFollowThePlainRule) {
  const int32_t w = 37, h = 400;
  zt::StagePage page(w, h);
  Bytes plane(static_cast<size_t>(w) * h);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t x = 0; x < w; ++x)
      plane[r * w + x] = static_cast<uint8_t>(r % 3 == 0 ? (x * 7 + r) % 256 : (r * 41 + x) % 256);
  for (int s : {kSlotY, kSlotM, kSlotC}) std::memcpy(page.Plane(s), plane.data(), plane.size());
  // The rule as the printer gives it, row by row.
  Bytes expected = plane;
  auto sum = [&](int32_t r) {
    int64_t total = 0;
    for (int32_t x = 0; x < w; ++x) total += plane[r * w + x];
    return total;
  };
  for (int32_t r = 2; r < h; ++r) {
    const int64_t a = 255 + 80 * (sum(r - 1) - sum(r - 2)) / (255 * w);
    const int64_t b = 255 + 128 * (sum(r) - sum(r - 1)) / (255 * w);
    for (int32_t x = 0; x < w; ++x) {
      int64_t v = plane[r * w + x];
      if (a <= 254) v = v * a / 255;
      if (b >= 256) v = v * b > 65279 ? 255 : v * b / 255;
      expected[r * w + x] = static_cast<uint8_t>(v);
    }
  }
  AdjustDensity(page.config, page.workspace.get(), w, h);
  for (int s : {kSlotY, kSlotM, kSlotC}) EXPECT_EQ(PlaneBytes(page, s), expected);

  // Full levels strengthened by 257: 255 x 257 is 65535, past 65279, so they stay 255.
  zt::StagePage full(16, 3);
  Bytes rows(48, 255);
  rows[15] = rows[31] = 175;  // rows 0 and 1 sum to 4000, row 2 to 4080: b = 255 + 2
  for (int s : {kSlotY, kSlotM, kSlotC}) std::memcpy(full.Plane(s), rows.data(), rows.size());
  AdjustDensity(full.config, full.workspace.get(), 16, 3);
  EXPECT_EQ(PlaneBytes(full, kSlotY), rows);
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
  RefinePanels(page.config, page.workspace.get(), 2, 1);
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
  RefinePanels(page.config, page.workspace.get(), 6, 5);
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
  RefinePanels(page.config, page.workspace.get(), 4, 4);
  EXPECT_EQ(PlaneBytes(page, kSlotB), Bytes(16, 0));
  EXPECT_EQ(PlaneBytes(page, kSlotY), Bytes(16, 3));
  EXPECT_EQ(PlaneBytes(page, kSlotM), Bytes(16, 0));
  EXPECT_EQ(PlaneBytes(page, kSlotC), Bytes(16, 3));
}

}  // namespace
