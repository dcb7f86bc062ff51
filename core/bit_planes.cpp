// bit_planes.cpp - The plane encoder's vector kernels, once for every instruction set: Highway
// compiles this file for each target it knows and picks the best the processor runs.
#include "bit_planes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bit_planes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "vector_width.h"

HWY_BEFORE_NAMESPACE();
namespace zelto_bit_planes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Vectors of at most 32 bytes: every lane count (1 on a target without vectors) divides the 64
// positions of a word.
using Bytes = hn::CappedTag<uint8_t, 32>;

// The printer packs the first pixel of a group of 8 into the top bit, and a mask stores lane i in
// bit i % 8: so the kernel reverses each group of 8 lanes before it takes the masks, with a byte
// lookup within each 16 bytes. A target without vectors (1 lane) places its bit instead.
alignas(32) constexpr uint8_t kGroupsReversed[32] = {7,  6,  5,  4,  3,  2,  1,  0,  15, 14, 13,
                                                     12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,
                                                     1,  0,  15, 14, 13, 12, 11, 10, 9,  8};

// 'StoreMask()' - Stores the bits of a mask of the lanes of d at bit position j of bytes, which
// starts cleared: lane i in bit i % 8 of its byte, or in bit 7 - i % 8 in the printer's order
// (which vectors of 16 lanes and more have already reversed).
template <bool kPrinterOrder, class D, class M>
HWY_INLINE void StoreMask(D d, M mask, size_t j, uint8_t* bytes) {
  if (hn::Lanes(d) % 8 == 0) {
    hn::StoreMaskBits(d, mask, bytes + j / 8);
    return;
  }
  uint8_t part = 0;
  hn::StoreMaskBits(d, mask, &part);
  bytes[j / 8] = static_cast<uint8_t>(bytes[j / 8] | part << (kPrinterOrder ? 7 - j % 8 : j % 8));
}

// 'PackBitPlanesKernel()' - See PackBitPlanes. The row goes 64 pixels at a time: one word of each
// plane.
void PackBitPlanesKernel(uint8_t* bits, const uint8_t* row, size_t width, size_t n,
                         uint32_t* counts, uint32_t* sum) {
  const Bytes d;
  const hn::Repartition<uint64_t, Bytes> d64;
  const size_t lanes = hn::Lanes(d);
  const bool reverse = lanes % 16 == 0;
  const auto reversed = hn::Load(d, kGroupsReversed);
  uint32_t count[kBitPlanesOfRow] = {};
  uint32_t total = 0;
  for (size_t x = 0; x < width; x += 64) {
    // The last pixels through a zeroed copy: levels 0 set no bit.
    alignas(64) uint8_t tail[64] = {};
    const size_t left = std::min<size_t>(64, width - x);
    const uint8_t* from = row + x;
    if (left < 64) {
      std::memcpy(tail, from, left);
      from = tail;
    }
    alignas(8) uint8_t planes[kBitPlanesOfRow][8] = {};
    auto levels = hn::Zero(d64);
    for (size_t j = 0; j < 64; j += lanes) {
      auto v = hn::LoadU(d, from + j);
      if (reverse) v = hn::TableLookupBytes(v, reversed);
      levels = hn::Add(levels, hn::SumsOf8(v));
      for (int k = 0; k < 7; ++k)
        StoreMask<true>(d, hn::Gt(v, hn::Set(d, static_cast<uint8_t>(223 - 32 * k))), j, planes[k]);
      for (int b = 0; b < 5; ++b)
        StoreMask<true>(d, hn::TestBit(v, hn::Set(d, static_cast<uint8_t>(1 << (4 - b)))), j,
                        planes[7 + b]);
    }
    total += static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d64, levels)));
    // Plane k at bytes x / 8 on; a short last group writes only the bytes the plane has.
    const size_t bytes = std::min<size_t>(8, n - x / 8);
    for (int k = 0; k < kBitPlanesOfRow; ++k) {
      uint64_t word;
      std::memcpy(&word, planes[k], sizeof word);
      count[k] += static_cast<uint32_t>(std::popcount(word));
      std::memcpy(bits + k * n + x / 8, planes[k], bytes);
    }
  }
  for (int k = 0; k < kBitPlanesOfRow; ++k) counts[k] += count[k];
  *sum += total;
}

// 'MarkEqualBytesKernel()' - See MarkEqualBytes.
void MarkEqualBytesKernel(const uint8_t* in, size_t len, uint8_t* marks) {
  const Bytes d;
  const size_t lanes = hn::Lanes(d);
  for (size_t w = 0; w < (len + 63) / 64; ++w) {
    const uint8_t* at = in + 64 * w;
    uint8_t* word = marks + 8 * w;
    std::memset(word, 0, 8);
    for (size_t j = 0; j < 64; j += lanes)
      StoreMask<false>(d, hn::Eq(hn::LoadU(d, at + j), hn::LoadU(d, at + j - 1)), j, word);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace zelto_bit_planes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zelto_bit_planes {
HWY_EXPORT(PackBitPlanesKernel);
HWY_EXPORT(MarkEqualBytesKernel);

}  // namespace zelto_bit_planes

// 'PackBitPlanes()' - Split a row into its bit planes on the processor's best vectors.
void PackBitPlanes(uint8_t* bits, const uint8_t* row, size_t width, size_t n, uint32_t* counts,
                   uint32_t* sum) {
  ChooseVectorsOnce();
  HWY_DYNAMIC_DISPATCH(zelto_bit_planes::PackBitPlanesKernel)(bits, row, width, n, counts, sum);
}

// 'MarkEqualBytes()' - Mark the bytes equal to the byte before them.
void MarkEqualBytes(const uint8_t* in, size_t len, uint8_t* marks) {
  ChooseVectorsOnce();
  HWY_DYNAMIC_DISPATCH(zelto_bit_planes::MarkEqualBytesKernel)(in, len, marks);
}

#endif  // HWY_ONCE
