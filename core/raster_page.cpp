// raster_page.cpp - A raster page's rows put into the page's colour bitmap.
#include "raster_page.h"

#include <cstring>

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
