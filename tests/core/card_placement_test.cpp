// card_placement_test.cpp - Where a page's raster lies on the card, from the page headers the
// RIPs send.
#include "card_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Runs tables of page headers through PlaceOnCard and compares the resulting canvas size and
// raster offset with worked-out values. One table holds pages that count as the 648 x 1016 pixel
// card, where the page's box decides the offset; the other holds pages that must keep their own
// raster size at offset 0, 0. Each row pairs the input geometry with the full expected placement,
// so a new case needs only a new row.
struct Case {
  const char* what;
  PageGeometry page;
  CardPlacement placement;
};

// Comparisons with NaN are false, so a range check written as a rejection would let it through;
// the NaN rows cover both the box and the page size.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The box is left, bottom, right, top in points with y going up, while the expected top counts
// pixels down from the card's upper edge. For the first row that is (243.85 - 225.612) * 300 / 72
// = 75.99, so 76. Offsets round to nearest: 0.419 points is 1.75 pixels, so 2. They may be
// negative, and are held at -(1 << 24) for infinite or huge boxes.
TEST(PlaceOnCard, CardPagesGoOntoTheCardWhereTheirBoxSays) {
  // The headers as imagetoraster and gstoraster send them for the PPD's card of 155.53 x 243.85
  // points at 300 dpi.
  const Case cases[] = {
      {"a 640 x 480 picture fitted to the card",
       {648, 864, {300, 300}, {155.53f, 243.85f}, {0, 18.238f, 155.53f, 225.612f}},
       {true, 648, 1016, 0, 76}},
      {"the same at 50 %",
       {324, 432, {300, 300}, {155.53f, 243.85f}, {38.882f, 70.082f, 116.647f, 173.768f}},
       {true, 648, 1016, 162, 292}},
      {"print-scaling=fill, two pixels narrower than the card",
       {644, 1016, {300, 300}, {155.53f, 243.85f}, {0.419f, 0, 155.111f, 243.85f}},
       {true, 648, 1016, 2, 0}},
      {"ppi=300, not turned",
       {640, 480, {300, 300}, {155.53f, 243.85f}, {0.965f, 64.325f, 154.565f, 179.525f}},
       {true, 648, 1016, 4, 268}},
      {"a PDF page: the whole card",
       {648, 1016, {300, 300}, {155.53f, 243.85f}, {0, 0, 155.53f, 243.85f}},
       {true, 648, 1016, 0, 0}},
      {"the exact card size, no box: the raster starts at the top left corner",
       {600, 900, {300, 300}, {155.52f, 243.84f}, {0, 0, 0, 0}},
       {true, 648, 1016, 0, 0}},
      {"within a pixel of the card",
       {648, 1016, {300, 300}, {155.75f, 243.62f}, {0, 0, 155.75f, 243.62f}},
       {true, 648, 1016, 0, 0}},
      {"a raster larger than the card, centred on it",
       {700, 1100, {300, 300}, {155.52f, 243.84f}, {-6.24f, -10.08f, 161.76f, 253.92f}},
       {true, 648, 1016, -26, -42}},
      {"a box that makes no sense is no box",
       {100, 100, {300, 300}, {155.52f, 243.84f}, {50, 50, 10, 10}},
       {true, 648, 1016, 0, 0}},
      {"NaN in the box",
       {100, 100, {300, 300}, {155.52f, 243.84f}, {kNaN, 0, 50, 50}},
       {true, 648, 1016, 0, 0}},
      {"a box far off the card stays far off",
       {100, 100, {300, 300}, {155.52f, 243.84f}, {-kInfinity, -1e30f, 1e30f, kInfinity}},
       {true, 648, 1016, -(1 << 24), -(1 << 24)}},
  };
  for (const Case& c : cases) {
    // Names the row in each failure; the EXPECT checks do not stop the loop, so one run shows
    // every wrong field.
    SCOPED_TRACE(c.what);
    const CardPlacement placement = PlaceOnCard(c.page);
    EXPECT_EQ(placement.on_card, c.placement.on_card);
    EXPECT_EQ(placement.width, c.placement.width);
    EXPECT_EQ(placement.height, c.placement.height);
    EXPECT_EQ(placement.left, c.placement.left);
    EXPECT_EQ(placement.top, c.placement.top);
  }
}

// The size tolerance is one pixel: 155.8 points is 649.17 pixels, 1.17 over 648, and is refused,
// while 155.75 points (648.96) is accepted in the test above.
TEST(PlaceOnCard, OtherPagesKeepTheirRaster) {
  const Case cases[] = {
      {"no page size, as PWG raster",
       {24, 16, {300, 300}, {0, 0}, {0, 0, 0, 0}},
       {false, 24, 16, 0, 0}},
      {"the landscape card",
       {1016, 648, {300, 300}, {243.85f, 155.53f}, {0, 0, 243.85f, 155.53f}},
       {false, 1016, 648, 0, 0}},
      {"the card at 600 dpi is not the printer's card",
       {1296, 2032, {600, 600}, {155.53f, 243.85f}, {0, 0, 155.53f, 243.85f}},
       {false, 1296, 2032, 0, 0}},
      {"no resolution", {648, 1016, {0, 0}, {155.53f, 243.85f}, {0}}, {false, 648, 1016, 0, 0}},
      {"more than a pixel wider than the card",
       {650, 1016, {300, 300}, {155.8f, 243.85f}, {0, 0, 155.8f, 243.85f}},
       {false, 650, 1016, 0, 0}},
      {"A4", {2480, 3508, {300, 300}, {595, 842}, {0, 0, 595, 842}}, {false, 2480, 3508, 0, 0}},
      {"NaN page size", {8, 8, {300, 300}, {kNaN, kNaN}, {0}}, {false, 8, 8, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CardPlacement placement = PlaceOnCard(c.page);
    EXPECT_EQ(placement.on_card, c.placement.on_card);
    EXPECT_EQ(placement.width, c.placement.width);
    EXPECT_EQ(placement.height, c.placement.height);
    // Without a card to place on there is no offset, so zero is required here whatever the row
    // says.
    EXPECT_EQ(placement.left, 0);
    EXPECT_EQ(placement.top, 0);
  }
}

}  // namespace
