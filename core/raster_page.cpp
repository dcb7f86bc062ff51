// raster_page.cpp - A raster page's rows put into the page's colour bitmap.
#include "raster_page.h"

#include <cstring>
#include <string>

namespace {

// 'ColorSpaceName()' - A colour space as a refusal names it.
std::string ColorSpaceName(uint32_t space) {
  static const char* const kNames[] = {"grey",  "RGB",  "RGBA",     "black (K)", "CMY",     "YMC",
                                       "CMYK",  "YMCK", "KCMY",     "KCMYcm",    "GMCK",    "GMCS",
                                       "white", "gold", "silver",   "CIE XYZ",   "CIE Lab", "RGBW",
                                       "sGray", "sRGB", "Adobe RGB"};
  if (space < sizeof(kNames) / sizeof(kNames[0])) return kNames[space];
  if (space >= 32 && space <= 46) return "ICC " + std::to_string(space - 31) + "-colour";
  if (space >= 48 && space <= 62) return std::to_string(space - 47) + "-colour device";
  return "colour space " + std::to_string(space);
}

// 'ColorOrderName()' - A colour order as a refusal names it.
std::string ColorOrderName(uint32_t order) {
  switch (order) {
    case 0:
      return "chunky";
    case 1:
      return "banded";
    case 2:
      return "planar";
    default:
      return "colour order " + std::to_string(order);
  }
}

}  // namespace

// 'CheckRasterFormat()' - Take a page as 8-bit RGB or grey, or say what it is.
RasterFormatCheck CheckRasterFormat(const RasterPage& page) {
  RasterFormatCheck check;
  const uint32_t space = page.color_space;
  const bool rgb =
      space == kColorSpaceRgb || space == kColorSpaceSRgb || space == kColorSpaceAdobeRgb;
  const bool grey = space == kColorSpaceGrey || space == kColorSpaceSGrey;
  const uint32_t pixel_bits = grey ? 8 : 24;
  const uint64_t row_bytes = uint64_t{page.geometry.columns} * pixel_bits / 8;
  if (page.geometry.columns == 0) {
    check.refused = "0 pixels wide";
    return check;
  }
  if ((rgb || grey) && page.bits_per_color == 8 && page.bits_per_pixel == pixel_bits &&
      page.color_order == kColorOrderChunky && page.bytes_per_line == row_bytes) {
    check.ok = true;
    check.pixels = grey ? RowPixels::kGrey : RowPixels::kRgb;
    return check;
  }
  check.refused = std::to_string(page.bits_per_color) + "-bit " + ColorSpaceName(space) + ", " +
                  ColorOrderName(page.color_order);
  // Of a page that only its pixel or row size keeps out, that size is what it is.
  const bool near =
      (rgb || grey) && page.bits_per_color == 8 && page.color_order == kColorOrderChunky;
  if (near && page.bits_per_pixel != pixel_bits)
    check.refused += ", " + std::to_string(page.bits_per_pixel) + " bits a pixel";
  else if (near)
    check.refused += ", rows of " + std::to_string(page.bytes_per_line) + " bytes for " +
                     std::to_string(page.geometry.columns) + " pixels";
  return check;
}

// 'DescribeRefusedPage()' - What the page is and what the driver takes.
std::string DescribeRefusedPage(int page_number, const RasterFormatCheck& check) {
  return "Page " + std::to_string(page_number) + " is " + check.refused + "; the driver takes " +
         kRasterFormatsTaken;
}

// 'PutRasterRow()' - Put one raster row into its slot of the colour bitmap, cut at its edges.
void PutRasterRow(ZeltoConfig* config, const CardPlacement& placement, uint32_t raster_columns,
                  RowPixels pixels, int64_t y, const uint8_t* row) {
  const int64_t slots = config->prop.height;
  const int64_t slot = placement.top + y;
  CardPlacement in_bitmap = placement;
  in_bitmap.width = config->prop.width;
  in_bitmap.height = config->prop.height;
  // The span in bytes of RGB pixels: every part of it is whole pixels.
  const RowSpan span = PlaceRow(in_bitmap, 3 * raster_columns, raster_columns);
  if (slot < 0 || slot >= slots || span.count <= 0) return;
  uint8_t* to =
      config->bmp.pColor.get() + (slots - 1 - slot) * 3 * int64_t{in_bitmap.width} + span.start;
  if (pixels == RowPixels::kRgb) {
    memcpy(to, row + span.skip, static_cast<size_t>(span.count));
    return;
  }
  const uint8_t* grey = row + span.skip / 3;
  for (int64_t x = 0; x < span.count / 3; ++x) to[3 * x] = to[3 * x + 1] = to[3 * x + 2] = grey[x];
}
