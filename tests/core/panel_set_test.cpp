// panel_set_test.cpp - Which planes each ribbon gets, and their life cycle.
#include "panel_set.h"

#include <gtest/gtest.h>

#include "buffer.h"

namespace {

constexpr size_t kSize = 64;

// 'PresentSlots()' - Bit i set when slot i (B, Y, M, C, K, F, O) has a plane.
int PresentSlots(const PlaneSet& set) {
  int present = 0;
  for (int i = 0; i < kSlotCount; ++i) {
    if (set.slot[i].plane) present |= 1 << i;
  }
  return present;
}

constexpr int B = 1 << kSlotB, Y = 1 << kSlotY, M = 1 << kSlotM, C = 1 << kSlotC, K = 1 << kSlotK,
              F = 1 << kSlotF, O = 1 << kSlotO;

struct RibbonCase {
  uint32_t ribbon;
  int32_t doc_color;
  int present;
};

class PanelSetRibbons : public testing::TestWithParam<RibbonCase> {};

TEST_P(PanelSetRibbons, GivesPlanesOnlyToThePanelsOfTheRibbon) {
  const RibbonCase& c = GetParam();
  PlaneSet set;
  ASSERT_EQ(AllocPlaneSet(&set, c.ribbon, c.doc_color, kSize), 1);
  EXPECT_EQ(PresentSlots(set), c.present);

  // Every slot carries its panel bit and starts with clean encoding fields, present or not.
  const uint8_t panels[kSlotCount] = {0x20, 0x01, 0x02, 0x04, 0x08, 0x40, 0x10};
  for (int i = 0; i < kSlotCount; ++i) {
    EXPECT_EQ(set.slot[i].panel, panels[i]) << "slot " << i;
    EXPECT_EQ(set.slot[i].encoding, 0);
    EXPECT_EQ(set.slot[i].first_row, 0);
    EXPECT_EQ(set.slot[i].length, 0u);
    EXPECT_EQ(set.slot[i].selected, 0);
  }
  FreePlaneSet(&set);
}

INSTANTIATE_TEST_SUITE_P(
    AllRibbons, PanelSetRibbons,
    testing::Values(RibbonCase{0, 0, Y | M | C | K | O}, RibbonCase{0, 1, K | O},
                    RibbonCase{1, 0, Y | M | C | K | O}, RibbonCase{2, 0, Y | M | C | K | O},
                    RibbonCase{3, 0, K | O}, RibbonCase{4, 0, K}, RibbonCase{5, 0, B | O},
                    RibbonCase{6, 0, B}, RibbonCase{7, 0, B | Y | M | C | K | O},
                    RibbonCase{8, 0, Y | M | C | K | F | O}, RibbonCase{8, 1, K | F | O},
                    RibbonCase{9, 0, K | O}, RibbonCase{10, 0, 0}, RibbonCase{0xFFFFFFFFu, 0, 0}));

TEST(PanelSet, ClearZeroesEveryPresentPlaneAndFreeIsSafeTwice) {
  PlaneSet set;
  ASSERT_EQ(AllocPlaneSet(&set, kRibbonYMCKFO, 0, kSize), 1);
  for (PlaneSlot& slot : set.slot) {
    if (slot.plane) std::fill_n(slot.plane.get(), kSize, uint8_t{0xA5});
  }
  ClearPlaneSet(&set, kSize);
  for (const PlaneSlot& slot : set.slot) {
    if (!slot.plane) continue;
    for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(slot.plane[i], 0);
  }

  set.slot[kSlotK].length = 7;
  FreePlaneSet(&set);
  EXPECT_EQ(PresentSlots(set), 0);
  EXPECT_EQ(set.slot[kSlotK].length, 7u);  // only the planes go
  FreePlaneSet(&set);
  EXPECT_EQ(PresentSlots(set), 0);
}

TEST(PanelSet, ExhaustedMemoryForTheOverlayReleasesTheColourAndBlackPlanes) {
  // YMCKO asks for Y, M, C, K and then O: the fifth request fails.
  PlaneSet set;
  FailNthAllocationForTest(5);
  EXPECT_EQ(AllocPlaneSet(&set, kRibbonYMCKO, 0, kSize), 0);
  FailNthAllocationForTest(0);
  EXPECT_EQ(PresentSlots(set), 0);
}

TEST(PanelSet, ANewSetForgetsTheLastPagesFields) {
  PlaneSet set;
  ASSERT_EQ(AllocPlaneSet(&set, kRibbonK, 0, kSize), 1);
  set.slot[kSlotK].encoding = 2;
  set.slot[kSlotK].first_row = 9;
  set.slot[kSlotK].selected = 1;
  ASSERT_EQ(AllocPlaneSet(&set, kRibbonB, 0, kSize), 1);
  EXPECT_EQ(PresentSlots(set), B);
  EXPECT_EQ(set.slot[kSlotK].encoding, 0);
  EXPECT_EQ(set.slot[kSlotK].first_row, 0);
  EXPECT_EQ(set.slot[kSlotK].selected, 0);
}

}  // namespace

// A page prints without dye colours on a ribbon without dye panels, on a back side printed in
// resin black alone, and when its configuration asks for it; the rewritable card is not one.
TEST(PanelSet, MonochromePagesAreThoseWithoutDyeColours) {
  const struct {
    const char* what;
    int32_t ribbon, back, split, doc_color;
    bool monochrome;
  } cases[] = {
      {"YMCKO front", kRibbonYMCKO, 0, 0, kDocColour, false},
      {"YMCKO back", kRibbonYMCKO, 1, 0, kDocColour, false},
      {"YMCKO split back", kRibbonYMCKO, 1, 1, kDocColour, true},
      {"YMCKOK back", kRibbonYMCKOK, 1, 0, kDocColour, true},
      {"BYMCKO split back", kRibbonBYMCKO, 1, 1, kDocColour, true},
      {"KO", kRibbonKO, 0, 0, kDocColour, true},
      {"K", kRibbonK, 0, 0, kDocColour, true},
      {"BO", kRibbonBO, 0, 0, kDocColour, true},
      {"B", kRibbonB, 0, 0, kDocColour, true},
      {"rewritable", kRibbonRewritable, 0, 0, kDocColour, false},
      {"YMCKFO asked for monochrome", kRibbonYMCKFO, 0, 0, kDocMonochrome, true},
  };
  for (const auto& c : cases) {
    ZeltoConfig config{};
    config.oemdev.dwDocRibbon = c.ribbon;
    config.oemdev.dwDocColor = c.doc_color;
    config.oemdev.dwDocPrintSide = c.back;
    config.oemdev.dwDocRibbonSplit = c.split;
    config.prop.side = c.back;
    EXPECT_EQ(IsMonochromePage(config), c.monochrome) << c.what;
  }
}
