// heat.cpp - Heat compensation: the print head is still warm from the rows it has just printed,
// so each panel value is lowered by the ink of the same panel at the nearest pixels of the two
// rows before it. On a rewritable card the overlay (the erase heat) is also capped.
//
// Every neighbour is a value the plane had before the step. The rows are done from the bottom
// up, so that the two rows above a row are still unchanged when it is lowered: the plane is
// changed in place, and only the rows above a band come from a copy.
#include "heat.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "buffer.h"
#include "panel_set.h"
#include "row_bands.h"
#include "vector_width.h"
#include "worker_pool.h"

namespace {

constexpr int32_t kWeightScale = 10000;
// Zero bytes on each side of a row of neighbour values: the missing diagonal neighbours at the
// edges, and room for whole-vector reads.
constexpr size_t kPad = 16;

// 'PowerWeights()' - Weights for the neighbour distances 1 (the pixel above), 2 (two rows up) and 3
// (the two diagonals two rows up), in double precision and truncated.
void PowerWeights(double spread, int32_t* w) {
  for (int d = 1; d <= 3; ++d)
    w[d - 1] = static_cast<int32_t>(kWeightScale / std::pow(spread * d, 1.6));
}

// 'SquareWeights()' - Weights for the three neighbour distances by the square of the distance.
void SquareWeights(double spread, int32_t* w) {
  for (int d = 1; d <= 3; ++d) {
    const double x = spread * d;
    w[d - 1] = static_cast<int32_t>(kWeightScale / (x * x));
  }
}

// How each heated panel spreads its heat. Dye panels weigh distances by the power 1.6 and heat
// with the square of their value; the others weigh by the square of the distance and heat with
// the value itself. Overlay and fluorescent keep their marks, and on a rewritable card their
// spread follows the erase density.
struct HeatedPanel {
  int slot;
  double spread;
  bool dye;
  bool overlay_like;
};

constexpr HeatedPanel kHeatedPanels[] = {
    {kSlotY, 2.7, true, false},  {kSlotM, 2.65, true, false}, {kSlotC, 2.75, true, false},
    {kSlotK, 1.9, false, false}, {kSlotF, 1.9, false, true},  {kSlotO, 1.9, false, true},
};

// The vector arithmetic divides by 10000 in single precision (exactly, with the rounding below)
// for sums below this; weights that could reach it take the plain arithmetic.
constexpr int64_t kExactSums = 4000000;

// 'FitsVectors()' - True when the panel's weights keep the 16-bit vector sums exact.
bool FitsVectors(const PanelHeat& heat) {
  return heat.weight[0] >= 0 && heat.weight[1] >= 0 && heat.weight[2] >= 0 &&
         255 * (int64_t{heat.weight[0]} + heat.weight[1] + 2 * int64_t{heat.weight[2]}) <
             kExactSums &&
         heat.weight[0] < 32768 && heat.weight[1] < 32768 && heat.weight[2] < 32768;
}

// 'NeighbourValue()' - A neighbour's share for the heat: dye panels heat with the square of the
// value.
inline uint8_t NeighbourValue(uint8_t v, bool squared) {
  return squared ? static_cast<uint8_t>(v * v / 255) : v;
}

// 'NeighbourRow()' - Fills out (width bytes, zero padded on both sides) with the neighbour values
// of a plane row.
void NeighbourRow(const uint8_t* row, size_t width, bool squared, uint8_t* out) {
  if (!squared) {
    std::memcpy(out, row, width);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    lo = _mm_mullo_epi16(lo, lo);
    hi = _mm_mullo_epi16(hi, hi);
    // s / 255 = (s + 1 + (s >> 8)) >> 8 for every square s of a byte.
    const __m128i one = _mm_set1_epi16(1);
    lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, one), _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, one), _mm_srli_epi16(hi, 8)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
  for (; x < width; ++x) out[x] = NeighbourValue(row[x], true);
}

// 'Lower16()' - Lowers the 16 pixels v by the heat of their neighbours: a the values above, b two
// rows up, l and r two rows up and one to the left and right.
inline __m128i Lower16(const PanelHeat& heat, __m128i v, __m128i a, __m128i b, __m128i l,
                       __m128i r) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w12 =
      _mm_set_epi16(static_cast<short>(heat.weight[1]), static_cast<short>(heat.weight[0]),
                    static_cast<short>(heat.weight[1]), static_cast<short>(heat.weight[0]),
                    static_cast<short>(heat.weight[1]), static_cast<short>(heat.weight[0]),
                    static_cast<short>(heat.weight[1]), static_cast<short>(heat.weight[0]));
  const __m128i w33 = _mm_set1_epi16(static_cast<short>(heat.weight[2]));
  const __m128i a_lo = _mm_unpacklo_epi8(a, zero), a_hi = _mm_unpackhi_epi8(a, zero);
  const __m128i b_lo = _mm_unpacklo_epi8(b, zero), b_hi = _mm_unpackhi_epi8(b, zero);
  const __m128i l_lo = _mm_unpacklo_epi8(l, zero), l_hi = _mm_unpackhi_epi8(l, zero);
  const __m128i r_lo = _mm_unpacklo_epi8(r, zero), r_hi = _mm_unpackhi_epi8(r, zero);
  __m128i sums[4] = {
      _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a_lo, b_lo), w12),
                    _mm_madd_epi16(_mm_unpacklo_epi16(l_lo, r_lo), w33)),
      _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a_lo, b_lo), w12),
                    _mm_madd_epi16(_mm_unpackhi_epi16(l_lo, r_lo), w33)),
      _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a_hi, b_hi), w12),
                    _mm_madd_epi16(_mm_unpacklo_epi16(l_hi, r_hi), w33)),
      _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a_hi, b_hi), w12),
                    _mm_madd_epi16(_mm_unpackhi_epi16(l_hi, r_hi), w33)),
  };
  // The reduction sum / 10000, truncated: (sum + 0.5) / 10000 in single precision never
  // crosses a whole number for the sums that occur (kExactSums).
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 scale = _mm_set1_ps(1.0f / kWeightScale);
  for (__m128i& s : sums)
    s = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(s), half), scale));
  const __m128i reduction =
      _mm_packus_epi16(_mm_packs_epi32(sums[0], sums[1]), _mm_packs_epi32(sums[2], sums[3]));
  __m128i lowered = _mm_subs_epu8(v, reduction);
  if (heat.keep_mark) {
    const __m128i mark = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kMarkValue)));
    lowered = _mm_or_si128(_mm_and_si128(mark, v), _mm_andnot_si128(mark, lowered));
  }
  if (heat.capped) lowered = _mm_min_epu8(lowered, _mm_set1_epi8(static_cast<char>(heat.cap)));
  return lowered;
}

// 'Load()' - Load 16 bytes from p, unaligned.
inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 'LowerRow()' - One row lowered in place, with the neighbour values of the row above (up1) and two
// rows up (up2), both zero padded.
void LowerRow(const PanelHeat& heat, uint8_t* row, size_t width, const uint8_t* up1,
              const uint8_t* up2) {
  size_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i lowered = Lower16(heat, Load(row + x), Load(up1 + x), Load(up2 + x),
                                    Load(up2 + x - 1), Load(up2 + x + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), lowered);
  }
  if (x < width) {
    // The last pixels of the row through a copy, so that nothing past the plane is touched.
    alignas(16) uint8_t tail[16] = {};
    std::memcpy(tail, row + x, width - x);
    const __m128i lowered = Lower16(heat, Load(tail), Load(up1 + x), Load(up2 + x),
                                    Load(up2 + x - 1), Load(up2 + x + 1));
    _mm_store_si128(reinterpret_cast<__m128i*>(tail), lowered);
    std::memcpy(row + x, tail, width - x);
  }
}

// 'LowerRowPlainly()' - The same with plain integer arithmetic, for weights beyond what the vectors
// take.
void LowerRowPlainly(const PanelHeat& heat, uint8_t* row, size_t width, const uint8_t* up1,
                     const uint8_t* up2) {
  for (size_t x = 0; x < width; ++x) {
    const int64_t sum = int64_t{up1[x]} * heat.weight[0] + int64_t{up2[x]} * heat.weight[1] +
                        (int64_t{up2[x - 1]} + up2[x + 1]) * heat.weight[2];
    const int64_t reduction = sum / kWeightScale;
    const uint8_t v = row[x];
    uint8_t lowered = static_cast<uint8_t>(v >= reduction ? v - reduction : 0);
    if (heat.keep_mark && v == kMarkValue) lowered = v;
    if (heat.capped) lowered = std::min(lowered, heat.cap);
    row[x] = lowered;
  }
}

#define ZELTO_AVX2 __attribute__((target("avx2")))

// 'Lower32()' - The same 32 pixels at a time (AVX2). The unpacking and packing work within each
// half of the vectors, so every pixel stays in its place.
ZELTO_AVX2 inline __m256i Lower32(const PanelHeat& heat, __m256i v, __m256i a, __m256i b, __m256i l,
                                  __m256i r) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i w12 = _mm256_set1_epi32(static_cast<int32_t>(
      (static_cast<uint32_t>(heat.weight[1]) << 16) | static_cast<uint32_t>(heat.weight[0])));
  const __m256i w33 = _mm256_set1_epi16(static_cast<short>(heat.weight[2]));
  const __m256i a_lo = _mm256_unpacklo_epi8(a, zero), a_hi = _mm256_unpackhi_epi8(a, zero);
  const __m256i b_lo = _mm256_unpacklo_epi8(b, zero), b_hi = _mm256_unpackhi_epi8(b, zero);
  const __m256i l_lo = _mm256_unpacklo_epi8(l, zero), l_hi = _mm256_unpackhi_epi8(l, zero);
  const __m256i r_lo = _mm256_unpacklo_epi8(r, zero), r_hi = _mm256_unpackhi_epi8(r, zero);
  __m256i sums[4] = {
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a_lo, b_lo), w12),
                       _mm256_madd_epi16(_mm256_unpacklo_epi16(l_lo, r_lo), w33)),
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a_lo, b_lo), w12),
                       _mm256_madd_epi16(_mm256_unpackhi_epi16(l_lo, r_lo), w33)),
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a_hi, b_hi), w12),
                       _mm256_madd_epi16(_mm256_unpacklo_epi16(l_hi, r_hi), w33)),
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a_hi, b_hi), w12),
                       _mm256_madd_epi16(_mm256_unpackhi_epi16(l_hi, r_hi), w33)),
  };
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 scale = _mm256_set1_ps(1.0f / kWeightScale);
  for (__m256i& s : sums)
    s = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(s), half), scale));
  const __m256i reduction = _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]),
                                                _mm256_packs_epi32(sums[2], sums[3]));
  __m256i lowered = _mm256_subs_epu8(v, reduction);
  if (heat.keep_mark) {
    const __m256i mark = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(kMarkValue)));
    lowered = _mm256_blendv_epi8(lowered, v, mark);
  }
  if (heat.capped)
    lowered = _mm256_min_epu8(lowered, _mm256_set1_epi8(static_cast<char>(heat.cap)));
  return lowered;
}

// 'Load32()' - Load 32 bytes from p, unaligned (AVX2).
ZELTO_AVX2 inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// 'LowerRowWide()' - LowerRow 32 pixels at a time; the rest of the row goes 16 at a time.
ZELTO_AVX2 void LowerRowWide(const PanelHeat& heat, uint8_t* row, size_t width, const uint8_t* up1,
                             const uint8_t* up2) {
  size_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i a = Load32(up1 + x), b = Load32(up2 + x), l = Load32(up2 + x - 1),
                  r = Load32(up2 + x + 1);
    // Pixels under rows without ink lose nothing (white areas of the dye planes).
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(l, r));
    if (_mm256_testz_si256(any, any) && !heat.capped) continue;
    const __m256i lowered = Lower32(heat, Load32(row + x), a, b, l, r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), lowered);
  }
  LowerRow(heat, row + x, width - x, up1 + x, up2 + x);
}

// 'SquaredRowWide()' - NeighbourRow with the squares 32 at a time.
ZELTO_AVX2 void SquaredRowWide(const uint8_t* row, size_t width, uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi16(1);
  size_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i v = Load32(row + x);
    __m256i lo = _mm256_unpacklo_epi8(v, zero), hi = _mm256_unpackhi_epi8(v, zero);
    lo = _mm256_mullo_epi16(lo, lo);
    hi = _mm256_mullo_epi16(hi, hi);
    lo =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, one), _mm256_srli_epi16(lo, 8)), 8);
    hi =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(hi, one), _mm256_srli_epi16(hi, 8)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
  }
  NeighbourRow(row + x, width - x, true, out + x);
}

}  // namespace

// 'PlanHeat()' - Settle how each panel is compensated: whether it is heated, its weights and marks.
HeatPlan PlanHeat(const ZeltoConfig& config) {
  HeatPlan plan{};
  // Erasing a rewritable card spreads its overlay heat with the erase density.
  const RibbonInfo* ribbon = FindRibbon(config.oemdev.dwDocRibbon);
  const bool rewritable = ribbon != nullptr && ribbon->erase_overlay;
  const double erase_spread = static_cast<uint32_t>(config.oemdev.dwErase) / 100.0 * 0.4 + 1.3;
  for (const HeatedPanel& panel : kHeatedPanels) {
    PanelHeat& heat = plan.panel[panel.slot];
    heat.heated = true;
    heat.squared = panel.dye;
    heat.keep_mark = panel.overlay_like;
    const double spread = panel.overlay_like && rewritable ? erase_spread : panel.spread;
    if (panel.dye)
      PowerWeights(spread, heat.weight);
    else
      SquareWeights(spread, heat.weight);
  }
  // The most an overlay pixel can lose is what it may carry on a rewritable card.
  if (rewritable) {
    PanelHeat& overlay = plan.panel[kSlotO];
    const int32_t* w = overlay.weight;
    const int32_t most = (255 * w[0] + 255 * w[1] + 510 * w[2]) / kWeightScale;
    overlay.capped = true;
    overlay.cap = static_cast<uint8_t>(255 - most);
  }
  return plan;
}

// 'HeatScratchSize()' - Bytes of scratch CompensateRows needs for a band of rows rows of width
// pixels.
size_t HeatScratchSize(int32_t width, int32_t rows) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  const size_t r = rows > 0 ? static_cast<size_t>(rows) : 0;
  return 3 * (w + 2 * kPad) + r + 2;
}

// 'CompensateRows()' - Lower rows first to end - 1 of one plane in place, from the bottom up.
void CompensateRows(const PanelHeat& heat, uint8_t* plane, int32_t width, int32_t first,
                    int32_t end, const uint8_t* above, uint8_t* scratch) {
  if (width <= 0 || end <= first) return;
  const size_t w = static_cast<size_t>(width);
  const size_t padded = w + 2 * kPad;
  // Three zero-padded rows of neighbour values: two for the rows above, one of zeros for the
  // rows above the page's top. Then one flag per row: equal to the row before it.
  std::memset(scratch, 0, 3 * padded);
  uint8_t* neighbours[2] = {scratch + kPad, scratch + padded + kPad};
  int32_t holds[2] = {-3, -3};  // the plane row each neighbour row holds
  const uint8_t* zeros = scratch + 2 * padded + kPad;
  uint8_t* same_as_above = scratch + 3 * padded + 1;  // index r - first, from first - 1

  // The rows as they were: the band's own rows, and the two above it from the copy.
  auto original = [&](int32_t r) -> const uint8_t* {
    return r >= first ? plane + static_cast<size_t>(r) * w
                      : above + static_cast<size_t>(r - (first - 2)) * w;
  };
  for (int32_t r = std::max(first - 1, 1); r < end; ++r)
    same_as_above[r - first] =
        (r - 1 >= first || above != nullptr) && std::memcmp(original(r), original(r - 1), w) == 0;

  const bool wide = UseWideVectors();
  // The neighbour values of row r, kept for the row below; keep is the other row needed now.
  auto neighbour_row = [&](int32_t r, int32_t keep) -> const uint8_t* {
    if (r < 0) return zeros;
    for (int i = 0; i < 2; ++i)
      if (holds[i] == r) return neighbours[i];
    const int i = holds[0] == keep ? 1 : 0;
    if (wide && heat.squared)
      SquaredRowWide(original(r), w, neighbours[i]);
    else
      NeighbourRow(original(r), w, heat.squared, neighbours[i]);
    holds[i] = r;
    return neighbours[i];
  };

  const bool vectors = FitsVectors(heat);
  for (int32_t y = end - 1; y >= first; --y) {
    uint8_t* row = plane + static_cast<size_t>(y) * w;
    // A row like the three around it, under the row below it that was like them too, comes
    // out as that row did.
    if (y >= 2 && y + 1 < end && same_as_above[y + 1 - first] && same_as_above[y - first] &&
        same_as_above[y - 1 - first]) {
      std::memcpy(row, row + w, w);
      continue;
    }
    const uint8_t* up2 = neighbour_row(y - 2, y - 1);
    const uint8_t* up1 = neighbour_row(y - 1, y - 2);
    if (vectors && wide)
      LowerRowWide(heat, row, w, up1, up2);
    else if (vectors)
      LowerRow(heat, row, w, up1, up2);
    else
      LowerRowPlainly(heat, row, w, up1, up2);
  }
}

// 'CompensateHeat()' - Lower the Y, M, C, K, F and O planes by the heat of the rows printed
// just before each pixel, the planes and bands of their rows side by side on the conversion
// threads. Dye black is left alone, and so are the planes that do not reach the job.
int CompensateHeat(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                   int32_t height) {
  if (width <= 0 || height <= 0) return 1;
  const HeatPlan plan = PlanHeat(config);
  const std::vector<RowBand> bands = PageBands(height);
  const size_t w = static_cast<size_t>(width);
  struct Piece {
    int slot;
    RowBand rows;
    ByteBuffer scratch;
    ByteBuffer above;  // the two rows above the band as they were, for a band below the top
  };
  std::vector<Piece> pieces;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!plan.panel[slot].heated || !PlaneReachesJob(config, workspace->planes, slot)) continue;
    for (const RowBand& band : bands) pieces.push_back({slot, band, nullptr, nullptr});
  }
  // Every buffer comes first: without them nothing changes.
  for (Piece& piece : pieces) {
    piece.scratch = AllocBuffer(HeatScratchSize(width, piece.rows.end - piece.rows.first));
    if (!piece.scratch) return 0;
    if (piece.rows.first == 0) continue;
    piece.above = AllocBuffer(2 * w);
    if (!piece.above) return 0;
  }
  // The rows above each band are taken before any band changes them.
  for (Piece& piece : pieces) {
    const int32_t first = piece.rows.first;
    if (first == 0) continue;
    const uint8_t* plane = workspace->planes.slot[piece.slot].plane.get();
    // A band of one row has only one row above it on the page's second row.
    const int32_t from = std::max(first - 2, 0);
    std::memcpy(piece.above.get() + (from - (first - 2)) * w, plane + from * w, (first - from) * w);
  }
  RunTasks(pieces.size(), [&](size_t i) {
    const Piece& piece = pieces[i];
    CompensateRows(plan.panel[piece.slot], workspace->planes.slot[piece.slot].plane.get(), width,
                   piece.rows.first, piece.rows.end, piece.above.get(), piece.scratch.get());
  });
  return 1;
}
