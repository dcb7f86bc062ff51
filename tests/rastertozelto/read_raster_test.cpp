// read_raster_test.cpp - A page's raster rows captured bottom-up into the colour bitmap.
#include "read_raster.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "buffer.h"
#include "job_config.h"
#include "test_support.h"

namespace {

// Opens a raster stream written with libcupsimage and reads its first header.
class RasterInput {
 public:
  explicit RasterInput(const std::vector<zt::RasterPage>& pages, size_t cut = 0) {
    std::string path = zt::TempDir() + "/page.ras";
    std::string bytes = zt::RasterBytes(pages);
    zt::WriteFile(path, bytes.substr(0, bytes.size() - cut));
    fd_ = open(path.c_str(), O_RDONLY);
    raster_ = cupsRasterOpen(fd_, CUPS_RASTER_READ);
    memset(&header_, 0, sizeof(header_));
    header_ok_ = raster_ != nullptr && cupsRasterReadHeader2(raster_, &header_);
  }
  ~RasterInput() {
    if (raster_ != nullptr) cupsRasterClose(raster_);
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return header_ok_; }
  cups_page_header2_t& header() { return header_; }
  cups_raster_t* raster() { return raster_; }

 private:
  int fd_ = -1;
  cups_raster_t* raster_ = nullptr;
  cups_page_header2_t header_;
  bool header_ok_ = false;
};

// The page's configuration as the job settings build it, with a white colour bitmap of the most
// a page may take, so that a row written past the page's own rows shows.
struct Page {
  ZeltoConfig config;
  Page(int32_t width, int32_t height) : config(zt::JobConfig("", width, height)) {
    config.bmp.pColor = AllocBuffer(kPageBitmapSize);
    std::memset(config.bmp.pColor.get(), 0xFF, kPageBitmapSize);
    config.bmp.bitmap_bytes = kPageBitmapSize;
  }
  const uint8_t* Row(int slot) const {
    return config.bmp.pColor.get() + static_cast<size_t>(slot) * 3 * config.prop.width;
  }
};

// 'Pattern()' - Row y of the test pattern: every byte tells its row and position.
std::vector<uint8_t> Pattern(uint32_t bytes_per_line, uint32_t rows) {
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes_per_line) * rows);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t i = 0; i < bytes_per_line; ++i)
      pixels[static_cast<size_t>(y) * bytes_per_line + i] = static_cast<uint8_t>(y * 16 + i % 16);
  }
  return pixels;
}

TEST(ReadRasterPage, RowsLandBottomUpAsTheStreamGivesThem) {
  zt::RasterPage raster_page;
  raster_page.width = 5;
  raster_page.height = 4;
  raster_page.pixels = Pattern(15, 4);
  RasterInput input({raster_page});
  ASSERT_TRUE(input.ok());
  Page page(5, 4);
  ASSERT_EQ(ReadRasterPage(&page.config, input.header(), input.raster()), 1);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(memcmp(page.Row(3 - y), raster_page.pixels.data() + y * 15, 15), 0) << "row " << y;
  }
  // Nothing beyond the page's rows is touched.
  EXPECT_EQ(page.Row(4)[0], 0xFF);
}

// An 8-bit grey page is taken as RGB: each grey byte becomes the three equal bytes of its pixel,
// and the next page starts where it should.
TEST(ReadRasterPage, GreyRowsAreWidenedToRgb) {
  zt::RasterPage raster_page;
  raster_page.width = 6;
  raster_page.height = 3;
  raster_page.bits_per_pixel = 8;
  raster_page.color_space = 0;  // CUPS_CSPACE_W
  raster_page.bytes_per_line = 6;
  raster_page.pixels = Pattern(6, 3);
  RasterInput input({raster_page, zt::SolidPage(4, 4, 1, 2, 3)});
  ASSERT_TRUE(input.ok());
  Page page(6, 3);
  ASSERT_EQ(ReadRasterPage(&page.config, input.header(), input.raster()), 1);
  for (int y = 0; y < 3; ++y) {
    const uint8_t* slot = page.Row(2 - y);
    for (int x = 0; x < 6; ++x) {
      const uint8_t grey = raster_page.pixels[y * 6 + x];
      EXPECT_EQ(slot[3 * x], grey) << "row " << y << " pixel " << x;
      EXPECT_EQ(slot[3 * x + 1], grey) << "row " << y << " pixel " << x;
      EXPECT_EQ(slot[3 * x + 2], grey) << "row " << y << " pixel " << x;
    }
  }
  EXPECT_EQ(page.Row(3)[0], 0xFF);
  EXPECT_TRUE(cupsRasterReadHeader2(input.raster(), &input.header()));
  EXPECT_EQ(input.header().cupsWidth, 4u);
}

TEST(ReadRasterPage, FailsOnShortStreamsAndUnusableHeaders) {
  zt::RasterPage raster_page = zt::SolidPage(8, 8, 1, 2, 3);
  {
    RasterInput input({raster_page}, 10);
    ASSERT_TRUE(input.ok());
    Page page(8, 8);
    EXPECT_EQ(ReadRasterPage(&page.config, input.header(), input.raster()), 0);
  }
  {
    RasterInput input({raster_page});
    Page page(8, 8);
    input.header().cupsBytesPerLine = 0;
    EXPECT_EQ(ReadRasterPage(&page.config, input.header(), input.raster()), 0);
  }
  {
    // A page the border refuses (16-bit RGB) is not read.
    zt::RasterPage deep = raster_page;
    deep.bits_per_color = 16;
    deep.bits_per_pixel = 48;
    deep.bytes_per_line = 48;
    deep.pixels.assign(48 * 8, 0);
    RasterInput input({deep});
    ASSERT_TRUE(input.ok());
    Page page(8, 8);
    EXPECT_EQ(ReadRasterPage(&page.config, input.header(), input.raster()), 0);
    EXPECT_EQ(page.Row(0)[0], 0xFF);
  }
  {
    // A geometry beyond the bitmap is refused rather than read.
    RasterInput input({raster_page});
    Page page(1025, 1024);
    EXPECT_EQ(ReadRasterPage(&page.config, input.header(), input.raster()), 0);
  }
  {
    // No rows: nothing to read.
    RasterInput input({raster_page});
    Page page(8, 0);
    EXPECT_EQ(ReadRasterPage(&page.config, input.header(), input.raster()), 1);
    EXPECT_EQ(page.Row(0)[0], 0xFF);
  }
}

// 'OnCard()' - A raster of width x height pattern pixels on the card page (155.52 x 243.84 points
// at 300 dpi), its box putting its top left pixel at card pixel (left, top).
zt::RasterPage OnCard(uint32_t width, uint32_t height, int left, int top) {
  zt::RasterPage page;
  page.width = width;
  page.height = height;
  page.pixels = Pattern(3 * width, height);
  page.page_size[0] = 155.52f;
  page.page_size[1] = 243.84f;
  const float points = 72.0f / 300;
  page.bbox[0] = left * points;
  page.bbox[3] = 243.84f - top * points;
  page.bbox[2] = page.bbox[0] + width * points;
  page.bbox[1] = page.bbox[3] - height * points;
  return page;
}

// 'Inked()' - Bytes of the card bitmap that are not white.
size_t Inked(const Page& page) {
  const uint8_t* bitmap = page.config.bmp.pColor.get();
  return std::count_if(bitmap, bitmap + 3 * kCardColumns * kCardRows,
                       [](uint8_t byte) { return byte != 0xFF; });
}

TEST(ReadRasterPage, ACardPagesRowsLandWhereItsBoxSaysOnAWhiteCard) {
  const struct { int left, top; } places[] = {{10, 20}, {0, 0}, {640, 1010}};
  for (const auto& place : places) {
    SCOPED_TRACE(std::to_string(place.left) + ", " + std::to_string(place.top));
    zt::RasterPage raster_page = OnCard(5, 3, place.left, place.top);
    for (uint8_t& byte : raster_page.pixels) byte = byte == 0xFF ? 0xFE : byte;
    RasterInput input({raster_page});
    ASSERT_TRUE(input.ok());
    Page page(kCardColumns, kCardRows);
    ASSERT_EQ(ReadRasterPage(&page.config, input.header(), input.raster()), 1);
    for (int y = 0; y < 3; ++y) {
      const uint8_t* slot = page.Row(kCardRows - 1 - (place.top + y)) + 3 * place.left;
      EXPECT_EQ(memcmp(slot, raster_page.pixels.data() + y * 15, 15), 0) << "row " << y;
    }
    EXPECT_EQ(Inked(page), 45u);
  }
}

TEST(ReadRasterPage, WhatLiesOutsideTheCardIsCut) {
  // 8 x 4 pixels reaching 3 pixels past the left edge and 2 rows above the top, then the same
  // past the right and bottom edges; every row is still read, and the next page starts right.
  const struct {
    int left, top;
    int first_row, first_pixel;  // of the raster, at the card's place below
    int card_row, card_pixel;
  } cases[] = {
      {-3, -2, 2, 3, 0, 0},
      {643, 1014, 0, 0, 1014, 643},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + ", " + std::to_string(c.top));
    zt::RasterPage raster_page = OnCard(8, 4, c.left, c.top);
    for (uint8_t& byte : raster_page.pixels) byte = byte == 0xFF ? 0xFE : byte;
    RasterInput input({raster_page, zt::SolidPage(4, 4, 1, 2, 3)});
    ASSERT_TRUE(input.ok());
    Page page(kCardColumns, kCardRows);
    ASSERT_EQ(ReadRasterPage(&page.config, input.header(), input.raster()), 1);
    for (int y = 0; y < 2; ++y) {
      const uint8_t* slot = page.Row(kCardRows - 1 - (c.card_row + y)) + 3 * c.card_pixel;
      const uint8_t* row = raster_page.pixels.data() + (c.first_row + y) * 24 + 3 * c.first_pixel;
      EXPECT_EQ(memcmp(slot, row, 15), 0) << "row " << y;
    }
    EXPECT_EQ(Inked(page), 2u * 15);
    EXPECT_TRUE(cupsRasterReadHeader2(input.raster(), &input.header()));
    EXPECT_EQ(input.header().cupsWidth, 4u);
  }
}

TEST(PageFitsBitmaps, ThreeBytesPerPixelAndSixteenBitSides) {
  const struct {
    unsigned width, height;
    bool fits;
  } cases[] = {
      {1024, 1024, true}, {1016, 648, true}, {1025, 1024, false},
      {65535, 16, true},  {65536, 1, false}, {1, 65536, false},
      {0, 70000, false},  {0, 0, true},      {4294967295u, 4294967295u, false},
  };
  for (const auto& c : cases) {
    cups_page_header2_t header;
    memset(&header, 0, sizeof(header));
    header.cupsWidth = c.width;
    header.cupsHeight = c.height;
    EXPECT_EQ(PageFitsBitmaps(header), c.fits) << c.width << " x " << c.height;
  }
}

}  // namespace
