// protected_areas_test.cpp - Chip and stripe areas of each card media are whitened.
#include "protected_areas.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "stage_fixture.h"

namespace {

using Inside = std::function<bool(int32_t x, int32_t y)>;

// 'ExpectMask()' - Paint the four images a colour that is not white, mask, and check every pixel of
// every image: white exactly inside the area (the overlay also where overlay_white says).
void ExpectMask(int32_t w, int32_t h, int32_t side, int32_t front, int32_t back, const Inside& area,
                bool overlay_all_white = false) {
  zt::StagePage page(w, h);
  page.config.prop.side = side;
  page.config.oemdev.dwDocPrintSide = 1;
  page.config.oemdev.dwDocMediaFront = front;
  page.config.oemdev.dwDocMediaBack = back;
  uint8_t* images[] = {page.Color(), page.Resin(), page.Overlay(), page.Fluorescent()};
  for (uint8_t* image : images)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) page.SetPixel(image, x, y, 10, 20, 30);

  MaskProtectedAreas(page.config, page.workspace.get(), w, h);

  int wrong = 0;
  for (int i = 0; i < 4; ++i)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool white = area(x, y) || (i == 2 && overlay_all_white);
        const std::vector<uint8_t> want =
            white ? std::vector<uint8_t>{255, 255, 255} : std::vector<uint8_t>{10, 20, 30};
        if (page.PixelAt(images[i], x, y) != want && ++wrong < 5)
          ADD_FAILURE() << "image " << i << " pixel " << x << "," << y;
      }
  EXPECT_EQ(wrong, 0);
}

// 'Chip()' - Whether (x, y) lies in the chip rectangle of a page h pixels high.
bool Chip(int32_t x, int32_t y, int32_t h) {
  return y >= h - 256 && y <= h - 81 && x >= 200 && x <= 367;
}

TEST(MaskProtectedAreasTest, IsoStripeOnTheFrontLeavesTheBackAlone) {
  auto iso = [](int32_t x, int32_t) { return x >= 40 && x <= 207; };
  ExpectMask(400, 20, 0, kMediaIsoStripe, kMediaStandard, iso);
  ExpectMask(400, 20, 1, kMediaIsoStripe, kMediaStandard, [](int32_t, int32_t) { return false; });
}

TEST(MaskProtectedAreasTest, ChipWithJisStripe) {
  ExpectMask(400, 600, 0, kMediaChipJisStripe, kMediaStandard, [](int32_t x, int32_t y) {
    return (y >= 344 && y <= 519 && x >= 200 && x <= 367) || (x >= 66 && x <= 147);
  });
}

TEST(MaskProtectedAreasTest, ChipCardAndJisStripeAlone) {
  ExpectMask(400, 300, 1, kMediaStandard, kMediaChipCard,
             [](int32_t x, int32_t y) { return Chip(x, y, 300); });
  ExpectMask(160, 10, 0, kMediaJisStripe, kMediaStandard,
             [](int32_t x, int32_t) { return x >= 66 && x <= 147; });
}

TEST(MaskProtectedAreasTest, BottomBandWhitensTheLast256Rows) {
  ExpectMask(30, 600, 0, kMediaChipCard2, kMediaStandard,
             [](int32_t, int32_t y) { return y >= 344; });
}

TEST(MaskProtectedAreasTest, OtherMediaRemovesTheOverlayOnly) {
  ExpectMask(
      16, 8, 1, kMediaStandard, kMediaOther, [](int32_t, int32_t) { return false; }, true);
}

// Pages smaller than an area keep the part of the area that lies on them; nothing is written
// outside the images (the sanitizer build checks that).
TEST(MaskProtectedAreasTest, SmallPagesClipTheAreas) {
  ExpectMask(300, 100, 0, kMediaChipCard, kMediaStandard,
             [](int32_t x, int32_t y) { return y <= 19 && x >= 200; });
  ExpectMask(300, 60, 0, kMediaChipCard, kMediaStandard, [](int32_t, int32_t) { return false; });
  ExpectMask(50, 100, 0, kMediaChipCard2, kMediaStandard, [](int32_t, int32_t) { return true; });
  ExpectMask(100, 5, 0, kMediaIsoStripe, kMediaStandard,
             [](int32_t x, int32_t) { return x >= 40; });
  ExpectMask(30, 5, 0, kMediaJisStripe, kMediaStandard, [](int32_t, int32_t) { return false; });
}

}  // namespace
