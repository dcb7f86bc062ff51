// raster_page.h - A raster page as its header describes it, and its rows put into the page's
// colour bitmap.
//
// No CUPS in here: every front end that takes CUPS raster pages (the raster filter, the printer
// application) hands its page header over through RasterPageOf, and puts each row with
// PutRasterRow, so that a page lands in the bitmap the same way whoever read it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "card_placement.h"
#include "zelto_config.h"

// What a raster page header says about the page: its geometry on the card and the layout of
// its rows. The fields are those of cups_page_header2_t, taken as plain numbers.
struct RasterPage {
  PageGeometry geometry;
  uint32_t orientation;  // Orientation as the stream carries it: any 32-bit value
  uint32_t bytes_per_line;
  uint32_t bits_per_color;
  uint32_t bits_per_pixel;
  uint32_t color_order;
  uint32_t color_space;
};

// 'RasterPageOf()' - The RasterPage of a CUPS raster page header. The header type comes from the
// front end (this file includes nothing of CUPS); it has the fields of cups_page_header2_t.
template <typename RasterHeader>
RasterPage RasterPageOf(const RasterHeader& header) {
  RasterPage page = {};
  page.geometry.columns = header.cupsWidth;
  page.geometry.rows = header.cupsHeight;
  page.geometry.resolution[0] = header.HWResolution[0];
  page.geometry.resolution[1] = header.HWResolution[1];
  page.geometry.size[0] = header.cupsPageSize[0];
  page.geometry.size[1] = header.cupsPageSize[1];
  for (int i = 0; i < 4; ++i) page.geometry.bbox[i] = header.cupsImagingBBox[i];
  // The field has an enum type, but a stream may hold any 32-bit value there, and such a value
  // must not be read as the enum.
  static_assert(sizeof(page.orientation) == sizeof(header.Orientation));
  memcpy(&page.orientation, &header.Orientation, sizeof(page.orientation));
  page.bytes_per_line = header.cupsBytesPerLine;
  page.bits_per_color = header.cupsBitsPerColor;
  page.bits_per_pixel = header.cupsBitsPerPixel;
  static_assert(sizeof(page.color_order) == sizeof(header.cupsColorOrder));
  memcpy(&page.color_order, &header.cupsColorOrder, sizeof(page.color_order));
  static_assert(sizeof(page.color_space) == sizeof(header.cupsColorSpace));
  memcpy(&page.color_space, &header.cupsColorSpace, sizeof(page.color_space));
  return page;
}

// 'PlaceRasterHeader()' - PlaceOnCard for the page of a CUPS raster page header.
template <typename RasterHeader>
CardPlacement PlaceRasterHeader(const RasterHeader& header) {
  return PlaceOnCard(RasterPageOf(header).geometry);
}

// How a row's pixels come: 3 bytes (red, green, blue) or 1 grey byte each.
enum class RowPixels {
  kRgb,
  kGrey,
};

// The colour spaces and colour order of a raster page header, as CUPS numbers them
// (cups_cspace_t, cups_order_t).
enum RasterColorSpace : uint32_t {
  kColorSpaceGrey = 0,  // CUPS_CSPACE_W
  kColorSpaceRgb = 1,   // CUPS_CSPACE_RGB
  kColorSpaceSGrey = 18,
  kColorSpaceSRgb = 19,
  kColorSpaceAdobeRgb = 20,
};
constexpr uint32_t kColorOrderChunky = 0;  // CUPS_ORDER_CHUNKED

// What the driver takes, as a refusal says it.
inline constexpr char kRasterFormatsTaken[] = "8-bit chunky RGB or 8-bit grey";

// The border check of a raster page: how its rows are taken, or what the page is when the
// driver cannot take it.
struct RasterFormatCheck {
  bool ok = false;
  RowPixels pixels = RowPixels::kRgb;
  std::string refused;  // "16-bit RGB, chunky", "0 pixels wide", ...: empty when ok
};

// Checks a page's header once, before anything is made from it: the driver takes 8-bit chunky
// RGB (RGB, sRGB or Adobe RGB, 3 bytes a pixel) as it is and 8-bit grey (W or sGray, 1 byte a
// pixel) widened to RGB, with rows of exactly the page's width, and refuses every other page
// (another bit depth, CMYK or any other colour space, banded or planar order, rows of another
// length, no width).
RasterFormatCheck CheckRasterFormat(const RasterPage& page);

// The refusal of page number page_number, as one sentence without a full stop: "Page 2 is 16-bit
// RGB, chunky; the driver takes 8-bit chunky RGB or 8-bit grey".
std::string DescribeRefusedPage(int page_number, const RasterFormatCheck& check);

// Puts row y of a raster of raster_columns pixels (y counted from the raster's top) into the
// page's colour bitmap, bottom row first, where placement puts it: a grey pixel becomes the
// three equal bytes of an RGB pixel. Rows and pixels that land outside the bitmap, whose size
// is the record's prop.width x prop.height, are cut. row holds raster_columns pixels.
void PutRasterRow(ZeltoConfig* config, const CardPlacement& placement, uint32_t raster_columns,
                  RowPixels pixels, int64_t y, const uint8_t* row);
