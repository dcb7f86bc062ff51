// geometry_test.cpp - Flips of a side and the quarter turn of landscape pages.
#include "geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "buffer.h"
#include "stage_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 'PaintImages()' - Give pixel p of work image i its own colour (i, p, 200 - p).
void PaintImages(zt::StagePage& page) {
  uint8_t* images[] = {page.Color(), page.Resin(), page.Overlay(), page.Fluorescent()};
  for (int i = 0; i < 4; ++i)
    for (int32_t y = 0; y < page.height; ++y)
      for (int32_t x = 0; x < page.width; ++x) {
        const int p = y * page.width + x;
        page.SetPixel(images[i], x, y, static_cast<uint8_t>(i), static_cast<uint8_t>(p),
                      static_cast<uint8_t>(200 - p));
      }
}

// 'ExpectMoved()' - Expect pixel (x, y) of every image to hold what (sx, sy) held before the flip.
void ExpectMoved(zt::StagePage& page, int32_t x, int32_t y, int32_t sx, int32_t sy) {
  uint8_t* images[] = {page.Color(), page.Resin(), page.Overlay(), page.Fluorescent()};
  for (int i = 0; i < 4; ++i) {
    const int p = sy * page.width + sx;
    EXPECT_EQ(
        page.PixelAt(images[i], x, y),
        (Bytes{static_cast<uint8_t>(i), static_cast<uint8_t>(p), static_cast<uint8_t>(200 - p)}))
        << "image " << i << " at " << x << "," << y;
  }
}

struct FlipCase {
  const char* name;
  int32_t side;
  int32_t flip;  // dwDocFlip: front code + 256 x back code
  bool vertical, horizontal;
};

// 'PrintTo()' - Name a case by its name in the test output.
void PrintTo(const FlipCase& c, std::ostream* os) {
  *os << c.name;
}

class Flip : public testing::TestWithParam<FlipCase> {};

TEST_P(Flip, MirrorsAllFourImagesAsTheSideAsks) {
  const FlipCase& c = GetParam();
  zt::StagePage page(3, 3);
  page.config.prop.side = c.side;
  page.config.oemdev.dwDocFlip = c.flip;
  PaintImages(page);
  FlipWorkImages(page.config, page.workspace.get(), 3, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x)
      ExpectMoved(page, x, y, c.horizontal ? 2 - x : x, c.vertical ? 2 - y : y);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, Flip,
    testing::Values(FlipCase{"FrontNormal", 0, 0x200, false, false},
                    // "Vertical" front with "Horizontal" back: each side takes its own code.
                    FlipCase{"FrontVertical", 0, 0x201, true, false},
                    FlipCase{"BackHorizontal", 1, 0x201, false, true},
                    // Any other flip setting turns the side by 180 degrees.
                    FlipCase{"FrontOther", 0, 0x003, true, true},
                    FlipCase{"BackOther", 1, 0x300, true, true},
                    FlipCase{"BackNormal", 1, 0x003, false, false}),
    [](const testing::TestParamInfo<FlipCase>& info) { return info.param.name; });

// Rows longer than 4096 bytes flip like any other.
TEST(FlipWorkImagesTest, VerticalFlipOfAWideRow) {
  zt::StagePage page(2000, 2);
  page.config.oemdev.dwDocFlip = 1;
  page.SetPixel(page.Color(), 1999, 0, 1, 2, 3);
  FlipWorkImages(page.config, page.workspace.get(), 2000, 2);
  EXPECT_EQ(page.PixelAt(page.Color(), 1999, 1), (Bytes{1, 2, 3}));
  EXPECT_EQ(page.PixelAt(page.Color(), 1999, 0), (Bytes{255, 255, 255}));
}

// 'Rotated()' - Turn an image of these pixel values a quarter; the values in their new order.
Bytes Rotated(const Bytes& pixels, int32_t w, int32_t h) {
  Bytes image;
  for (uint8_t p : pixels) image.insert(image.end(), {p, static_cast<uint8_t>(p + 100), 7});
  EXPECT_EQ(RotateImage90(image.data(), w, h), 1);
  Bytes first;
  for (size_t i = 0; i < image.size(); i += 3) {
    EXPECT_EQ(image[i + 1], static_cast<uint8_t>(image[i] + 100));  // pixels move whole
    first.push_back(image[i]);
  }
  return first;
}

TEST(RotateImage90Test, TurnsAQuarterClockwise) {
  // [A B] [C D] -> [C A] [D B]
  EXPECT_EQ(Rotated({'A', 'B', 'C', 'D'}, 2, 2), (Bytes{'C', 'A', 'D', 'B'}));
  // [a b c] [d e f] -> [d a] [e b] [f c]
  EXPECT_EQ(Rotated({'a', 'b', 'c', 'd', 'e', 'f'}, 3, 2), (Bytes{'d', 'a', 'e', 'b', 'f', 'c'}));
}

// An unturned landscape image read as a portrait one would be a scrambled card: the turn says
// that it failed, so that the page fails instead.
TEST(RotateImage90Test, WithoutScratchMemoryTheTurnFails) {
  Bytes image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};  // 3 x 2
  const Bytes before = image;
  FailNthAllocationForTest(1);
  EXPECT_EQ(RotateImage90(image.data(), 3, 2), 0);
  FailNthAllocationForTest(0);
  EXPECT_EQ(image, before);
  // An image without pixels has nothing to turn and needs no scratch.
  FailNthAllocationForTest(1);
  EXPECT_EQ(RotateImage90(image.data(), 3, 0), 1);
  FailNthAllocationForTest(0);
}

}  // namespace
