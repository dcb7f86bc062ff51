// refinement_test.cpp - Density adjustment, under-colour, and which steps each page gets.
#include "refinement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "buffer.h"
#include "ribbons.h"
#include "stage_fixture.h"
#include "worker_pool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 'PlaneBytes()' - The bytes of one plane of the page.
Bytes PlaneBytes(zt::StagePage& page, int slot) {
  return Bytes(page.Plane(slot), page.Plane(slot) + page.Pixels());
}

// 'Column()' - A one-column page whose Y, M and C rows hold the given values.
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
  EXPECT_EQ(RefinePanels(page.config, page.workspace.get(), 2, 1), 1);
  EXPECT_EQ(PlaneBytes(page, kSlotB), (Bytes{120, 252}));
  EXPECT_EQ(PlaneBytes(page, kSlotY), (Bytes{203, 255}));
  EXPECT_EQ(PlaneBytes(page, kSlotM), (Bytes{120, 252}));
  EXPECT_EQ(PlaneBytes(page, kSlotC), (Bytes{253, 255}));
}

// The dye planes of a one-column page of three rows after refinement. The ink comes in the last
// row only, so heat compensation lowers nothing there (the rows before it are empty), and each
// step leaves its own mark:
// - density strengthens the last row by 255 + 128 x value / 255: Y 200 x 355 is past 65279 and
//   gives 255, M 150 x 330 / 255 = 194, C 100 x 305 / 255 = 119;
// - under-colour puts the smallest of Y, M and C into B and lifts Y and C by 3 below 253.
struct DyeColumns {
  Bytes y, m, c, b;
};
const DyeColumns kAsSeparated = {{0, 0, 200}, {0, 0, 150}, {0, 0, 100}, {0, 0, 0}};
const DyeColumns kDensityOnly = {{0, 0, 255}, {0, 0, 194}, {0, 0, 119}, {0, 0, 0}};
const DyeColumns kDensityAndUnderColour = {{3, 3, 255}, {0, 0, 194}, {3, 3, 122}, {0, 0, 119}};

// Every page gets heat compensation: resin black K of 0, 255, 255 down the column loses the
// heat of the full pixel above its last row, 255 x 2770 / 10000 = 70 (the resin spread 1.9
// squared is 3.61, 10000 / 3.61 = 2770). Dye black B, where the ribbon has it instead of K, is
// left as it is. Colour pages also get density and, with a B panel, under-colour.
TEST(RefinePanelsTest, EachPageGetsItsSteps) {
  const struct {
    const char* what;
    int32_t ribbon;
    int32_t side;
    int32_t split;
    const DyeColumns* dye;  // nullptr: a monochrome page, no dye planes
  } cases[] = {
      {"YMCKO front", kRibbonYMCKO, 0, 0, &kDensityOnly},
      {"BYMCKO front", kRibbonBYMCKO, 0, 0, &kDensityAndUnderColour},
      {"BYMCKO back, not split", kRibbonBYMCKO, 1, 0, &kDensityAndUnderColour},
      // Resin black alone goes out: no dye planes, and dye black is left as it is.
      {"BYMCKO split back side", kRibbonBYMCKO, 1, 1, nullptr},
      {"YMCKOK front", kRibbonYMCKOK, 0, 0, &kDensityOnly},
      {"YMCKOK back side", kRibbonYMCKOK, 1, 0, nullptr},
      {"KO", kRibbonKO, 0, 0, nullptr},
      {"K", kRibbonK, 0, 0, nullptr},
      {"BO", kRibbonBO, 0, 0, nullptr},
      {"B", kRibbonB, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::StagePage page(1, 3, c.ribbon);
    page.config.prop.side = c.side;
    page.config.oemdev.dwDocPrintSide = 1;
    page.config.oemdev.dwDocRibbonSplit = c.split;
    page.MakePlanes();  // a monochrome page has no dye planes
    ASSERT_EQ(page.Plane(kSlotY) != nullptr, c.dye != nullptr);
    if (c.dye != nullptr) {
      std::memcpy(page.Plane(kSlotY), kAsSeparated.y.data(), 3);
      std::memcpy(page.Plane(kSlotM), kAsSeparated.m.data(), 3);
      std::memcpy(page.Plane(kSlotC), kAsSeparated.c.data(), 3);
    }
    const Bytes full_below_empty = {0, 255, 255};
    for (int s : {kSlotK, kSlotB})
      if (page.Plane(s) != nullptr) std::memcpy(page.Plane(s), full_below_empty.data(), 3);
    const bool has_b_panel = page.Plane(kSlotB) != nullptr;

    ASSERT_EQ(RefinePanels(page.config, page.workspace.get(), 1, 3), 1);
    if (page.Plane(kSlotK) != nullptr) {
      EXPECT_EQ(PlaneBytes(page, kSlotK), (Bytes{0, 255, 185}));
    }
    if (c.dye != nullptr) {
      EXPECT_EQ(PlaneBytes(page, kSlotY), c.dye->y);
      EXPECT_EQ(PlaneBytes(page, kSlotM), c.dye->m);
      EXPECT_EQ(PlaneBytes(page, kSlotC), c.dye->c);
    }
    if (has_b_panel) {
      EXPECT_EQ(PlaneBytes(page, kSlotB), c.dye != nullptr ? c.dye->b : full_below_empty);
    }
  }
}

// A page refined without heat compensation would print darker than asked: refinement says it
// failed and leaves the planes as separation made them (density and under-colour do not run).
TEST(RefinePanelsTest, WithoutMemoryForHeatCompensationThePageFails) {
  zt::StagePage page(1, 3, kRibbonBYMCKO);
  std::memcpy(page.Plane(kSlotY), kAsSeparated.y.data(), 3);
  std::memcpy(page.Plane(kSlotM), kAsSeparated.m.data(), 3);
  std::memcpy(page.Plane(kSlotC), kAsSeparated.c.data(), 3);
  std::memset(page.Plane(kSlotK), 255, 3);
  FailNthAllocationForTest(3);  // the third plane of heat compensation's copies
  EXPECT_EQ(RefinePanels(page.config, page.workspace.get(), 1, 3), 0);
  FailNthAllocationForTest(0);
  EXPECT_EQ(PlaneBytes(page, kSlotY), kAsSeparated.y);
  EXPECT_EQ(PlaneBytes(page, kSlotM), kAsSeparated.m);
  EXPECT_EQ(PlaneBytes(page, kSlotC), kAsSeparated.c);
  EXPECT_EQ(PlaneBytes(page, kSlotB), kAsSeparated.b);
  EXPECT_EQ(PlaneBytes(page, kSlotK), Bytes(3, 255));
}

// The overlay goes out as the job sends it. Without the lamination overlay it is blank; an
// encoding-only job prints nothing, so refinement leaves every plane as it is.
TEST(RefinePanelsTest, OverlayWithoutLaminationIsWipedAndEncodingOnlyIsLeftAlone) {
  for (const bool encode_only : {false, true}) {
    SCOPED_TRACE(encode_only ? "encoding only" : "no lamination overlay");
    zt::StagePage page(1, 3);
    if (encode_only)
      page.config.oemdev.dwManualEncoding = kMagneticEncodeOnly;
    else
      page.config.oemdev.dwDocLamiOverlay = kLaminationOverlayOff;
    for (int s : {kSlotY, kSlotK, kSlotO}) std::memset(page.Plane(s), 255, 3);
    ASSERT_EQ(RefinePanels(page.config, page.workspace.get(), 1, 3), 1);
    EXPECT_EQ(PlaneBytes(page, kSlotO), Bytes(3, encode_only ? 255 : 0));
    EXPECT_EQ(PlaneBytes(page, kSlotK), encode_only ? Bytes(3, 255) : (Bytes{255, 185, 167}));
  }
}

// A rewritable card prints its overlay marks (the erase heat) with resin black: after the cap
// of its overlay (33 with erase density 0), every K byte takes the O byte where that is larger.
TEST(RefinePanelsTest, RewritableCardMergesItsOverlayIntoBlack) {
  zt::StagePage page(4, 1, kRibbonRewritable);  // one row: no heat, only the cap
  page.config.oemdev.dwErase = 0;
  const uint8_t k[] = {0, 100, 20, 255}, o[] = {200, 10, 0, 224};
  std::memcpy(page.Plane(kSlotK), k, 4);
  std::memcpy(page.Plane(kSlotO), o, 4);
  ASSERT_EQ(RefinePanels(page.config, page.workspace.get(), 4, 1), 1);
  EXPECT_EQ(PlaneBytes(page, kSlotO), (Bytes{33, 10, 0, 33}));
  EXPECT_EQ(PlaneBytes(page, kSlotK), (Bytes{33, 100, 20, 255}));
}

// On several threads every step cuts the page into bands of rows (heat compensation takes the
// rows above each band from a copy, density the sums of every row first): the planes come out
// as on one thread, where the page is one band.
TEST(RefinePanelsTest, BandsOnSeveralThreadsGiveThePlanesOfOne) {
  auto refined = [](int32_t ribbon, int threads) {
    SetConversionThreadsForTest(threads);
    zt::StagePage page(61, 400, ribbon);
    page.config.oemdev.dwErase = 30;
    std::srand(7);
    for (int s = 0; s < kSlotCount; ++s) {
      if (page.Plane(s) == nullptr) continue;
      for (size_t i = 0; i < page.Pixels(); ++i) {
        const int r = std::rand();
        // Stretches of equal rows among noisy ones, and the overlay's mark value.
        page.Plane(s)[i] = (i / 61) % 50 < 20 ? static_cast<uint8_t>(i % 61 * 4)
                           : r % 5 == 0       ? 224
                                              : static_cast<uint8_t>(r >> 5);
      }
    }
    EXPECT_EQ(RefinePanels(page.config, page.workspace.get(), 61, 400), 1);
    std::vector<Bytes> planes;
    for (int s = 0; s < kSlotCount; ++s)
      if (page.Plane(s) != nullptr) planes.push_back(PlaneBytes(page, s));
    return planes;
  };
  for (const int32_t ribbon : {kRibbonBYMCKO, kRibbonYMCKFO, kRibbonRewritable}) {
    const std::vector<Bytes> one = refined(ribbon, 1);
    EXPECT_EQ(refined(ribbon, 4), one) << kRibbons[ribbon].name;
  }
  SetConversionThreadsForTest(0);
}

}  // namespace
