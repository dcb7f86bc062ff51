// fuzz_raster.cpp - Fuzz entry for the raster filter: a raster job with its options and PPD
// defaults, all drawn from the input, through the whole rastertozelto page loop in-process.
//
// Input: a line of job options (argument 5), a line of PPD defaults ("Keyword=Choice ...", or
// "-" for no PPD), then the CUPS raster stream. Jobs of more than a few pages, or of pages far
// larger than needed to reach every branch, or with many copies, are passed over to keep the
// runs fast: those are covered by the bad-input and cancel tests.
#include <cups/raster.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "raster_filter.h"

namespace {

constexpr int kMostPages = 4;
constexpr uint64_t kMostPixels = 160 * 120;
constexpr uint32_t kLongestRow = 1 << 16;
// A header may ask for any number of copies and the filter writes them all (until cupsd
// cancels the job); more than a few only make a run slow.
constexpr int32_t kMostCopies = 3;

struct Stream {
  const std::string* bytes;
  size_t pos;
};

// 'ReadStream()' - Read the next bytes of the in-memory raster stream, as cupsRasterOpenIO asks.
ssize_t ReadStream(void* context, unsigned char* buffer, size_t length) {
  Stream* stream = static_cast<Stream*>(context);
  size_t left = stream->bytes->size() - stream->pos;
  if (length > left) length = left;
  memcpy(buffer, stream->bytes->data() + stream->pos, length);
  stream->pos += length;
  return static_cast<ssize_t>(length);
}

// 'SmallJob()' - Whether every page of the stream is small enough for a quick run.
bool SmallJob(const std::string& raster_bytes) {
  Stream stream{&raster_bytes, 0};
  cups_raster_t* raster = cupsRasterOpenIO(ReadStream, &stream, CUPS_RASTER_READ);
  if (!raster) return true;
  bool small = true;
  cups_page_header2_t header;
  std::vector<uint8_t> row;
  for (int page = 0; small && cupsRasterReadHeader2(raster, &header); ++page) {
    if (page == kMostPages || header.cupsBytesPerLine > kLongestRow ||
        static_cast<int32_t>(header.NumCopies) > kMostCopies ||
        uint64_t{header.cupsWidth} * header.cupsHeight > kMostPixels) {
      small = false;
      break;
    }
    row.resize(header.cupsBytesPerLine);
    for (uint32_t y = 0; y < header.cupsHeight; ++y) {
      if (cupsRasterReadPixels(raster, row.data(), header.cupsBytesPerLine) == 0) break;
    }
  }
  cupsRasterClose(raster);
  return small;
}

}  // namespace

// 'LLVMFuzzerInitialize()' - Discard the printer data the filter writes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::DiscardStandardOutput();
  return 0;
}

// 'LLVMFuzzerTestOneInput()' - Run the raster filter on one small job: status 0 or 1 only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  std::string options = input.Line();
  std::string defaults = input.Line();
  std::string raster = input.Rest();
  if (!SmallJob(raster)) return -1;
  int status = fuzz::RunFilter(RunRasterFilter, options, defaults, raster);
  if (status != -1 && status != 0 && status != 1) abort();
  return 0;
}
