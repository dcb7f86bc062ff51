// plane_encoder.cpp - Row records, bit-plane packing and the run coder of the PRN planes.
#include "plane_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "buffer.h"
#include "little_endian.h"

namespace {

// Room kept past the encoded end of a destination, for a run coder that writes a growing repeat
// run out in full before folding it back (up to 126 bytes). This coder needs at most 2.
constexpr size_t kRunCoderSlack = 126;
constexpr size_t kMaxRun = 127;

// For one level v, which bit planes it sets: byte k of low is 1 for bit plane k (0 to 7), byte
// k - 8 of high for bit plane k (8 to 11). Shifting these left by the pixel's bit position and
// OR-ing eight pixels gives the packed byte of every bit plane at once.
struct BitSpread {
  uint64_t low;
  uint32_t high;
};

constexpr bool SetsBitPlane(int v, int k) {
  // Planes 0 to 6 are a thermometer code of the top three bits, 7 to 11 the low five bits.
  if (k < 7) return (v >> 5) >= 7 - k;
  return (v & (0x10 >> (k - 7))) != 0;
}

constexpr std::array<BitSpread, 256> MakeSpreadTable() {
  std::array<BitSpread, 256> table{};
  for (int v = 0; v < 256; ++v) {
    for (int k = 0; k < 8; ++k) {
      if (SetsBitPlane(v, k)) table[v].low |= uint64_t{1} << (8 * k);
    }
    for (int k = 8; k < kBitPlaneCount; ++k) {
      if (SetsBitPlane(v, k)) table[v].high |= uint32_t{1} << (8 * (k - 8));
    }
  }
  return table;
}

constexpr std::array<BitSpread, 256> kSpread = MakeSpreadTable();

size_t BitPlaneBytes(int32_t width) {
  return width > 0 ? (static_cast<size_t>(width) + 7) / 8 : 0;
}


// Stores the 12 packed bytes of one group of 8 pixels at column byte g of every bit plane.
inline void StoreGroup(uint8_t* bits, size_t n, size_t g, uint64_t low, uint32_t high) {
  for (int k = 0; k < 8; ++k) bits[k * n + g] = static_cast<uint8_t>(low >> (8 * k));
  for (int k = 0; k < 4; ++k) bits[(8 + k) * n + g] = static_cast<uint8_t>(high >> (8 * k));
}

// Row sum and bit-plane counts.
struct RowTotals {
  uint32_t sum = 0;
  uint32_t counts[kBitPlaneCount] = {};
};

// The counts are gathered a byte per bit plane in two words (the spread of each pixel adds 1
// to the byte of every plane it sets) and moved out before a byte can overflow.
inline void MoveCounts(uint64_t* low, uint32_t* high, RowTotals* totals) {
  for (int k = 0; k < 8; ++k) totals->counts[k] += (*low >> (8 * k)) & 0xFF;
  for (int k = 0; k < 4; ++k) totals->counts[8 + k] += (*high >> (8 * k)) & 0xFF;
  *low = 0;
  *high = 0;
}

// Packs a group of count (1 to 8) pixels, pixel j to bit 0x80 >> j, into column byte g of
// every bit plane; adds the pixels to the sum and the pending counts.
inline void PackGroup(uint8_t* bits, size_t n, size_t g, const uint8_t* p, size_t count,
                      uint32_t* sum, uint64_t* count_low, uint32_t* count_high) {
  uint64_t low = 0;
  uint32_t high = 0;
  uint64_t add_low = 0;
  uint32_t add_high = 0;
  uint32_t add_sum = 0;
  for (size_t j = 0; j < count; ++j) {
    const BitSpread spread = kSpread[p[j]];
    low |= spread.low << (7 - j);
    high |= spread.high << (7 - j);
    add_low += spread.low;
    add_high += spread.high;
    add_sum += p[j];
  }
  StoreGroup(bits, n, g, low, high);
  *sum += add_sum;
  *count_low += add_low;
  *count_high += add_high;
}

// Splits a row into its 12 bit planes of n bytes each (bits past the row's end are 0).
void PackRow(uint8_t* bits, const uint8_t* row, size_t width, size_t n, RowTotals* totals) {
  // 31 groups of 8 pixels keep every pending count byte below 256.
  constexpr size_t kGroupsPerMove = 31;
  const size_t full = width / 8;
  uint32_t sum = 0;
  uint64_t count_low = 0;
  uint32_t count_high = 0;
  for (size_t g = 0; g < full; ++g) {
    uint64_t eight;
    std::memcpy(&eight, row + 8 * g, sizeof eight);
    if (eight == 0) {
      // Blank stretches are common (resin black and overlay planes): nothing to count.
      StoreGroup(bits, n, g, 0, 0);
    } else {
      PackGroup(bits, n, g, row + 8 * g, 8, &sum, &count_low, &count_high);
    }
    if (g % kGroupsPerMove == kGroupsPerMove - 1) MoveCounts(&count_low, &count_high, totals);
  }
  if (full < n) {
    PackGroup(bits, n, full, row + 8 * full, width - 8 * full, &sum, &count_low, &count_high);
  }
  MoveCounts(&count_low, &count_high, totals);
  totals->sum = sum;
}

// Length of the stretch of bytes equal to b at in, at most limit bytes.
size_t EqualBytes(const uint8_t* in, size_t limit, uint8_t b) {
  const uint64_t pattern = 0x0101010101010101ull * b;
  size_t k = 0;
  for (; k + 8 <= limit; k += 8) {
    uint64_t word;
    std::memcpy(&word, in + k, sizeof word);
    if (word != pattern) break;
  }
  while (k < limit && in[k] == b) ++k;
  return k;
}

// Run-codes one row's bit-plane sequence into out and returns the bytes written. The coder
// decides byte by byte: a literal run remembers how many of its last bytes are equal, and a
// fourth equal byte turns those into a repeat run. The open run's control byte sits at
// out[pos]; a literal's bytes follow it as they come.
size_t RunCodeRow(uint8_t* out, const uint8_t* in, size_t len) {
  if (len == 0) return 0;
  size_t pos = 0;
  bool repeat = false;
  size_t h = 1;  // literal: bytes held
  size_t t = 1;  // literal: equal bytes at its end
  size_t m = 0;  // repeat: count
  uint8_t last = in[0];
  out[1] = last;

  for (size_t i = 1; i < len; ++i) {
    const uint8_t x = in[i];
    if (repeat) {
      if (x == last && m < kMaxRun) {
        // A growing repeat run takes every further equal byte up to its limit.
        const size_t more = 1 + EqualBytes(in + i + 1, std::min(len - i - 1, kMaxRun - m - 1), x);
        m += more;
        i += more - 1;
        continue;
      }
      out[pos] = static_cast<uint8_t>(m);
      out[pos + 1] = last;
      pos += 2;
      repeat = false;
      h = 1;
      t = 1;
      last = x;
      out[pos + 1] = x;
    } else if (x == last && t == 3) {
      // The three equal bytes at the end and this one become a repeat run of four.
      if (h > 3) {
        out[pos] = static_cast<uint8_t>(0x80 + h - 3);
        pos += 1 + h - 3;
      }
      repeat = true;
      m = 4;
    } else if (h == kMaxRun) {
      out[pos] = static_cast<uint8_t>(0x80 + kMaxRun);
      pos += 1 + kMaxRun;
      h = 1;
      t = 1;
      last = x;
      out[pos + 1] = x;
    } else {
      out[pos + 1 + h] = x;
      ++h;
      t = (x == last) ? t + 1 : 1;
      last = x;
    }
  }

  if (repeat) {
    out[pos] = static_cast<uint8_t>(m);
    out[pos + 1] = last;
    return pos + 2;
  }
  if (h >= 2 && t == h) {
    // Two or three equal bytes at the row's end go as a short repeat run.
    out[pos] = static_cast<uint8_t>(h);
    out[pos + 1] = last;
    return pos + 2;
  }
  out[pos] = static_cast<uint8_t>(0x80 + h);
  return pos + 1 + h;
}

// Encodes one row (row record and runs) into dst; bits is the 12n-byte row buffer.
size_t EncodeRow(uint8_t* dst, const uint8_t* row, size_t width, size_t n, uint8_t* bits) {
  RowTotals totals;
  PackRow(bits, row, width, n, &totals);
  PutLe32(dst, totals.sum);
  for (int k = 0; k < kBitPlaneCount; ++k) PutLe16(dst + 4 + 2 * k, totals.counts[k]);
  return kRowRecordSize + RunCodeRow(dst + kRowRecordSize, bits, kBitPlaneCount * n);
}

int32_t EncodeRows(uint8_t* dst, const uint8_t* plane, size_t width, int32_t first, int32_t last,
                   uint8_t* bits) {
  const size_t n = (width + 7) / 8;
  size_t written = 0;
  for (int32_t r = first; r <= last; ++r) {
    written += EncodeRow(dst + written, plane + static_cast<size_t>(r) * width, width, n, bits);
  }
  return static_cast<int32_t>(written);
}

// Levels 0 to 7 only touch the lowest bit planes and do not count as content.
bool RowHasContent(const uint8_t* row, size_t width) {
  uint8_t any = 0;
  for (size_t i = 0; i < width; ++i) any |= row[i];
  return (any & 0xF8) != 0;
}

// Places the half-panel window of 450 rows around the content rows first..last.
void PlaceHalfPanel(int32_t first, int32_t last, int32_t quality_mode, int32_t height, int32_t* a,
                    int32_t* b) {
  const int32_t span = kHalfPanelRows - 1;
  if (last - first >= kHalfPanelRows) {
    // More than a half panel of content: the first 450 rows of it are sent.
    *a = first;
    *b = first + span;
  } else if (quality_mode == 1) {
    *a = first;
    *b = last;
  } else if (last <= span) {
    *a = 0;
    *b = span;
  } else {
    // Centre the content in the window; an odd spare row goes below it.
    const int32_t slack = (span - (last - first)) / 2;
    if (first - slack + span < height) {
      *a = first - slack;
      *b = *a + span;
    } else {
      *a = height - kHalfPanelRows;
      *b = height - 1;
    }
  }
  // A plane shorter than a half panel is sent whole, never past its last row.
  if (*a < 0) *a = 0;
  if (*b > height - 1) *b = height - 1;
}

}  // namespace

size_t MaxEncodedRowSize(int32_t width) {
  const size_t sequence = kBitPlaneCount * BitPlaneBytes(width);
  return kRowRecordSize + sequence + (sequence + kMaxRun - 1) / kMaxRun;
}

size_t EncodeBufferSize(int32_t width, int32_t rows) {
  const size_t row_count = rows > 0 ? static_cast<size_t>(rows) : 0;
  return row_count * MaxEncodedRowSize(width) + kRunCoderSlack;
}

int32_t EncodePlane(uint8_t* dst, const uint8_t* plane, int32_t width, int32_t height) {
  const size_t n = BitPlaneBytes(width);
  ByteBuffer bits = AllocBuffer(kBitPlaneCount * n);
  if (!bits) return -1;
  if (height <= 0) return 0;
  return EncodeRows(dst, plane, width > 0 ? width : 0, 0, height - 1, bits.get());
}

int32_t EncodePlaneWindow(uint16_t* first_row, int half_panel, int32_t quality_mode, uint8_t* dst,
                          const uint8_t* plane, int32_t width, int32_t height) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  int32_t first = 0;
  while (first < height && !RowHasContent(plane + static_cast<size_t>(first) * w, w)) ++first;
  if (first >= height) {
    *first_row = 0;
    return 0;
  }
  int32_t last = height - 1;
  while (last > first && !RowHasContent(plane + static_cast<size_t>(last) * w, w)) --last;

  int32_t a = first;
  int32_t b = last;
  if (half_panel == 1) PlaceHalfPanel(first, last, quality_mode, height, &a, &b);
  *first_row = static_cast<uint16_t>(a);

  ByteBuffer bits = AllocBuffer(kBitPlaneCount * BitPlaneBytes(width));
  if (!bits) return -1;
  return EncodeRows(dst, plane, w, a, b, bits.get());
}
