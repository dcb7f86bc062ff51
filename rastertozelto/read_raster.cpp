// read_raster.cpp - Capture of one page's raster rows into the colour bitmap.
#include "read_raster.h"

#include <cstring>

#include "buffer.h"

// 'PageFitsBitmaps()' - Check a page header against the bitmaps and the PRN header.
bool PageFitsBitmaps(const cups_page_header2_t& header) {
  if (header.cupsWidth > kMaxPageSide || header.cupsHeight > kMaxPageSide) return false;
  return PageBitmapsHold(header.cupsWidth, header.cupsHeight);
}

// 'ReadRasterPage()' - Read the page's rows into bmp.pColor, the top row into the last slot.
//
// Each raster row is read whole, whatever its length; a row slot holds 3 x width bytes, so a
// longer row keeps only its first 3 x width bytes and a shorter one leaves the slot's tail
// white. The pixel bytes are taken as they come: the PPD asks for 24-bit chunky RGB.
int ReadRasterPage(ZeltoConfig* config, const cups_page_header2_t& header, cups_raster_t* raster) {
  const uint32_t bytes_per_line = header.cupsBytesPerLine;
  if (bytes_per_line == 0) return 0;
  if (config->prop.height == 0) return 1;

  // The geometry comes from the same untrusted header: never let it reach past the bitmap.
  if (!PageBitmapsHold(config->prop.width, config->prop.height) || !config->bmp.pColor) return 0;
  const size_t slot_size = 3 * static_cast<size_t>(config->prop.width);
  const size_t rows = static_cast<size_t>(config->prop.height);

  ByteBuffer long_row;
  if (bytes_per_line > slot_size) {
    long_row = AllocBuffer(bytes_per_line);
    if (!long_row) return 0;
  }
  uint8_t* bitmap = config->bmp.pColor.get();
  for (size_t i = 0; i < rows; ++i) {
    uint8_t* slot = bitmap + (rows - 1 - i) * slot_size;
    uint8_t* target = long_row ? long_row.get() : slot;
    if (cupsRasterReadPixels(raster, target, bytes_per_line) != bytes_per_line) return 0;
    if (long_row) memcpy(slot, long_row.get(), slot_size);
  }
  return 1;
}
