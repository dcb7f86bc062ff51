// card_placement.cpp - Where the rows of a page's raster lie on the card the printer takes.
#include "card_placement.h"

#include <algorithm>
#include <cmath>

#include "prn_format.h"
#include "zelto_config.h"

namespace {

constexpr double kPointsPerInch = 72.0;

// The RIPs give the card's size in points to a hundredth or so (the PPD says 155.53 x 243.85
// so that no RIP rounds a pixel away); anything within a pixel of the card is the card.
constexpr double kCardTolerance = 1.0;

// Far enough outside the card that every row or pixel placed there is cut, and still far from
// the ends of int32_t when a raster's size is added.
constexpr double kFarOutside = 1 << 24;

// 'ToPixels()' - Points at a resolution in dots per inch.
double ToPixels(double points, uint32_t resolution) {
  return points * resolution / kPointsPerInch;
}

// 'NearestPixel()' - Rounds a position in pixels half up, the same way for every edge, so that
// a picture moved by whole pixels keeps its size.
int32_t NearestPixel(double pixels) {
  if (std::isnan(pixels)) return 0;
  return static_cast<int32_t>(std::clamp(std::floor(pixels + 0.5), -kFarOutside, kFarOutside));
}

// 'IsCard()' - True when the page size is the card at the page's own resolution.
bool IsCard(const PageGeometry& page) {
  return std::fabs(ToPixels(page.size[0], page.resolution[0]) - kCardColumns) <= kCardTolerance &&
         std::fabs(ToPixels(page.size[1], page.resolution[1]) - kCardRows) <= kCardTolerance;
}

}  // namespace

// 'PlaceOnCard()' - Size the page bitmap and place the raster in it.
CardPlacement PlaceOnCard(const PageGeometry& page) {
  if (!IsCard(page)) {
    return {false, static_cast<int32_t>(page.columns), static_cast<int32_t>(page.rows), 0, 0};
  }
  CardPlacement placement = {true, kCardColumns, kCardRows, 0, 0};
  // Rows run from the top of the page, the box's edges from its bottom left corner. A raster
  // without a box (NaN fails both tests too) starts at the card's top left corner, as a raster
  // of the whole page does.
  const float* bbox = page.bbox;
  if (bbox[2] > bbox[0] && bbox[3] > bbox[1]) {
    placement.left = NearestPixel(ToPixels(bbox[0], page.resolution[0]));
    placement.top = NearestPixel(ToPixels(page.size[1] - bbox[3], page.resolution[1]));
  }
  return placement;
}

// 'PageFits()' - Check a page's size against the PRN header and, off the card, the bitmaps.
bool PageFits(uint32_t columns, uint32_t rows, const CardPlacement& placement) {
  if (columns > kMaxPageSide || rows > kMaxPageSide) return false;
  // A card's rows pass through one row buffer, however large the raster.
  return placement.on_card || PageBitmapsHold(columns, rows);
}

// 'PlaceRow()' - The part of a row that lands in the bitmap, cut at the bitmap's edges.
RowSpan PlaceRow(const CardPlacement& placement, uint32_t bytes_per_line, uint32_t raster_columns) {
  const int64_t slot_size = 3 * static_cast<int64_t>(placement.width);
  const int64_t row_bytes = std::min<int64_t>(bytes_per_line, 3 * int64_t{raster_columns});
  const int64_t offset = 3 * int64_t{placement.left};
  RowSpan span;
  span.skip = std::max<int64_t>(0, -offset);
  span.start = std::max<int64_t>(0, offset);
  span.count = std::min(row_bytes - span.skip, slot_size - span.start);
  return span;
}

// 'RowsCoverBitmap()' - Whether no byte of the bitmap is left for its fill value.
bool RowsCoverBitmap(const CardPlacement& placement, uint32_t bytes_per_line,
                     uint32_t raster_columns, uint32_t raster_rows) {
  const RowSpan span = PlaceRow(placement, bytes_per_line, raster_columns);
  return placement.top <= 0 && placement.top + int64_t{raster_rows} >= placement.height &&
         span.start == 0 && span.count >= 3 * int64_t{placement.width};
}
