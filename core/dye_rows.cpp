// dye_rows.cpp - The dye separation kernel, once for every instruction set: Highway compiles this
// file for each target it knows and picks the best the processor runs.
#include "dye_rows.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dye_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "vector_width.h"

HWY_BEFORE_NAMESPACE();
namespace zelto_dye_rows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 'SeparateDyeRowKernel()' - See SeparateDyeRow. A step takes as many pixels as the vectors hold
// 32-bit lanes, and looks their values up in the tables (a gather where the processor has one).
void SeparateDyeRowKernel(const uint8_t* src, size_t width, const int32_t (*tone)[256],
                          bool extract_black, uint8_t level, uint8_t* const* out) {
  const hn::ScalableTag<int32_t> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const size_t lanes = hn::Lanes(d32);
  const auto darkest = hn::Set(d32, level);
  // The pixels of a step, and their dyes in the order the turned rows hold them.
  auto separate = [&](const uint8_t* pixels, uint8_t* const* dyes) {
    hn::Vec<decltype(d8)> red, green, blue;
    hn::LoadInterleaved3(d8, pixels, red, green, blue);
    // (Scalable vectors cannot stand in arrays: one variable per component.)
    const auto b = hn::PromoteTo(d32, blue), g = hn::PromoteTo(d32, green),
               r = hn::PromoteTo(d32, red);
    auto bright = hn::Gt(hn::Max(hn::Max(r, g), b), darkest);
    if (!extract_black) bright = hn::Eq(b, b);
    auto store = [&](int c, hn::Vec<decltype(d32)> component) {
      const auto dye = hn::IfThenElseZero(bright, hn::GatherIndex(d32, tone[c], component));
      hn::StoreU(hn::DemoteTo(d8, hn::Reverse(d32, dye)), d8, dyes[c]);
    };
    store(0, b);
    store(1, g);
    store(2, r);
  };
  size_t x = 0;
  for (; x + lanes <= width; x += lanes) {
    uint8_t* const dyes[3] = {out[0] - x - (lanes - 1), out[1] - x - (lanes - 1),
                              out[2] - x - (lanes - 1)};
    separate(src + 3 * x, dyes);
  }
  if (x == width) return;
  // The last pixels through copies, so that nothing past the row or the planes is touched.
  alignas(64) uint8_t pixels[3 * 64] = {};
  alignas(64) uint8_t dyes[3][64];
  const size_t left = width - x;
  std::copy(src + 3 * x, src + 3 * width, pixels);
  uint8_t* const to[3] = {dyes[0], dyes[1], dyes[2]};
  separate(pixels, to);
  for (int c = 0; c < 3; ++c)
    for (size_t i = 0; i < left; ++i)
      out[c][-static_cast<ptrdiff_t>(x + i)] = dyes[c][lanes - 1 - i];
}

}  // namespace HWY_NAMESPACE
}  // namespace zelto_dye_rows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zelto_dye_rows {
HWY_EXPORT(SeparateDyeRowKernel);
}  // namespace zelto_dye_rows

// 'SeparateDyeRow()' - Separate a row's dyes on the processor's best vectors.
void SeparateDyeRow(const uint8_t* src, size_t width, const int32_t (*tone)[256],
                    bool extract_black, uint8_t level, uint8_t* const* out) {
  ChooseVectorsOnce();
  HWY_DYNAMIC_DISPATCH(zelto_dye_rows::SeparateDyeRowKernel)
  (src, width, tone, extract_black, level, out);
}
#endif  // HWY_ONCE
