// read_raster.cpp - Capture of one page's raster rows into the colour bitmap.
#include "read_raster.h"

#include <algorithm>
#include <cstring>

#include "buffer.h"

namespace {

// Bytes of raster rows read with one call: enough that a stream without compression takes few
// system calls, little enough that the first page maps in little memory for them.
constexpr uint32_t kReadBytes = 64 * 1024;

}  // namespace

// 'PageFitsBitmaps()' - Check a page header against the bitmaps and the PRN header.
bool PageFitsBitmaps(const cups_page_header2_t& header) {
  return PageFits(header.cupsWidth, header.cupsHeight, PlaceRaster(header));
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
  if (!PageBitmapsHold(config->prop.width, config->prop.height) || !config->bmp.pColor ||
      3 * int64_t{config->prop.width} * config->prop.height >
          static_cast<int64_t>(config->bmp.bitmap_bytes))
    return 0;
  // The rows go where the header places them, cut at the bitmap the record holds.
  CardPlacement placement = PlaceRaster(header);
  placement.width = config->prop.width;
  placement.height = config->prop.height;
  const int64_t slot_size = 3 * static_cast<int64_t>(config->prop.width);
  const int64_t slots = config->prop.height;
  const RowSpan span = PlaceRow(placement, bytes_per_line, header.cupsWidth);

  // The rows are read many at a time: a stream without compression is otherwise read with one
  // system call a row.
  const uint32_t rows_per_read =
      std::clamp<uint32_t>(kReadBytes / bytes_per_line, 1, std::max(header.cupsHeight, 1u));
  // At least the size of a kept buffer, so that every page reads into the same one: a buffer
  // the heap takes back comes back elsewhere as the threads' allocations move about.
  ByteBuffer rows = AllocBuffer(
      std::max(static_cast<size_t>(rows_per_read) * bytes_per_line, kKeptBufferSmallest));
  if (!rows) return 0;
  uint8_t* bitmap = config->bmp.pColor.get();
  for (uint32_t i = 0; i < header.cupsHeight; i += rows_per_read) {
    const uint32_t n = std::min(rows_per_read, header.cupsHeight - i);
    if (cupsRasterReadPixels(raster, rows.get(), n * bytes_per_line) != n * bytes_per_line)
      return 0;
    for (uint32_t j = 0; j < n; ++j) {
      const int64_t slot = placement.top + int64_t{i} + j;
      if (slot < 0 || slot >= slots || span.count <= 0) continue;
      memcpy(bitmap + (slots - 1 - slot) * slot_size + span.start,
             rows.get() + static_cast<size_t>(j) * bytes_per_line + span.skip,
             static_cast<size_t>(span.count));
    }
  }
  return 1;
}
