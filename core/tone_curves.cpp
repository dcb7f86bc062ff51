// tone_curves.cpp - The tone tables: a power curve for the dye panels and a two-segment curve
// (power segment, then a straight line) for the input of the resin black halftoning.
//
// The tables are those of x86 extended arithmetic: intermediate values carry a 64-bit significand
// and only the values named below are rounded to double. Other formats give other tables, so the
// build refuses them rather than print different colours in silence.
#include "tone_curves.h"

#include <cmath>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "the tone tables need the x86 extended long double (64-bit significand); this "
              "platform's long double would give different tables");

namespace {

// 'TruncateToByte()' - Truncate toward zero and clamp to a byte.
//
// The clamp comes first, in floating point, so that infinities, NaN and huge values never reach an
// integer conversion: NaN gives 0.
uint8_t TruncateToByte(long double v) {
  if (!(v > 0.0L)) return 0;
  if (v >= 255.0L) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

// 'BuildPowerCurveOfSum()' - Fill entries 0 to n with (i / n) ^ (1 / c) x n, c from the sum.
void BuildPowerCurveOfSum(uint8_t* table, int n, int64_t sum) {
  // A negative sum moves c by 0.003 per step, a positive one by 0.02.
  long double c = 1.0L;
  if (sum < 0)
    c = static_cast<long double>(sum) * 0.6 / 200 + 1;
  else if (sum > 0)
    c = static_cast<long double>(sum) * 4 / 200 + 1;
  const double e = static_cast<double>(1.0L / c);

  // The product with n is not rounded to double, which is why the neutral curve is not the
  // identity (entry 1 is 0, entry 33 is 33, entry 34 is 33).
  for (int i = 0; i <= n; ++i) {
    const double q = static_cast<double>(static_cast<long double>(i) / n);
    const long double v = static_cast<long double>(std::pow(q, e)) * n;
    table[i] = TruncateToByte(v);
  }
}

// 'BuildTwoSegmentCurveOfSum()' - Fill entries 0 to n: a 2/3-power rise to the knee at the
// middle, then a straight line to about n.
void BuildTwoSegmentCurveOfSum(uint8_t* table, int n, int64_t sum) {
  const long double d = static_cast<long double>(sum) * 0.2 / 200 + 0.75;  // the knee
  const double d_double = static_cast<double>(d);
  const int h = n / 2;
  const long double half = n * 0.5L;

  const double knee_height = static_cast<double>(d * n);
  for (int i = 0; i <= h; ++i) {
    const double q = static_cast<double>(i / half);
    const double p = std::pow(q, 2.0 / 3.0);
    table[i] = TruncateToByte(static_cast<long double>(p) * knee_height);
  }

  if (n <= h) return;
  // The line starts at the truncated knee; quotient and product stay extended until the
  // truncation, which applies to the product (it matters for a falling line).
  const long double base = std::trunc(static_cast<long double>(d_double) * n);
  const long double slope = n * (1.0L - static_cast<long double>(d_double));
  for (int k = 1; k <= n - h; ++k) {
    const long double rise = std::trunc((k / half) * slope);
    table[h + k] = TruncateToByte(base + rise);
  }
}

// 'BuildPowerCurve()' - Fill entries 0 to n with the power curve of the adjustment a + b.
void BuildPowerCurve(uint8_t* table, int n, int32_t a, int32_t b) {
  BuildPowerCurveOfSum(table, n, static_cast<int64_t>(a) + b);
}

// 'BuildTwoSegmentCurve()' - Fill entries 0 to n with the two-segment curve of adjustment a + b.
void BuildTwoSegmentCurve(uint8_t* table, int n, int32_t a, int32_t b) {
  BuildTwoSegmentCurveOfSum(table, n, static_cast<int64_t>(a) + b);
}

// 'BuildToneTables()' - Build the five tables of a page from its colour settings.
void BuildToneTables(const ZeltoOemDev& oemdev, PrnWorkspace* workspace) {
  constexpr int kLast = kToneTableSize - 1;
  const int64_t main = oemdev.dwCCMain;

  // Magenta and cyan carry fixed offsets of -2 and +4; the resin black curve takes the negated
  // settings, so that a positive setting darkens it like the dye curves.
  BuildPowerCurveOfSum(workspace->toneYellow, kLast, main + oemdev.dwCCYellow);
  BuildPowerCurveOfSum(workspace->toneMagenta, kLast, main + (int64_t{oemdev.dwCCMagenta} - 2));
  BuildPowerCurveOfSum(workspace->toneCyan, kLast, main + (int64_t{oemdev.dwCCCyan} + 4));
  BuildTwoSegmentCurveOfSum(workspace->toneResinBlack, kLast, -main - oemdev.dwCCBlack);
  BuildPowerCurveOfSum(workspace->toneDyeBlack, kLast, main + oemdev.dwCCBlack);
}
