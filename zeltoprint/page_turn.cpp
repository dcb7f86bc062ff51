// page_turn.cpp - A landscape page turned onto the portrait card.
#include "page_turn.h"

#include <algorithm>
#include <utility>

// 'ChoosePageTurn()' - Turn a page wider than tall, the reversed way when asked.
PageTurn ChoosePageTurn(uint32_t columns, uint32_t rows, bool on_card, int orientation_requested,
                        uint32_t header_orientation) {
  if (on_card || columns <= rows) return PageTurn::kNone;
  const bool reversed = orientation_requested == kOrientReverseLandscape ||
                        orientation_requested == kOrientReversePortrait ||
                        header_orientation == 2 || header_orientation == 3;
  return reversed ? PageTurn::kClockwise : PageTurn::kAnticlockwise;
}

// 'TurnedPage()' - Swap the page's sides; the turned page is laid out as it prints.
RasterPage TurnedPage(const RasterPage& page, PageTurn turn) {
  RasterPage turned = page;
  // The client has laid the page out; the only turn is this one.
  turned.orientation = 0;
  if (turn == PageTurn::kNone) return turned;
  PageGeometry& geometry = turned.geometry;
  std::swap(geometry.columns, geometry.rows);
  std::swap(geometry.resolution[0], geometry.resolution[1]);
  std::swap(geometry.size[0], geometry.size[1]);
  for (float& edge : geometry.bbox) edge = 0;
  turned.bytes_per_line = 3 * geometry.columns;
  return turned;
}

// 'PutTurnedRow()' - Scatter a raster row into a column of the turned bitmap.
//
// The bitmap holds its bottom row first. Turned anticlockwise, raster pixel (x, y) of a raster
// W pixels wide lands on card pixel (y, W - 1 - x), that is bitmap row x; turned clockwise, on
// card pixel (H - 1 - y, x), bitmap row W - 1 - x, where H is the raster's rows, the bitmap's
// width.
void PutTurnedRow(ZeltoConfig* config, PageTurn turn, uint32_t raster_columns, RowPixels pixels,
                  int64_t y, const uint8_t* row) {
  const int64_t width = config->prop.width;
  const int64_t height = config->prop.height;
  if (y < 0 || y >= width) return;
  const int64_t column = turn == PageTurn::kAnticlockwise ? y : width - 1 - y;
  const int64_t count = std::min<int64_t>(raster_columns, height);
  const int step = pixels == RowPixels::kRgb ? 3 : 1;
  uint8_t* bitmap = config->bmp.pColor.get();
  for (int64_t x = 0; x < count; ++x) {
    const int64_t bitmap_row = turn == PageTurn::kAnticlockwise ? x : height - 1 - x;
    uint8_t* to = bitmap + (bitmap_row * width + column) * 3;
    const uint8_t* from = row + x * step;
    to[0] = from[0];
    to[1] = from[step == 3 ? 1 : 0];
    to[2] = from[step == 3 ? 2 : 0];
  }
}
