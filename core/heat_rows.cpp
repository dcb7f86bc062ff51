// heat_rows.cpp - The heat kernel, once for every instruction set: Highway compiles this file for
// each target it knows and picks the best the processor runs.
#include "heat_rows.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "heat_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "vector_width.h"

HWY_BEFORE_NAMESPACE();
namespace zelto_heat_rows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 'LowerHeatRowKernel()' - See LowerHeatRow. The reduction sum / 10000, truncated, is taken as
// (sum + 0.5) / 10000 in single precision: for the sums that occur it never crosses a whole
// number.
void LowerHeatRowKernel(uint8_t* row, size_t width, const uint8_t* up1, const uint8_t* up2,
                        int32_t w1, int32_t w2, int32_t w3, uint8_t keep, uint8_t cap) {
  const hn::ScalableTag<int32_t> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const hn::Rebind<float, decltype(d32)> df;
  const size_t lanes = hn::Lanes(d32);
  const auto v1 = hn::Set(d32, w1), v2 = hn::Set(d32, w2), v3 = hn::Set(d32, w3);
  const auto half = hn::Set(df, 0.5f), scale = hn::Set(df, 1.0f / 10000);
  const auto kept = hn::Set(d8, keep), most = hn::Set(d8, cap);
  const bool keeps = keep != 0;
  auto widen = [&](const uint8_t* p) { return hn::PromoteTo(d32, hn::LoadU(d8, p)); };
  auto lower = [&](const uint8_t* v_at, const uint8_t* a, const uint8_t* b) {
    const auto sum = hn::Add(hn::Add(hn::Mul(widen(a), v1), hn::Mul(widen(b), v2)),
                             hn::Mul(hn::Add(widen(b - 1), widen(b + 1)), v3));
    const auto reduction =
        hn::ConvertTo(d32, hn::Mul(hn::Add(hn::ConvertTo(df, sum), half), scale));
    const auto v = hn::LoadU(d8, v_at);
    auto lowered = hn::SaturatedSub(v, hn::DemoteTo(d8, reduction));
    if (keeps) lowered = hn::IfThenElse(hn::Eq(v, kept), v, lowered);
    return hn::Min(lowered, most);
  };
  // Pixels under stretches without ink lose nothing (white areas of the dye planes), unless
  // they are capped.
  const auto none = hn::Zero(d8);
  size_t x = 0;
  for (; x + lanes <= width; x += lanes) {
    const auto ink = hn::Or(hn::Or(hn::LoadU(d8, up1 + x), hn::LoadU(d8, up2 + x - 1)),
                            hn::Or(hn::LoadU(d8, up2 + x), hn::LoadU(d8, up2 + x + 1)));
    if (cap == 255 && hn::AllTrue(d8, hn::Eq(ink, none))) continue;
    hn::StoreU(lower(row + x, up1 + x, up2 + x), d8, row + x);
  }
  if (x == width) return;
  // The last pixels through copies, so that nothing past the rows is read or written.
  alignas(64) uint8_t v_tail[64] = {}, a_tail[64] = {}, b_tail[66] = {};
  const size_t left = width - x;
  std::copy(row + x, row + width, v_tail);
  std::copy(up1 + x, up1 + width, a_tail);
  std::copy(up2 + x - 1, up2 + width + 1, b_tail);
  hn::StoreU(lower(v_tail, a_tail, b_tail + 1), d8, v_tail);
  std::copy(v_tail, v_tail + left, row + x);
}

}  // namespace HWY_NAMESPACE
}  // namespace zelto_heat_rows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zelto_heat_rows {
HWY_EXPORT(LowerHeatRowKernel);
}  // namespace zelto_heat_rows

// 'LowerHeatRow()' - Lower a row by its neighbours' heat on the processor's best vectors.
void LowerHeatRow(uint8_t* row, size_t width, const uint8_t* up1, const uint8_t* up2, int32_t w1,
                  int32_t w2, int32_t w3, uint8_t keep, uint8_t cap) {
  ChooseVectorsOnce();
  HWY_DYNAMIC_DISPATCH(zelto_heat_rows::LowerHeatRowKernel)
  (row, width, up1, up2, w1, w2, w3, keep, cap);
}
#endif  // HWY_ONCE
