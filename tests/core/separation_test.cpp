// separation_test.cpp - Colour separation, black-dot extraction, masks and the black halftoning.
#include "separation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "buffer.h"
#include "rand_sequence.h"
#include "ribbons.h"
#include "stage_fixture.h"
#include "vector_width.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A page of 3 x 2 pixels: row 0 carries the pixels under test (row 1 is the card's last row,
// which separation whitens).
struct SmallPage : zt::StagePage {
  explicit SmallPage(int32_t ribbon = kRibbonYMCKO) : zt::StagePage(3, 2, ribbon) {}
  void Separate() { SeparateColours(config, workspace.get(), width, height); }
  uint8_t At(int slot, int32_t x, int32_t y = 0) { return Turned(slot, x, y); }
};

TEST(SeparateColoursTest, WhitePixelOnYmckoFrontGetsOnlyOverlay) {
  SmallPage page;
  page.Separate();
  for (int32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(page.At(kSlotY, x), 0);
    EXPECT_EQ(page.At(kSlotM, x), 0);
    EXPECT_EQ(page.At(kSlotC, x), 0);
    EXPECT_EQ(page.At(kSlotK, x), 0);
    EXPECT_EQ(page.At(kSlotO, x), 255);
  }
  EXPECT_FALSE(page.workspace->monochrome);
}

// The three pixels sit inside the level, exactly on it and one past it. The level is inclusive,
// and every channel has to be within it: red 136 alone sends pixel 2 to dye although its green and
// blue are 0.
TEST(SeparateColoursTest, BlackDotsGoToResinUpToTheResinLevel) {
  SmallPage page;
  page.config.oemdev.dwDocResin = 2;
  page.config.oemdev.dwBPDot = 50;  // resin level 135
  page.SetPixel(page.Color(), 0, 0, 0, 0, 0);
  page.SetPixel(page.Color(), 1, 0, 135, 135, 135);
  page.SetPixel(page.Color(), 2, 0, 136, 0, 0);
  page.Separate();
  for (int32_t x : {0, 1}) {
    EXPECT_EQ(page.At(kSlotY, x), 0) << x;
    EXPECT_EQ(page.At(kSlotM, x), 0) << x;
    EXPECT_EQ(page.At(kSlotC, x), 0) << x;
    EXPECT_EQ(page.At(kSlotK, x), 255) << x;
    // A black dot enters the resin image as pure black even when its colour was 135, 135, 135, so
    // K gets full dots whatever the shade.
    EXPECT_EQ(page.PixelAt(page.Resin(), x, 0), (Bytes{0, 0, 0}));
  }
  const PrnWorkspace& ws = *page.workspace;
  // Each dye is looked up by the complement of its channel: yellow from blue, magenta from green,
  // cyan from red. Here blue and green are 0 and give entry 255, while red 136 gives entry 119.
  EXPECT_EQ(page.At(kSlotY, 2), ws.toneYellow[255]);
  EXPECT_EQ(page.At(kSlotM, 2), ws.toneMagenta[255]);
  EXPECT_EQ(page.At(kSlotC, 2), ws.toneCyan[255 - 136]);
  EXPECT_EQ(page.At(kSlotK, 2), 0);
}

// Rows of every width up to a card's, random colours with dark ones among them, with and
// without black dots, through both kinds of vector code: every dye pixel as the tables say.
TEST(SeparateColoursTest, DyePlanesFollowTheToneTablesOnWideRows) {
  std::srand(13);
  for (bool wide : {false, true}) {
    SetWideVectorsForTest(wide);
    for (int32_t w : {9, 10, 11, 17, 33, 648}) {
      for (int32_t resin : {3, 2}) {
        zt::StagePage page(w, 4);
        page.config.oemdev.dwDocResin = resin;
        page.config.oemdev.dwBPDot = 50;  // resin level 135
        for (int32_t y = 0; y < 4; ++y)
          for (int32_t x = 0; x < w; ++x) {
            const int r = std::rand();
            const uint8_t dark = r % 3 == 0 ? 100 : 255;
            page.SetPixel(page.Color(), x, y, static_cast<uint8_t>(r % dark),
                          static_cast<uint8_t>((r >> 8) % dark),
                          static_cast<uint8_t>((r >> 16) % dark));
          }
        const Bytes color(page.Color(), page.Color() + 3 * page.Pixels());
        SeparateColours(page.config, page.workspace.get(), w, 4);
        const PrnWorkspace& ws = *page.workspace;
        for (int32_t y = 0; y < 3; ++y)  // the last row is whitened
          for (int32_t x = 0; x < w; ++x) {
            const uint8_t* px = color.data() + 3 * (y * w + x);
            const bool dots = resin == 2 && px[0] <= 135 && px[1] <= 135 && px[2] <= 135;
            ASSERT_EQ(page.Turned(kSlotY, x, y), dots ? 0 : ws.toneYellow[255 - px[2]]) << w;
            ASSERT_EQ(page.Turned(kSlotM, x, y), dots ? 0 : ws.toneMagenta[255 - px[1]]) << w;
            ASSERT_EQ(page.Turned(kSlotC, x, y), dots ? 0 : ws.toneCyan[255 - px[0]]) << w;
          }
      }
    }
  }
  SetWideVectorsForTest(true);
}

TEST(SeparateColoursTest, BlackWithoutBlackDotsPrintsInDye) {
  SmallPage page;
  page.SetPixel(page.Color(), 0, 0, 0, 0, 0);
  page.Separate();
  EXPECT_EQ(page.At(kSlotY, 0), 255);
  EXPECT_EQ(page.At(kSlotM, 0), 255);
  EXPECT_EQ(page.At(kSlotC, 0), 255);
  EXPECT_EQ(page.At(kSlotK, 0), 0);
}

// The resin black threshold falls between luminance 68 (tone 125) and 69 (tone 127).
TEST(SeparateColoursTest, BlackOnlyRibbonsTakeTheMonochromePath) {
  for (int32_t ribbon : {kRibbonKO, kRibbonK}) {
    SmallPage page(ribbon);
    page.SetPixel(page.Color(), 0, 0, 68, 68, 68);
    page.SetPixel(page.Color(), 1, 0, 69, 69, 69);
    page.Separate();
    EXPECT_TRUE(page.workspace->monochrome);
    EXPECT_EQ(page.At(kSlotK, 0), 255);
    EXPECT_EQ(page.At(kSlotK, 1), 0);
    EXPECT_EQ(page.At(kSlotK, 2), 0);
    EXPECT_EQ(page.PixelAt(page.Resin(), 0, 0), (Bytes{68, 68, 68}));
  }
}

TEST(SeparateColoursTest, DyeBlackRibbonsDrawNoRandomNumber) {
  for (int32_t ribbon : {kRibbonBO, kRibbonB}) {
    SmallPage page(ribbon);
    page.config.oemdev.dwDocDither = 1;
    page.SetPixel(page.Color(), 0, 0, 0, 0, 0);
    page.SetPixel(page.Color(), 1, 0, 100, 100, 100);
    SeedRandValues(5);
    page.Separate();
    int32_t next = 0;
    DrawRandValues(&next, 1);
    std::srand(5);
    EXPECT_EQ(next, std::rand());
    EXPECT_TRUE(page.workspace->monochrome);
    EXPECT_EQ(page.At(kSlotB, 0), 255);
    EXPECT_EQ(page.At(kSlotB, 1), page.workspace->toneDyeBlack[255 - 100]);
    EXPECT_EQ(page.At(kSlotB, 2), 0);
  }
}

// The back of a two-sided YMCKOK card prints in resin black alone: it is monochrome, has no dye
// planes, and its picture goes to black.
TEST(SeparateColoursTest, YmckokBackSideIsMonochrome) {
  SmallPage page(kRibbonYMCKOK);
  page.config.prop.side = 1;
  page.config.oemdev.dwDocPrintSide = 1;
  page.MakePlanes();
  page.SetPixel(page.Color(), 0, 0, 0, 0, 0);
  page.SetPixel(page.Color(), 1, 0, 255, 0, 0);
  page.Separate();
  EXPECT_TRUE(page.workspace->monochrome);
  for (int s : {kSlotY, kSlotM, kSlotC}) EXPECT_EQ(page.Plane(s), nullptr);
  EXPECT_EQ(page.At(kSlotK, 0), 255);
  EXPECT_EQ(page.At(kSlotK, 1), 0);  // luminance 84 is above the threshold
}

TEST(SeparateColoursTest, OverlayAndFluorescentMasks) {
  SmallPage page(kRibbonYMCKFO);
  // With the weights 33, 50 and 17 this pixel sums to 19164, more than the 19100 that gives 224,
  // and still gets the full 255. Its red of 63 decides, not the sum.
  page.SetPixel(page.Overlay(), 0, 0, 63, 255, 255);
  page.SetPixel(page.Overlay(), 1, 0, 191, 191, 191);  // weighted sum 19100
  page.SetPixel(page.Overlay(), 2, 0, 192, 192, 192);  // weighted sum 19200
  // The fluorescent image starts white, meaning no ink, so a pixel has to be blackened to get F.
  // The overlay image starts black, so O is present until a pixel is whitened.
  page.SetPixel(page.Fluorescent(), 1, 0, 0, 0, 0);
  page.Separate();
  EXPECT_EQ(page.At(kSlotO, 0), 255);
  EXPECT_EQ(page.At(kSlotO, 1), 224);
  EXPECT_EQ(page.At(kSlotO, 2), 0);
  EXPECT_EQ(page.At(kSlotF, 0), 0);
  EXPECT_EQ(page.At(kSlotF, 1), 255);
  EXPECT_EQ(page.At(kSlotF, 2), 0);
}

TEST(SeparateColoursTest, LastRowGetsNoDyeAndNoResin) {
  SmallPage page;
  page.config.oemdev.dwDocResin = 2;
  page.config.oemdev.dwBPDot = 50;
  for (int32_t x = 0; x < 3; ++x) page.SetPixel(page.Color(), x, 1, 0, 0, 0);
  page.SetPixel(page.Overlay(), 1, 1, 255, 255, 255);
  page.Separate();
  for (int32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(page.At(kSlotY, x, 1), 0);
    EXPECT_EQ(page.At(kSlotK, x, 1), 0);
  }
  // The whitening does not reach the overlay: in the last row the black overlay pixel still gives
  // 255 and the white one 0.
  EXPECT_EQ(page.At(kSlotO, 0, 1), 255);
  EXPECT_EQ(page.At(kSlotO, 1, 1), 0);
}

TEST(SeparateColoursTest, RewritableCardTakesTheColourPathWithoutDyePlanes) {
  SmallPage page(kRibbonRewritable);
  page.config.oemdev.dwDocResin = 2;
  page.config.oemdev.dwBPDot = 50;
  page.SetPixel(page.Color(), 0, 0, 0, 0, 0);
  page.Separate();
  EXPECT_FALSE(page.workspace->monochrome);
  EXPECT_EQ(page.At(kSlotK, 0), 255);
  EXPECT_EQ(page.At(kSlotK, 1), 0);
  EXPECT_EQ(page.At(kSlotO, 0), 255);
}

TEST(SeparateColoursTest, PlanesLeaveTurnedByHalf) {
  zt::StagePage page(4, 3, kRibbonK);
  page.SetPixel(page.Color(), 1, 0, 0, 0, 0);
  SeparateColours(page.config, page.workspace.get(), 4, 3);
  const uint8_t* k = page.Plane(kSlotK);
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(k[i], i == 12 - 1 - 1 ? 255 : 0) << i;
}

// A page without rows has no last row to whiten and no pixel to separate: nothing is written,
// not even into buffers larger than the page.
TEST(SeparateColoursTest, ZeroRowsWriteNothing) {
  for (int32_t ribbon : {kRibbonYMCKO, kRibbonKO}) {
    SCOPED_TRACE(kRibbons[ribbon].name);
    zt::StagePage page(4, 3, ribbon);  // buffers for 4 x 3 pixels, the page has 0 rows
    page.config.prop.height = 0;
    for (int s = 0; s < kSlotCount; ++s)
      if (page.Plane(s) != nullptr) std::memset(page.Plane(s), 0x5A, page.Pixels());
    std::memset(page.Color(), 0x40, 3 * page.Pixels());
    std::memset(page.Resin(), 0x40, 3 * page.Pixels());
    auto snapshot = [&] {
      std::vector<Bytes> all;
      for (uint8_t* image : {page.Color(), page.Resin(), page.Overlay(), page.Fluorescent()})
        all.emplace_back(image, image + 3 * page.Pixels());
      for (int s = 0; s < kSlotCount; ++s)
        if (page.Plane(s) != nullptr)
          all.emplace_back(page.Plane(s), page.Plane(s) + page.Pixels());
      return all;
    };
    const std::vector<Bytes> before = snapshot();
    SeparateColours(page.config, page.workspace.get(), 4, 0);
    EXPECT_EQ(snapshot(), before);
  }
}

// Random dither: one rand() per resin black pixel, noise from -97 to 96.
TEST(SeparateColoursTest, RandomDitherAddsOneNoiseValuePerPixel) {
  zt::StagePage page(16, 5, kRibbonKO);
  page.config.oemdev.dwDocDither = 1;
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const uint8_t g = static_cast<uint8_t>(x * 16);
      page.SetPixel(page.Color(), x, y, g, g, g);
    }
  SeedRandValues(11);
  SeparateColours(page.config, page.workspace.get(), 16, 5);
  std::srand(11);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const int l = y == 4 ? 255 : x * 16;  // the last row is whitened
      const int t = page.workspace->toneResinBlack[l] + std::rand() % 194 - 97;
      EXPECT_EQ(page.Turned(kSlotK, x, y), t < 127 ? 255 : 0) << x << "," << y;
    }
}

// 'ReferenceNeighbourhood()' - The neighbourhood method, as the printer defines it, one pixel at a
// time.
Bytes ReferenceNeighbourhood(const uint8_t* resin, const uint8_t* tone, int w, int h, int threshold,
                             int span) {
  // Each entry is a column offset, a row offset and a weight in tenths. All twelve neighbours lie
  // above the pixel or to its left, so their dots are already decided when the page is scanned top
  // to bottom and left to right.
  static const int kKernel[12][3] = {{-2, -2, 1}, {-1, -2, 2}, {0, -2, 4},  {1, -2, 2},
                                     {2, -2, 1},  {-2, -1, 2}, {-1, -1, 4}, {0, -1, 8},
                                     {1, -1, 4},  {2, -1, 2},  {-2, 0, 4},  {-1, 0, 8}};
  auto lum = [&](int x, int y) {
    const uint8_t* p = resin + 3 * (y * w + x);
    return (33 * p[0] + 50 * p[1] + 17 * p[2]) / 100;
  };
  Bytes k(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int t = tone[lum(x, y)];
      int sum = 0;
      for (const auto& e : kKernel) {
        const int nx = x + e[0], ny = y + e[1];
        // Neighbours off the page add nothing at all; they are not counted as white pixels.
        if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
        int l = lum(nx, ny);
        // Near-black values up to 11 count as 0 only when read as a neighbour. The pixel's own
        // tone above uses its luminance as it is.
        if (l <= 11) l = 0;
        // A neighbour with a dot adds its tone, making a dot here less likely. One without a dot
        // adds its tone minus 255, which is never positive and makes a dot more likely.
        const int v = k[ny * w + nx] == 255 ? tone[l] : tone[l] - 255;
        // Each term is cut toward zero on its own: -155 with weight 1 gives -15, not -15.5.
        // Dividing the total once would give other sums.
        sum += v * e[2] / 10;
      }
      // One value is drawn per pixel, whatever its tone, to stay in step with separation. A span
      // of 162 gives noise from -81 to 80.
      t += sum + std::rand() % span - span / 2;
      k[y * w + x] = t < threshold ? 255 : 0;
    }
  return k;
}

// The parameter says whether the row ring's allocation fails. Both runs are held to the same
// expected plane, so a lack of memory must not change the dots.
class Neighbourhood : public testing::TestWithParam<bool> {};

// A page of ramps, dark spots and edges, with and without memory for the row ring.
TEST_P(Neighbourhood, MatchesThePixelByPixelRule) {
  const int w = 37, h = 23;
  zt::StagePage page(w, h, kRibbonK);
  page.config.oemdev.dwDocDither = 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t r = static_cast<uint8_t>((x * 7 + y * 11) % 256);
      const uint8_t g = static_cast<uint8_t>((x * x + 3 * y) % 256);
      const uint8_t b = static_cast<uint8_t>(x % 5 == 0 ? 5 : 255 - 9 * y);
      page.SetPixel(page.Color(), x, y, r, g, b);
    }
  SeedRandValues(3);
  if (GetParam()) FailNthAllocationForTest(1);
  SeparateColours(page.config, page.workspace.get(), w, h);
  FailNthAllocationForTest(0);

  std::srand(3);
  const Bytes expected =
      ReferenceNeighbourhood(page.Resin(), page.workspace->toneResinBlack, w, h, 127, 162);
  Bytes got(expected.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) got[y * w + x] = page.Turned(kSlotK, x, y);
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(RowRing, Neighbourhood, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithoutRingMemory" : "WithRing";
                         });

// A neighbour of resin value 100 and weight 8 (the pixel to the left) adds 80 when it got a dot
// and -124 when it did not. With a dither degree of 0 the noise is rand() % 2 - 1, replayed here,
// and the pixel's own value is set one below and at the threshold.
TEST(SeparateColoursTest, NeighbourhoodTermsOfTheLeftNeighbour) {
  struct Case {
    int threshold_setting, term;
  };
  for (const Case c : {Case{50, 80}, Case{38, -124}}) {
    for (int above : {0, 1}) {
      zt::StagePage page(2, 2, kRibbonK);
      page.config.oemdev.dwDocDither = 2;
      page.config.oemdev.dwBPDitherDegree = 0;
      page.config.oemdev.dwBPThreshold = c.threshold_setting;
      const int threshold = c.threshold_setting * 255 / 100;
      std::srand(9);
      const int n0 = std::rand() % 2 - 1;
      const int n1 = std::rand() % 2 - 1;
      ASSERT_EQ((100 + n0 < threshold), (c.term > 0));  // the left pixel's dot, as wanted
      const int own = threshold - 1 - c.term - n1 + above;
      uint8_t* tone = page.workspace->toneResinBlack;
      std::memset(tone, 255, 256);
      tone[40] = 100;
      tone[50] = static_cast<uint8_t>(own);
      page.SetPixel(page.Color(), 0, 0, 40, 40, 40);
      page.SetPixel(page.Color(), 1, 0, 50, 50, 50);
      SeedRandValues(9);
      SeparateColours(page.config, page.workspace.get(), 2, 2);
      EXPECT_EQ(page.Turned(kSlotK, 1, 0), above ? 0 : 255) << c.term << " " << above;
    }
  }
}

}  // namespace
