// raster_page_test.cpp - A raster page header as every front end hands it to the core: the card
// page it builds and where its rows land.
#include "raster_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "card_settings.h"

namespace {

// The fields of a raster page header that the core reads, with Orientation of an enum type as
// in cups_page_header2_t.
enum TestOrientation { kPortraitOrientation, kLandscapeOrientation };
// The defaults give the layout of 8-bit chunky RGB, so a test sets only the fields it is about.
// With cupsPageSize left at zero, the tests below expect the built page to keep cupsWidth x
// cupsHeight.
struct TestHeader {
  uint32_t cupsWidth = 0, cupsHeight = 0;
  uint32_t HWResolution[2] = {300, 300};
  float cupsPageSize[2] = {0, 0};
  float cupsImagingBBox[4] = {0, 0, 0, 0};
  TestOrientation Orientation = kPortraitOrientation;
  uint32_t cupsBytesPerLine = 0, cupsBitsPerColor = 8, cupsBitsPerPixel = 24;
  uint32_t cupsColorOrder = 0, cupsColorSpace = 1;
};

// 'Header()' - A header of width x height RGB pixels, with the raw Orientation number.
TestHeader Header(uint32_t width, uint32_t height, uint32_t orientation) {
  TestHeader header;
  header.cupsWidth = width;
  header.cupsHeight = height;
  // Three bytes a pixel without padding; CheckRasterFormat refuses rows of any other length, such
  // as 32 bytes for 10 RGB pixels.
  header.cupsBytesPerLine = 3 * width;
  // Copied as bytes because casting a number outside the enum's range, such as 0xFFFFFFFF, is
  // undefined for an enum without a fixed underlying type. This needs the enum to be four bytes
  // wide, or the copy would run into the next field.
  memcpy(&header.Orientation, &orientation, sizeof(orientation));
  return header;
}

// 'Build()' - The page the core builds from the settings and the header.
ZeltoConfig Build(const std::map<std::string, std::string>& settings, const TestHeader& header) {
  ZeltoConfig config{};
  const char* texts[4] = {"", "", "", ""};
  // A keyword that is not in the map gives nullptr, not an empty text. The pointer returned
  // belongs to the map's string, so it holds only while settings lives.
  auto value = [&](const char* keyword) -> const char* {
    auto it = settings.find(keyword);
    return it != settings.end() ? it->second.c_str() : nullptr;
  };
  // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
  // function that returns one. The caller releases the returned page with FreeZeltoConfig.
  EXPECT_EQ(BuildCardPage(&config, value, texts, RasterPageOf(header), PageRows::kMayBeMissing), 1);
  return config;
}

TEST(BuildCardPage, OrientationIsTheHeadersNumberPlusOneEvenFarOutsideTheEnum) {
  const struct {
    uint32_t orientation;
    int32_t code;
  } cases[] = {{0, 1}, {1, 2}, {3, 4}, {1667318384, 1667318385}, {0xFFFFFFFF, 0}};
  // The last case wraps round in 32 bits: 0xFFFFFFFF + 1 is 0.
  for (const auto& c : cases) {
    ZeltoConfig config = Build({}, Header(40, 30, c.orientation));
    EXPECT_EQ(config.prop.orientation, c.code) << c.orientation;
    EXPECT_EQ(config.prop.width, 40);
    EXPECT_EQ(config.prop.height, 30);
    EXPECT_EQ(config.prop.side, kSideFront);
    FreeZeltoConfig(&config);
  }
}

TEST(BuildCardPage, ACardPageIsTheWholeCardUprightWithTheJobsSettingsAndAWhiteBitmap) {
  TestHeader header = Header(100, 50, 1);
  // In points, at 72 to the inch: 155.52 x 300 / 72 = 648 and 243.84 x 300 / 72 = 1016 dots. This
  // size decides the page, not the header's 100 x 50 pixels, and its orientation of 1 does not
  // turn the card.
  header.cupsPageSize[0] = 155.52f;
  header.cupsPageSize[1] = 243.84f;
  ZeltoConfig config = Build({{"ZeltoRibbon", "KO"}, {"ZeltoMain", "-30"}}, header);
  EXPECT_EQ(config.prop.orientation, kOrientationPortrait);
  EXPECT_EQ(config.prop.width, kCardColumns);
  EXPECT_EQ(config.prop.height, kCardRows);
  EXPECT_EQ(config.oemdev.dwDocRibbon, 3);
  EXPECT_EQ(config.oemdev.dwCCMain, -30);
  // Fatal on failure, because the count below reads through this pointer.
  ASSERT_TRUE(config.bmp.pColor);
  const uint8_t* bitmap = config.bmp.pColor.get();
  // No row has been put yet, so every byte must still be white.
  EXPECT_EQ(std::count(bitmap, bitmap + 3 * kCardColumns * kCardRows, 0xFF),
            3 * kCardColumns * kCardRows);
  FreeZeltoConfig(&config);
}

TEST(PutRasterRow, RowsLandBottomUpGreyIsWidenedAndWhatLiesOutsideIsCut) {
  ZeltoConfig config = Build({}, Header(4, 3, 0));
  const CardPlacement placement = {false, 4, 3, -1, 0};  // one pixel left of the bitmap
  const uint8_t rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const uint8_t grey[4] = {20, 30, 40, 50};
  // Row y starts at byte (3 - 1 - y) x 12 of the 36, so row 0 fills bytes 24 to 35.
  PutRasterRow(&config, placement, 4, RowPixels::kRgb, 0, rgb);
  PutRasterRow(&config, placement, 4, RowPixels::kGrey, 1, grey);
  // By the same sum row 3 would start at byte -12 and row -1 at byte 36, both outside the bitmap,
  // so they have to be dropped.
  PutRasterRow(&config, placement, 4, RowPixels::kGrey, 3, grey);   // below the bitmap
  PutRasterRow(&config, placement, 4, RowPixels::kGrey, -1, grey);  // above it
  const uint8_t* bitmap = config.bmp.pColor.get();
  const std::vector<uint8_t> top(bitmap + 24, bitmap + 36), middle(bitmap + 12, bitmap + 24),
      bottom(bitmap, bitmap + 12);
  // The shift by -1 cuts the first pixel (1, 2, 3) and leaves the last column white.
  EXPECT_EQ(top, std::vector<uint8_t>({4, 5, 6, 7, 8, 9, 10, 11, 12, 255, 255, 255}));
  EXPECT_EQ(middle, std::vector<uint8_t>({30, 30, 30, 40, 40, 40, 50, 50, 50, 255, 255, 255}));
  // Row 2 was never put, so it keeps its white; a stray write from row 3 would show here too.
  EXPECT_EQ(bottom, std::vector<uint8_t>(12, 255));
  FreeZeltoConfig(&config);
}

// 'Format()' - A header of 10 pixels a row with the given layout.
RasterPage Format(uint32_t space, uint32_t bits, uint32_t pixel_bits, uint32_t order,
                  uint32_t bytes_per_line) {
  TestHeader header = Header(10, 2, 0);
  header.cupsColorSpace = space;
  header.cupsBitsPerColor = bits;
  header.cupsBitsPerPixel = pixel_bits;
  header.cupsColorOrder = order;
  header.cupsBytesPerLine = bytes_per_line;
  return RasterPageOf(header);
}

TEST(CheckRasterFormat, TakesEightBitChunkyRgbAndGreyAndSaysWhatEveryOtherPageIs) {
  // The refusal mentions the pixel size or row length only where it does not fit the layout: 10
  // pixels of 24 bits need 30 bytes, so 32 is reported, while 16-bit RGB with 60 is consistent and
  // only its depth is named.
  const struct {
    RasterPage page;
    bool ok;
    RowPixels pixels;
    const char* refused;
  } cases[] = {
      {Format(1, 8, 24, 0, 30), true, RowPixels::kRgb, ""},
      {Format(19, 8, 24, 0, 30), true, RowPixels::kRgb, ""},
      {Format(20, 8, 24, 0, 30), true, RowPixels::kRgb, ""},
      {Format(0, 8, 8, 0, 10), true, RowPixels::kGrey, ""},
      {Format(18, 8, 8, 0, 10), true, RowPixels::kGrey, ""},
      {Format(1, 16, 48, 0, 60), false, RowPixels::kRgb, "16-bit RGB, chunky"},
      {Format(18, 16, 16, 0, 20), false, RowPixels::kRgb, "16-bit sGray, chunky"},
      {Format(3, 1, 1, 0, 2), false, RowPixels::kRgb, "1-bit black (K), chunky"},
      {Format(6, 8, 32, 0, 40), false, RowPixels::kRgb, "8-bit CMYK, chunky"},
      {Format(1, 8, 8, 1, 10), false, RowPixels::kRgb, "8-bit RGB, banded"},
      {Format(1, 8, 8, 2, 10), false, RowPixels::kRgb, "8-bit RGB, planar"},
      {Format(1, 8, 8, 0, 10), false, RowPixels::kRgb, "8-bit RGB, chunky, 8 bits a pixel"},
      {Format(0, 8, 24, 0, 30), false, RowPixels::kRgb, "8-bit grey, chunky, 24 bits a pixel"},
      {Format(1, 8, 24, 0, 32), false, RowPixels::kRgb,
       "8-bit RGB, chunky, rows of 32 bytes for 10 pixels"},
      {Format(0, 8, 8, 0, 30), false, RowPixels::kRgb,
       "8-bit grey, chunky, rows of 30 bytes for 10 pixels"},
      {Format(33, 8, 16, 0, 20), false, RowPixels::kRgb, "8-bit ICC 2-colour, chunky"},
      {Format(99, 8, 24, 0, 30), false, RowPixels::kRgb, "8-bit colour space 99, chunky"},
      {RasterPageOf(Header(0, 2, 0)), false, RowPixels::kRgb, "0 pixels wide"},
  };
  for (const auto& c : cases) {
    const RasterFormatCheck check = CheckRasterFormat(c.page);
    EXPECT_EQ(check.ok, c.ok) << c.refused;
    EXPECT_EQ(check.refused, c.refused);
    // The pixel kind counts only for an accepted page; the kRgb in the refused cases just fills
    // the field.
    if (c.ok) {
      EXPECT_EQ(check.pixels, c.pixels);
    }
  }
  RasterFormatCheck check = CheckRasterFormat(Format(6, 8, 32, 0, 40));
  EXPECT_EQ(DescribeRefusedPage(3, check),
            "Page 3 is 8-bit CMYK, chunky; the driver takes 8-bit chunky RGB or 8-bit grey");
}

}  // namespace
