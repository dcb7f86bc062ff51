// plain_rows.cpp - The stages' plain row loops: Highway compiles this file once for each target
// it knows, each copy with its target's instruction set, and the compiler vectorises the loops
// in every copy; the dispatch picks the best copy the processor runs. The loops are integer
// arithmetic, so every copy gives the same bytes.
#include "plain_rows.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "plain_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "vector_width.h"

HWY_BEFORE_NAMESPACE();
namespace zelto_plain_rows {
namespace HWY_NAMESPACE {

void ScaleRowLoop(uint8_t* row, size_t width, uint32_t factor) {
  // (p + 1 + (p >> 8)) >> 8 is p / 255 for every p up to 65279, without a division.
  for (size_t x = 0; x < width; ++x) {
    const uint32_t p = row[x] * factor;
    row[x] = static_cast<uint8_t>(p > 65279 ? 255 : (p + 1 + (p >> 8)) >> 8);
  }
}

uint32_t RowSumLoop(const uint8_t* row, size_t width) {
  uint32_t total = 0;
  for (size_t x = 0; x < width; ++x) total += row[x];
  return total;
}

void AddUnderColourLoop(uint8_t* b, uint8_t* y, const uint8_t* m, uint8_t* c, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t yv = y[i], cv = c[i];
    b[i] = std::min(std::min(yv, m[i]), cv);
    y[i] = static_cast<uint8_t>(yv < 253 ? yv + 3 : yv);
    c[i] = static_cast<uint8_t>(cv < 253 ? cv + 3 : cv);
  }
}

void SquareRowLoop(const uint8_t* row, size_t width, uint8_t* out) {
  // s / 255 = (s + 1 + (s >> 8)) >> 8 for every square s of a byte, in 16 bits.
  for (size_t x = 0; x < width; ++x) {
    const uint16_t s = static_cast<uint16_t>(row[x] * row[x]);
    out[x] = static_cast<uint8_t>((s + 1 + (s >> 8)) >> 8);
  }
}

void MaxBytesLoop(uint8_t* to, const uint8_t* from, size_t n) {
  for (size_t i = 0; i < n; ++i) to[i] = std::max(to[i], from[i]);
}

}  // namespace HWY_NAMESPACE
}  // namespace zelto_plain_rows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zelto_plain_rows {
HWY_EXPORT(ScaleRowLoop);
HWY_EXPORT(RowSumLoop);
HWY_EXPORT(AddUnderColourLoop);
HWY_EXPORT(SquareRowLoop);
HWY_EXPORT(MaxBytesLoop);
}  // namespace zelto_plain_rows

// 'ScaleRow()' - See plain_rows.h.
void ScaleRow(uint8_t* row, size_t width, uint32_t factor) {
  ChooseVectorsOnce();
  HWY_DYNAMIC_DISPATCH(zelto_plain_rows::ScaleRowLoop)(row, width, factor);
}

// 'RowSum()' - See plain_rows.h.
uint32_t RowSum(const uint8_t* row, size_t width) {
  ChooseVectorsOnce();
  return HWY_DYNAMIC_DISPATCH(zelto_plain_rows::RowSumLoop)(row, width);
}

// 'AddUnderColour()' - See plain_rows.h.
void AddUnderColour(uint8_t* b, uint8_t* y, const uint8_t* m, uint8_t* c, size_t n) {
  ChooseVectorsOnce();
  HWY_DYNAMIC_DISPATCH(zelto_plain_rows::AddUnderColourLoop)(b, y, m, c, n);
}

// 'SquareRow()' - See plain_rows.h.
void SquareRow(const uint8_t* row, size_t width, uint8_t* out) {
  ChooseVectorsOnce();
  HWY_DYNAMIC_DISPATCH(zelto_plain_rows::SquareRowLoop)(row, width, out);
}

// 'MaxBytes()' - See plain_rows.h.
void MaxBytes(uint8_t* to, const uint8_t* from, size_t n) {
  ChooseVectorsOnce();
  HWY_DYNAMIC_DISPATCH(zelto_plain_rows::MaxBytesLoop)(to, from, n);
}
#endif  // HWY_ONCE
