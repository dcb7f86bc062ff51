// read_raster.cpp - Capture of one page's raster rows into the colour bitmap.
#include "read_raster.h"

#include <algorithm>

#include "buffer.h"
#include "raster_page.h"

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
// Each row goes to its place in the bitmap, grey widened to RGB; bytes no row covers stay white,
// and rows and pixels that land outside the bitmap are cut. A page the border check refuses is
// not read.
int ReadRasterPage(ZeltoConfig* config, const cups_page_header2_t& header, cups_raster_t* raster) {
  const uint32_t bytes_per_line = header.cupsBytesPerLine;
  const RasterFormatCheck format = CheckRasterFormat(RasterPageOf(header));
  if (bytes_per_line == 0 || !format.ok) return 0;
  if (config->prop.height == 0) return 1;

  // The geometry comes from the same untrusted header: never let it reach past the bitmap.
  if (!PageBitmapsHold(config->prop.width, config->prop.height) || !config->bmp.pColor ||
      3 * int64_t{config->prop.width} * config->prop.height >
          static_cast<int64_t>(config->bmp.bitmap_bytes))
    return 0;
  const CardPlacement placement = PlaceRaster(header);

  // The rows are read many at a time: a stream without compression is otherwise read with one
  // system call a row.
  const uint32_t rows_per_read =
      std::clamp<uint32_t>(kReadBytes / bytes_per_line, 1, std::max(header.cupsHeight, 1u));
  // At least the size of a kept buffer, so that every page reads into the same one: a buffer
  // the heap takes back comes back elsewhere as the threads' allocations move about.
  ByteBuffer rows = AllocBuffer(
      std::max(static_cast<size_t>(rows_per_read) * bytes_per_line, kKeptBufferSmallest));
  if (!rows) return 0;
  for (uint32_t i = 0; i < header.cupsHeight; i += rows_per_read) {
    const uint32_t n = std::min(rows_per_read, header.cupsHeight - i);
    if (cupsRasterReadPixels(raster, rows.get(), n * bytes_per_line) != n * bytes_per_line)
      return 0;
    for (uint32_t j = 0; j < n; ++j) {
      PutRasterRow(config, placement, header.cupsWidth, format.pixels, int64_t{i} + j,
                   rows.get() + static_cast<size_t>(j) * bytes_per_line);
    }
  }
  return 1;
}
