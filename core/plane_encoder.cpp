// plane_encoder.cpp - Row records, bit-plane packing and the run coder of the PRN planes.
#include "plane_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bit_planes.h"
#include "buffer.h"
#include "little_endian.h"

namespace {

// Room kept past the encoded end of a destination, for a run coder that writes a growing repeat
// run out in full before folding it back (up to 126 bytes). This coder copies literal bytes 16
// at a time and so writes up to 15 bytes past its end.
constexpr size_t kRunCoderSlack = 126;
constexpr size_t kMaxRun = 127;
// The row buffer holds the row's sequence with room to read a byte before it and 63 after it
// in whole words, then the sequence's bit masks.
constexpr size_t kSequenceLead = 16;
constexpr size_t kSequenceSlack = 64;

// 'BitPlaneBytes()' - Bytes of one bit plane of a row of width pixels.
size_t BitPlaneBytes(int32_t width) {
  return width > 0 ? (static_cast<size_t>(width) + 7) / 8 : 0;
}

// Row sum and bit-plane counts.
struct RowTotals {
  uint32_t sum = 0;
  uint32_t counts[kBitPlaneCount] = {};
};

// 'PackRow()' - Splits a row into its 12 bit planes of n bytes each (bits past the row's end are 0)
// and takes the row's sum and counts.
void PackRow(uint8_t* bits, const uint8_t* row, size_t width, size_t n, RowTotals* totals) {
  static_assert(kBitPlanesOfRow == kBitPlaneCount);
  PackBitPlanes(bits, row, width, n, totals->counts, &totals->sum);
}

// Bit masks of a row's sequence, 64 positions a word: equal has bit i set when byte i equals
// byte i - 1, four when bytes i - 3 to i are all equal.
struct EqualMasks {
  uint64_t* equal;
  uint64_t* four;
};

// 'FillEqualMasks()' - Fills the masks for the len bytes at in; in[-1] and 63 bytes past len may be
// read.
void FillEqualMasks(const uint8_t* in, size_t len, EqualMasks* masks) {
  const size_t words = (len + 63) / 64;
  MarkEqualBytes(in, len, reinterpret_cast<uint8_t*>(masks->equal));
  uint64_t before = 0;
  for (size_t w = 0; w < words; ++w) {
    uint64_t equal = masks->equal[w];  // byte i / 8 of the marks holds bit i
    if constexpr (std::endian::native == std::endian::big) equal = __builtin_bswap64(equal);
    if (w == 0) equal &= ~uint64_t{1};  // the first byte follows nothing
    if (w == words - 1 && len % 64 != 0) equal &= (uint64_t{1} << (len % 64)) - 1;
    masks->equal[w] = equal;
    masks->four[w] = equal & ((equal << 1) | (before >> 63)) & ((equal << 2) | (before >> 62));
    before = equal;
  }
}

// 'FindBit()' - The first position in [from, to] whose bit is set (or clear, with kClear); to + 1
// if none.
template <bool kClear>
inline size_t FindBit(const uint64_t* mask, size_t from, size_t to) {
  size_t w = from / 64;
  uint64_t bits = (kClear ? ~mask[w] : mask[w]) & (~uint64_t{0} << (from % 64));
  while (bits == 0) {
    if (++w > to / 64) return to + 1;
    bits = kClear ? ~mask[w] : mask[w];
  }
  return std::min(to + 1, 64 * w + static_cast<size_t>(__builtin_ctzll(bits)));
}

// 'CopyLiteral()' - Copies count bytes 16 at a time: up to 15 bytes past both ends are read and
// written (the destination's slack and the sequence's room allow it).
inline void CopyLiteral(uint8_t* out, const uint8_t* in, size_t count) {
  for (size_t j = 0; j < count; j += 16) std::memcpy(out + j, in + j, 16);
}

// 'RunCodeRow()' - Run-codes one row's bit-plane sequence into out and returns the bytes written.
//
// The printer's coder goes byte by byte: a literal run grows until four equal bytes close it
// (its last three and the fourth become a repeat run) or it holds 127 bytes, and a repeat run
// grows while the byte repeats, up to 127. So from where a literal run opens, the next event is
// the first four equal bytes that lie wholly inside the run's first 128 bytes, and a repeat run
// lasts as long as the bytes equal the one before; the coder reads both from bit masks.
size_t RunCodeRow(uint8_t* out, const uint8_t* in, size_t len, EqualMasks* masks) {
  FillEqualMasks(in, len, masks);
  size_t o = 0;
  size_t s = 0;  // where the open literal run starts
  while (s < len) {
    const size_t last = std::min(s + kMaxRun, len - 1);
    const size_t four = s + 3 <= last ? FindBit<false>(masks->four, s + 3, last) : last + 1;
    if (four <= last) {
      const size_t literal = four - 3 - s;
      if (literal > 0) {
        out[o] = static_cast<uint8_t>(0x80 + literal);
        CopyLiteral(out + o + 1, in + s, literal);
        o += 1 + literal;
      }
      // The repeat run takes the following bytes while they repeat, up to 127 in all.
      const size_t end = std::min(len - 1, four + kMaxRun - 4);
      const size_t m = 4 + (FindBit<true>(masks->equal, four + 1, end) - four - 1);
      out[o] = static_cast<uint8_t>(m);
      out[o + 1] = in[four];
      o += 2;
      s = four - 3 + m;
    } else if (s + kMaxRun < len) {
      out[o] = static_cast<uint8_t>(0x80 + kMaxRun);
      CopyLiteral(out + o + 1, in + s, kMaxRun);
      o += 1 + kMaxRun;
      s += kMaxRun;
    } else {
      // The row ends in this run; two or three equal bytes go as a short repeat run.
      const size_t h = len - s;
      const bool equal = h >= 2 && in[s + 1] == in[s] && (h == 2 || in[s + 2] == in[s]);
      if (h <= 3 && equal) {
        out[o] = static_cast<uint8_t>(h);
        out[o + 1] = in[s];
        o += 2;
      } else {
        out[o] = static_cast<uint8_t>(0x80 + h);
        CopyLiteral(out + o + 1, in + s, h);
        o += 1 + h;
      }
      s = len;
    }
  }
  return o;
}

// 'EncodeRow()' - Encodes one row (row record and runs) into dst; bits is the row buffer.
size_t EncodeRow(uint8_t* dst, const uint8_t* row, size_t width, size_t n, uint8_t* bits,
                 EqualMasks* masks) {
  RowTotals totals;
  PackRow(bits, row, width, n, &totals);
  PutLe32(dst, totals.sum);
  for (int k = 0; k < kBitPlaneCount; ++k)
    PutLe16(dst + 4 + 2 * k, static_cast<uint16_t>(totals.counts[k]));
  return kRowRecordSize + RunCodeRow(dst + kRowRecordSize, bits, kBitPlaneCount * n, masks);
}

// 'RowHasContent()' - True when a pixel of the row is above level 7. Levels 0 to 7 only touch the
// lowest bit planes and do not count as content.
bool RowHasContent(const uint8_t* row, size_t width) {
  uint8_t any = 0;
  for (size_t i = 0; i < width; ++i) any |= row[i];
  return (any & 0xF8) != 0;
}

// 'PlaceHalfPanel()' - Places the half-panel window of 450 rows around the content rows
// first..last.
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

// 'MaskWords()' - Words of one bit mask over a row's sequence.
size_t MaskWords(size_t n) {
  return (kBitPlaneCount * n + 63) / 64;
}

// 'MaskOffset()' - Where the masks start in the row buffer, 8-byte aligned (the buffer itself is
// aligned).
size_t MaskOffset(size_t n) {
  return (kSequenceLead + kBitPlaneCount * n + kSequenceSlack + 7) / 8 * 8;
}

}  // namespace

// 'MaxEncodedRowSize()' - The most bytes one encoded row of width pixels can take.
size_t MaxEncodedRowSize(int32_t width) {
  const size_t sequence = kBitPlaneCount * BitPlaneBytes(width);
  return kRowRecordSize + sequence + (sequence + kMaxRun - 1) / kMaxRun;
}

// 'EncodeBufferSize()' - Bytes an encoding of rows rows of width pixels may need, slack included.
size_t EncodeBufferSize(int32_t width, int32_t rows) {
  const size_t row_count = rows > 0 ? static_cast<size_t>(rows) : 0;
  return row_count * MaxEncodedRowSize(width) + kRunCoderSlack;
}

// 'RowBufferSize()' - Bytes of the row buffer that EncodeRows needs for rows of width pixels.
size_t RowBufferSize(int32_t width) {
  const size_t n = BitPlaneBytes(width);
  return MaskOffset(n) + 2 * MaskWords(n) * sizeof(uint64_t);
}

// 'EncodeRows()' - Encode rows first to last of the plane into dst; the bytes written.
size_t EncodeRows(uint8_t* dst, const uint8_t* plane, int32_t width, int32_t first, int32_t last,
                  uint8_t* row_buffer) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  const size_t n = BitPlaneBytes(width);
  // The coder reads around the sequence in whole vectors and masks what lies outside it; that
  // room is cleared so that nothing it reads is left unset.
  uint8_t* bits = row_buffer + kSequenceLead;
  std::memset(row_buffer, 0, kSequenceLead);
  std::memset(bits + kBitPlaneCount * n, 0, kSequenceSlack);
  EqualMasks masks;
  masks.equal = reinterpret_cast<uint64_t*>(row_buffer + MaskOffset(n));
  masks.four = masks.equal + MaskWords(n);
  size_t written = 0;
  size_t previous = 0;  // length of the previous row's encoding
  for (int32_t r = first; r <= last; ++r) {
    const uint8_t* row = plane + static_cast<size_t>(r) * w;
    // A row like the one before it (blank stretches, overlay, solid areas) is encoded alike.
    if (r > first && std::memcmp(row, row - w, w) == 0) {
      std::memcpy(dst + written, dst + written - previous, previous);
    } else {
      previous = EncodeRow(dst + written, row, w, n, bits, &masks);
    }
    written += previous;
  }
  return written;
}

// 'FindEncodingWindow()' - Find the rows a to b that the window encoding codes; false when none has
// content.
bool FindEncodingWindow(const uint8_t* plane, int32_t width, int32_t height, int half_panel,
                        int32_t quality_mode, int32_t* a, int32_t* b) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  int32_t first = 0;
  while (first < height && !RowHasContent(plane + static_cast<size_t>(first) * w, w)) ++first;
  if (first >= height) return false;
  int32_t last = height - 1;
  while (last > first && !RowHasContent(plane + static_cast<size_t>(last) * w, w)) --last;
  *a = first;
  *b = last;
  if (half_panel == 1) PlaceHalfPanel(first, last, quality_mode, height, a, b);
  return true;
}

// 'EncodePlane()' - Encode every row of the plane into dst; the bytes written, -1 without memory.
int32_t EncodePlane(uint8_t* dst, const uint8_t* plane, int32_t width, int32_t height) {
  ByteBuffer bits = AllocBuffer(RowBufferSize(width));
  if (!bits) return -1;
  if (height <= 0) return 0;
  return static_cast<int32_t>(EncodeRows(dst, plane, width, 0, height - 1, bits.get()));
}

// 'EncodePlaneWindow()' - Encode the plane's window of rows with content into dst; the bytes
// written.
int32_t EncodePlaneWindow(uint16_t* first_row, int half_panel, int32_t quality_mode, uint8_t* dst,
                          const uint8_t* plane, int32_t width, int32_t height) {
  int32_t a = 0;
  int32_t b = 0;
  if (!FindEncodingWindow(plane, width, height, half_panel, quality_mode, &a, &b)) {
    *first_row = 0;
    return 0;
  }
  *first_row = static_cast<uint16_t>(a);
  ByteBuffer bits = AllocBuffer(RowBufferSize(width));
  if (!bits) return -1;
  return static_cast<int32_t>(EncodeRows(dst, plane, width, a, b, bits.get()));
}
