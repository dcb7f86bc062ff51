// fuzz_raster.cpp - Fuzz entry for the raster filter: a raster job with its options and PPD
// defaults, all drawn from the input, through the whole rastertozelto page loop in-process.
//
// Input: a line of job options (argument 5), a line of PPD defaults ("Keyword=Choice ...", or
// "-" for no PPD), then the CUPS raster stream. Jobs of more than a few pages, or of pages far
// larger than needed to reach every branch, or with many copies, are passed over to keep the
// runs fast: those are covered by the bad-input and cancel tests. So is a job with a header,
// valid or not, whose rows libcups would take a buffer of more than 64 KB for: libcups takes it
// from the header's row length before it checks the header, and under the address sanitizer a
// buffer of a few GB costs close to a second to map and poison, though it is never touched.
#include <cups/raster.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// libcups fills a buffer of its own, of at least this size, for the small reads of a compressed
// stream; every other read asks for the bytes it needs.
constexpr size_t kLibcupsFill = 64 * 1024;

struct Stream {
  const std::string* bytes;
  size_t pos;
  // Hand a fill of libcups's buffer one byte, so that it never holds bytes it has not used and
  // pos is always where libcups stands in the stream.
  bool exact;
};

// 'ReadStream()' - Read the next bytes of the in-memory raster stream, as cupsRasterOpenIO asks.
ssize_t ReadStream(void* context, unsigned char* buffer, size_t length) {
  Stream* stream = static_cast<Stream*>(context);
  if (stream->exact && length >= kLibcupsFill) length = 1;
  size_t left = stream->bytes->size() - stream->pos;
  if (length > left) length = left;
  memcpy(buffer, stream->bytes->data() + stream->pos, length);
  stream->pos += length;
  return static_cast<ssize_t>(length);
}

// The kinds of stream whose reading makes libcups take a row buffer at each header.
enum class Packing { kNone, kCups, kCupsSwapped, kApple };

// 'StreamPacking()' - Whether libcups reads the stream as compressed rows, and in which header
// format, from its sync word.
Packing StreamPacking(const std::string& bytes) {
  uint32_t sync = 0;
  if (bytes.size() < sizeof(sync)) return Packing::kNone;
  memcpy(&sync, bytes.data(), sizeof(sync));
  if (sync == CUPS_RASTER_SYNCv2) return Packing::kCups;
  if (sync == CUPS_RASTER_REVSYNCv2) return Packing::kCupsSwapped;
  if (sync == CUPS_RASTER_SYNCapple || sync == CUPS_RASTER_REVSYNCapple) return Packing::kApple;
  return Packing::kNone;
}

// 'Word()' - The 32-bit word at pos, in the machine's byte order or swapped.
uint32_t Word(const std::string& bytes, size_t pos, bool swapped) {
  uint32_t word;
  memcpy(&word, bytes.data() + pos, sizeof(word));
  return swapped ? __builtin_bswap32(word) : word;
}

// 'RowBufferBytes()' - The size of the row buffer libcups takes when it reads the header at pos:
// the header's row length, read as libcups reads it, valid or not. 0 when it takes none: the
// stream is not compressed, or the header is cut short and libcups stops before.
uint32_t RowBufferBytes(const std::string& bytes, size_t pos, Packing packing) {
  constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  switch (packing) {
    case Packing::kNone:
      return 0;
    case Packing::kCups:
    case Packing::kCupsSwapped:
      if (bytes.size() - pos < sizeof(cups_page_header2_t)) return 0;
      return Word(bytes, pos + offsetof(cups_page_header2_t, cupsBytesPerLine),
                  packing == Packing::kCupsSwapped);
    case Packing::kApple: {
      // A page header of 32 bytes, big-endian: bits per pixel first, the width at byte 12.
      constexpr size_t kAppleHeader = 32;
      if (bytes.size() - pos < kAppleHeader) return 0;
      const uint32_t bits = static_cast<uint8_t>(bytes[pos]);
      return Word(bytes, pos + 12, kLittleEndian) * bits / 8;
    }
  }
  return 0;
}

// 'SmallJob()' - Whether every page of the stream is small enough for a quick run.
bool SmallJob(const std::string& raster_bytes) {
  const Packing packing = StreamPacking(raster_bytes);
  Stream stream{&raster_bytes, 0, packing != Packing::kNone};
  cups_raster_t* raster = cupsRasterOpenIO(ReadStream, &stream, CUPS_RASTER_READ);
  if (!raster) return true;
  bool small = true;
  cups_page_header2_t header;
  std::vector<uint8_t> row;
  for (int page = 0; small; ++page) {
    // The row buffer is taken before the header is checked, so the header is looked at first.
    const uint32_t row_buffer = RowBufferBytes(raster_bytes, stream.pos, packing);
    if (row_buffer > kLongestRow) {
      small = false;
      break;
    }
    if (!cupsRasterReadHeader2(raster, &header)) break;
    // A libcups that reads ahead of what it uses would make the look at the header miss.
    if (packing != Packing::kNone && header.cupsBytesPerLine != row_buffer) {
      fprintf(stderr, "fuzz_raster: lost track of where libcups reads the raster stream\n");
      abort();
    }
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
