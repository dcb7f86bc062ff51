// plane_encoder.cpp - Row records, bit-plane packing and the run coder of the PRN planes.
#include "plane_encoder.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "buffer.h"
#include "little_endian.h"
#include "vector_width.h"

// Functions with AVX2 code, called only when UseWideVectors() says the processor has it.
#define ZELTO_AVX2 __attribute__((target("avx2")))

namespace {

// Room kept past the encoded end of a destination, for a run coder that writes a growing repeat
// run out in full before folding it back (up to 126 bytes). This coder copies literal bytes 16
// at a time and so writes up to 15 bytes past its end.
constexpr size_t kRunCoderSlack = 126;
constexpr size_t kMaxRun = 127;
// The row buffer holds the row's sequence with room to read a byte before it and 63 after it
// in whole vectors, then the sequence's bit masks.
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

// 'LoadSixteen()' - The 16 pixels at p with the bytes of each group of 8 in reverse order, so that
// a byte mask (bit i from byte i) puts the group's first pixel into the top bit, as the printer
// packs it. The count pixels past the row's end read as 0 and set no bit.
inline __m128i LoadSixteen(const uint8_t* p, size_t count) {
  __m128i v;
  if (count >= 16) {
    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else {
    alignas(16) uint8_t tail[16] = {};
    std::memcpy(tail, p, count);
    v = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
  }
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// 'StorePacked()' - Stores the packed bits of 16 pixels: two bytes, or the one that the row still
// has.
inline void StorePacked(uint8_t* at, int mask, size_t bytes) {
  if (bytes == 2) {
    const uint16_t both = static_cast<uint16_t>(mask);
    std::memcpy(at, &both, 2);
  } else {
    at[0] = static_cast<uint8_t>(mask);
  }
}

// A byte counter takes one per group of 16 pixels: 255 groups fill it.
constexpr size_t kGroupsPerMove = 255;

// 'AddHalves()' - The sum of the two 64-bit halves of sums.
inline uint32_t AddHalves(__m128i sums) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(sums) +
                               _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
}

// Per-byte counters of how many pixels set each of kPlanes bit planes, moved to the row's counts
// before a byte can overflow.
template <int kPlanes>
struct PlaneCounters {
  __m128i c[kPlanes];

  void Clear() {
#pragma GCC unroll 7
    for (__m128i& v : c) v = _mm_setzero_si128();
  }
  void MoveTo(uint32_t* counts) {
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 7
    for (int k = 0; k < kPlanes; ++k) counts[k] += AddHalves(_mm_sad_epu8(c[k], zero));
    Clear();
  }
};

// Bit planes 0 to 6, the thermometer code of the top three bits: plane k is set from level
// 224 - 32k up. Packs the 16 pixels of v (as LoadSixteen gives them) into byte at of each.
__attribute__((always_inline)) inline void PackTopPlanes(__m128i v, uint8_t* at, size_t n,
                                                         size_t bytes, PlaneCounters<7>* counters) {
  const __m128i top = _mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi8(7));
#pragma GCC unroll 7
  for (int k = 0; k < 7; ++k) {
    const __m128i set = _mm_cmpgt_epi8(top, _mm_set1_epi8(static_cast<char>(6 - k)));
    StorePacked(at + k * n, _mm_movemask_epi8(set), bytes);
    counters->c[k] = _mm_sub_epi8(counters->c[k], set);
  }
}

// Bit planes 7 to 11, the low five bits, the most significant first.
__attribute__((always_inline)) inline void PackLowPlanes(__m128i v, uint8_t* at, size_t n,
                                                         size_t bytes, PlaneCounters<5>* counters) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i moved[5] = {_mm_slli_epi16(v, 3), _mm_slli_epi16(v, 4), _mm_slli_epi16(v, 5),
                            _mm_slli_epi16(v, 6), _mm_slli_epi16(v, 7)};
#pragma GCC unroll 5
  for (int j = 0; j < 5; ++j) {
    StorePacked(at + j * n, _mm_movemask_epi8(moved[j]), bytes);
    counters->c[j] = _mm_sub_epi8(counters->c[j], _mm_cmplt_epi8(moved[j], zero));
  }
}

// 'PackPlanes()' - Packs pixels from to width - 1 of the row into the bit planes of one kind (top
// or low), 16 pixels at a time; from is a multiple of 16.
template <int kPlanes, typename Pack>
void PackPlanes(uint8_t* bits, const uint8_t* row, size_t from, size_t width, size_t n,
                uint32_t* counts, Pack pack) {
  PlaneCounters<kPlanes> counters;
  counters.Clear();
  size_t groups = 0;
  size_t x = from;
  for (; x + 16 <= width; x += 16) {
    pack(LoadSixteen(row + x, 16), bits + x / 8, 2, &counters);
    if (++groups == kGroupsPerMove) {
      counters.MoveTo(counts);
      groups = 0;
    }
  }
  if (x < width) pack(LoadSixteen(row + x, width - x), bits + x / 8, n - x / 8, &counters);
  counters.MoveTo(counts);
}

// 'PackRowBaseline()' - Splits pixels from to width - 1 of a row (from a multiple of 16) into its
// 12 bit planes of n bytes each, bits past the row's end 0, and adds them to the row's sum and
// counts. The two kinds of planes go in two passes, so that each pass keeps its counters in
// registers.
void PackRowBaseline(uint8_t* bits, const uint8_t* row, size_t from, size_t width, size_t n,
                     RowTotals* totals) {
  PackPlanes<7>(bits, row, from, width, n, totals->counts,
                [n](__m128i v, uint8_t* at, size_t bytes, PlaneCounters<7>* counters) {
                  PackTopPlanes(v, at, n, bytes, counters);
                });
  PackPlanes<5>(bits, row, from, width, n, totals->counts + 7,
                [n](__m128i v, uint8_t* at, size_t bytes, PlaneCounters<5>* counters) {
                  PackLowPlanes(v, at + 7 * n, n, bytes, counters);
                });
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  size_t x = from;
  for (; x + 16 <= width; x += 16)
    sum = _mm_add_epi64(
        sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), zero));
  uint32_t total = AddHalves(sum);
  for (; x < width; ++x) total += row[x];
  totals->sum += total;
}

// 'AddQuarters()' - The sum of the four 64-bit quarters of sums (AVX2).
ZELTO_AVX2 __attribute__((always_inline)) inline uint32_t AddQuarters(__m256i sums) {
  const __m128i both =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<uint32_t>(_mm_cvtsi128_si64(both) + _mm_extract_epi64(both, 1));
}

// 'StoreFour()' - Store the four bytes of a movemask result at at.
ZELTO_AVX2 __attribute__((always_inline)) inline void StoreFour(uint8_t* at, int mask) {
  const uint32_t bits = static_cast<uint32_t>(mask);
  std::memcpy(at, &bits, 4);
}

// 'MoveWideCounts()' - Add the wide bit-plane counters into counts and clear them (AVX2).
ZELTO_AVX2 __attribute__((always_inline)) inline void MoveWideCounts(__m256i* c, uint32_t* counts) {
  const __m256i zero = _mm256_setzero_si256();
#pragma GCC unroll 12
  for (int k = 0; k < kBitPlaneCount; ++k) {
    counts[k] += AddQuarters(_mm256_sad_epu8(c[k], zero));
    c[k] = zero;
  }
}

// 'PackRowWide()' - The same with 32 pixels a step (AVX2): a byte shuffle puts each group of 8 in
// reverse order, and each bit plane of the 32 pixels is one 4-byte mask.
ZELTO_AVX2 void PackRowWide(uint8_t* bits, const uint8_t* row, size_t width, size_t n,
                            RowTotals* totals) {
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7,
                                           6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i seven = _mm256_set1_epi8(7);
  __m256i c[kBitPlaneCount];
  for (__m256i& counter : c) counter = zero;
  __m256i sum = zero;
  size_t groups = 0;
  size_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i v =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)), reverse);
    sum = _mm256_add_epi64(sum, _mm256_sad_epu8(v, zero));
    const __m256i top = _mm256_and_si256(_mm256_srli_epi16(v, 5), seven);
    uint8_t* at = bits + x / 8;
#pragma GCC unroll 7
    for (int k = 0; k < 7; ++k) {
      const __m256i set = _mm256_cmpgt_epi8(top, _mm256_set1_epi8(static_cast<char>(6 - k)));
      StoreFour(at + k * n, _mm256_movemask_epi8(set));
      c[k] = _mm256_sub_epi8(c[k], set);
    }
    const __m256i moved[5] = {_mm256_slli_epi16(v, 3), _mm256_slli_epi16(v, 4),
                              _mm256_slli_epi16(v, 5), _mm256_slli_epi16(v, 6),
                              _mm256_slli_epi16(v, 7)};
#pragma GCC unroll 5
    for (int j = 0; j < 5; ++j) {
      StoreFour(at + (7 + j) * n, _mm256_movemask_epi8(moved[j]));
      c[7 + j] = _mm256_sub_epi8(c[7 + j], _mm256_cmpgt_epi8(zero, moved[j]));
    }
    if (++groups == kGroupsPerMove) {
      MoveWideCounts(c, totals->counts);
      groups = 0;
    }
  }
  MoveWideCounts(c, totals->counts);
  totals->sum += AddQuarters(sum);
  PackRowBaseline(bits, row, x, width, n, totals);
}

// 'PackRow()' - Splits a row into its 12 bit planes of n bytes each (bits past the row's end are 0)
// and takes the row's sum and counts.
void PackRow(uint8_t* bits, const uint8_t* row, size_t width, size_t n, bool wide,
             RowTotals* totals) {
  if (wide)
    PackRowWide(bits, row, width, n, totals);
  else
    PackRowBaseline(bits, row, 0, width, n, totals);
}

// 'Load()' - Load 16 bytes from p, unaligned.
inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Bit masks of a row's sequence, 64 positions a word: equal has bit i set when byte i equals
// byte i - 1, four when bytes i - 3 to i are all equal.
struct EqualMasks {
  uint64_t* equal;
  uint64_t* four;
};

// 'EqualWord()' - The equal-byte mask of the 64 bytes at at: bit i set when at[i] == at[i - 1].
inline uint64_t EqualWord(const uint8_t* at) {
  uint64_t equal = 0;
  for (int j = 0; j < 4; ++j) {
    const __m128i same = _mm_cmpeq_epi8(Load(at + 16 * j), Load(at + 16 * j - 1));
    equal |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(same))) << (16 * j);
  }
  return equal;
}

// 'EqualWordWide()' - EqualWord 32 bytes at a time (AVX2).
ZELTO_AVX2 inline uint64_t EqualWordWide(const uint8_t* at) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
  const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
  const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 31));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, a1))) |
         static_cast<uint64_t>(
             static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, b1))))
             << 32;
}

// 'MarkEqualBytes()' - Fills the masks for the len bytes at in; in[-1] and 63 bytes past len may be
// read.
template <bool kWide>
void MarkEqualBytes(const uint8_t* in, size_t len, EqualMasks* masks) {
  const size_t words = (len + 63) / 64;
  uint64_t before = 0;
  for (size_t w = 0; w < words; ++w) {
    uint64_t equal = kWide ? EqualWordWide(in + 64 * w) : EqualWord(in + 64 * w);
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
// written.
inline void CopyLiteral(uint8_t* out, const uint8_t* in, size_t count) {
  for (size_t j = 0; j < count; j += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), Load(in + j));
}

// 'RunCodeRow()' - Run-codes one row's bit-plane sequence into out and returns the bytes written.
//
// The printer's coder goes byte by byte: a literal run grows until four equal bytes close it
// (its last three and the fourth become a repeat run) or it holds 127 bytes, and a repeat run
// grows while the byte repeats, up to 127. So from where a literal run opens, the next event is
// the first four equal bytes that lie wholly inside the run's first 128 bytes, and a repeat run
// lasts as long as the bytes equal the one before; the coder reads both from bit masks.
size_t RunCodeRow(uint8_t* out, const uint8_t* in, size_t len, bool wide, EqualMasks* masks) {
  if (wide)
    MarkEqualBytes<true>(in, len, masks);
  else
    MarkEqualBytes<false>(in, len, masks);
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
size_t EncodeRow(uint8_t* dst, const uint8_t* row, size_t width, size_t n, bool wide, uint8_t* bits,
                 EqualMasks* masks) {
  RowTotals totals;
  PackRow(bits, row, width, n, wide, &totals);
  PutLe32(dst, totals.sum);
  for (int k = 0; k < kBitPlaneCount; ++k)
    PutLe16(dst + 4 + 2 * k, static_cast<uint16_t>(totals.counts[k]));
  return kRowRecordSize + RunCodeRow(dst + kRowRecordSize, bits, kBitPlaneCount * n, wide, masks);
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
  const bool wide = UseWideVectors();
  size_t written = 0;
  size_t previous = 0;  // length of the previous row's encoding
  for (int32_t r = first; r <= last; ++r) {
    const uint8_t* row = plane + static_cast<size_t>(r) * w;
    // A row like the one before it (blank stretches, overlay, solid areas) is encoded alike.
    if (r > first && std::memcmp(row, row - w, w) == 0) {
      std::memcpy(dst + written, dst + written - previous, previous);
    } else {
      previous = EncodeRow(dst + written, row, w, n, wide, bits, &masks);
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
