// read_raster.cpp - Capture of one page's raster rows into the colour bitmap.
#include "read_raster.h"

#include <algorithm>
#include <cstring>

#include "buffer.h"

// 'PlaceRaster()' - Place the page of a raster header, from its exact page size in points.
CardPlacement PlaceRaster(const cups_page_header2_t& header) {
  PageGeometry page = {};
  page.columns = header.cupsWidth;
  page.rows = header.cupsHeight;
  page.resolution[0] = header.HWResolution[0];
  page.resolution[1] = header.HWResolution[1];
  page.size[0] = header.cupsPageSize[0];
  page.size[1] = header.cupsPageSize[1];
  std::copy(header.cupsImagingBBox, header.cupsImagingBBox + 4, page.bbox);
  return PlaceOnCard(page);
}

// 'PageFitsBitmaps()' - Check a page header against the bitmaps and the PRN header.
bool PageFitsBitmaps(const cups_page_header2_t& header) {
  if (header.cupsWidth > kMaxPageSide || header.cupsHeight > kMaxPageSide) return false;
  // A card's rows pass through one row buffer, however large the raster.
  return PlaceRaster(header).on_card || PageBitmapsHold(header.cupsWidth, header.cupsHeight);
}

// 'ReadRasterPage()' - Read the page's rows into bmp.pColor, the top row into the last slot.
//
// Each raster row is read whole, whatever its length, and its first 3 x cupsWidth bytes (or all
// of a shorter row) go to the row's place in the bitmap; bytes no row covers stay white, and
// rows and pixels that land outside the bitmap are cut. The pixel bytes are taken as they come:
// the PPD asks for 24-bit chunky RGB.
int ReadRasterPage(ZeltoConfig* config, const cups_page_header2_t& header, cups_raster_t* raster) {
  const uint32_t bytes_per_line = header.cupsBytesPerLine;
  if (bytes_per_line == 0) return 0;
  if (config->prop.height == 0) return 1;

  // The geometry comes from the same untrusted header: never let it reach past the bitmap.
  if (!PageBitmapsHold(config->prop.width, config->prop.height) || !config->bmp.pColor) return 0;
  const CardPlacement placement = PlaceRaster(header);
  const int64_t slot_size = 3 * static_cast<int64_t>(config->prop.width);
  const int64_t slots = config->prop.height;
  const RowSpan span = PlaceRow(placement, bytes_per_line, header.cupsWidth);

  ByteBuffer row = AllocBuffer(bytes_per_line);
  if (!row) return 0;
  uint8_t* bitmap = config->bmp.pColor.get();
  for (uint32_t i = 0; i < header.cupsHeight; ++i) {
    if (cupsRasterReadPixels(raster, row.get(), bytes_per_line) != bytes_per_line) return 0;
    const int64_t slot = placement.top + int64_t{i};
    if (slot < 0 || slot >= slots || span.count <= 0) continue;
    memcpy(bitmap + (slots - 1 - slot) * slot_size + span.start, row.get() + span.skip,
           static_cast<size_t>(span.count));
  }
  return 1;
}
