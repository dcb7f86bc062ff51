// tone_curves.cpp - The tone tables: a power curve for the dye panels and a two-segment curve
// (power segment, then a straight line) for the input of the resin black halftoning.
//
// The printer's tables are those of x86 extended arithmetic: intermediate values carry a 64-bit
// significand, every operation rounds to nearest, and only the values named below are rounded to
// double. A processor's own long double has that format on x86 alone, so the arithmetic is done
// in software (MPFR at 64 bits), which gives the same tables on every architecture; the powers
// are the C library's double pow, as they always were.
#include "tone_curves.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

// A number of the x87 extended format: a 64-bit significand, each operation rounded to nearest.
// The significand lives in the object (MPFR's custom interface), so that the thousand or so
// operations of a page's tables take no memory from the heap.
class Extended {
 public:
  Extended() { mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, kSignificandBits, limbs_); }
  explicit Extended(double d) : Extended() { mpfr_set_d(value_, d, MPFR_RNDN); }
  explicit Extended(int64_t i) : Extended() { mpfr_set_sj(value_, i, MPFR_RNDN); }
  explicit Extended(int i) : Extended() { mpfr_set_si(value_, i, MPFR_RNDN); }
  Extended(const Extended& other) : Extended() { mpfr_set(value_, other.value_, MPFR_RNDN); }
  Extended& operator=(const Extended& other) {
    mpfr_set(value_, other.value_, MPFR_RNDN);
    return *this;
  }

  friend Extended operator+(const Extended& a, const Extended& b) {
    Extended r;
    mpfr_add(r.value_, a.value_, b.value_, MPFR_RNDN);
    return r;
  }
  friend Extended operator-(const Extended& a, const Extended& b) {
    Extended r;
    mpfr_sub(r.value_, a.value_, b.value_, MPFR_RNDN);
    return r;
  }
  friend Extended operator*(const Extended& a, const Extended& b) {
    Extended r;
    mpfr_mul(r.value_, a.value_, b.value_, MPFR_RNDN);
    return r;
  }
  friend Extended operator/(const Extended& a, const Extended& b) {
    Extended r;
    mpfr_div(r.value_, a.value_, b.value_, MPFR_RNDN);
    return r;
  }

  // 'Truncated()' - The value truncated toward zero.
  Extended Truncated() const {
    Extended r;
    mpfr_trunc(r.value_, value_);
    return r;
  }
  // 'ToDouble()' - The value rounded to the nearest double.
  double ToDouble() const { return mpfr_get_d(value_, MPFR_RNDN); }
  // 'ToByte()' - Truncated toward zero and clamped to a byte; not-a-number gives 0.
  uint8_t ToByte() const {
    if (mpfr_nan_p(value_) || mpfr_cmp_ui(value_, 0) <= 0) return 0;
    if (mpfr_cmp_ui(value_, 255) >= 0) return 255;
    return static_cast<uint8_t>(mpfr_get_ui(value_, MPFR_RNDZ));
  }

 private:
  static constexpr mpfr_prec_t kSignificandBits = 64;
  mp_limb_t limbs_[(kSignificandBits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS];
  mpfr_t value_;
};

}  // namespace

// 'BuildPowerCurveOfSum()' - Fill entries 0 to n with (i / n) ^ (1 / c) x n, c from the sum.
void BuildPowerCurveOfSum(uint8_t* table, int n, int64_t sum) {
  // A negative sum moves c by 0.003 per step, a positive one by 0.02.
  Extended c(1);
  if (sum < 0)
    c = Extended(sum) * Extended(0.6) / Extended(200) + Extended(1);
  else if (sum > 0)
    c = Extended(sum) * Extended(4) / Extended(200) + Extended(1);
  const double e = (Extended(1) / c).ToDouble();

  // The product with n is not rounded to double, which is why the neutral curve is not the
  // identity (entry 1 is 0, entry 33 is 33, entry 34 is 33).
  const Extended size(n);
  for (int i = 0; i <= n; ++i) {
    const double q = (Extended(i) / size).ToDouble();
    table[i] = (Extended(std::pow(q, e)) * size).ToByte();
  }
}

// 'BuildTwoSegmentCurveOfSum()' - Fill entries 0 to n: a 2/3-power rise to the knee at the
// middle, then a straight line to about n.
void BuildTwoSegmentCurveOfSum(uint8_t* table, int n, int64_t sum) {
  const Extended d = Extended(sum) * Extended(0.2) / Extended(200) + Extended(0.75);  // the knee
  const Extended d_double(d.ToDouble());
  const int h = n / 2;
  const Extended size(n);
  const Extended half = size * Extended(0.5);

  const Extended knee_height((d * size).ToDouble());
  for (int i = 0; i <= h; ++i) {
    const double q = (Extended(i) / half).ToDouble();
    const double p = std::pow(q, 2.0 / 3.0);
    table[i] = (Extended(p) * knee_height).ToByte();
  }

  if (n <= h) return;
  // The line starts at the truncated knee; quotient and product stay extended until the
  // truncation, which applies to the product (it matters for a falling line).
  const Extended base = (d_double * size).Truncated();
  const Extended slope = size * (Extended(1) - d_double);
  for (int k = 1; k <= n - h; ++k) {
    const Extended rise = (Extended(k) / half * slope).Truncated();
    table[h + k] = (base + rise).ToByte();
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

namespace {

// The tables of the last page built and the colour settings they came from: the pages of a job,
// and the jobs of a queue, mostly carry the same settings, and the software arithmetic costs a
// good part of a millisecond a page.
struct KeptTones {
  std::mutex mutex;
  bool built = false;
  int32_t settings[5] = {};
  uint8_t tables[5][kToneTableSize] = {};
};

// 'TheKeptTones()' - The process's kept tables.
KeptTones& TheKeptTones() {
  static KeptTones kept;
  return kept;
}

}  // namespace

// 'BuildToneTables()' - Build the five tables of a page from its colour settings.
void BuildToneTables(const ZeltoOemDev& oemdev, PrnWorkspace* workspace) {
  uint8_t* const tables[5] = {workspace->toneYellow, workspace->toneMagenta, workspace->toneCyan,
                              workspace->toneResinBlack, workspace->toneDyeBlack};
  const int32_t settings[5] = {oemdev.dwCCMain, oemdev.dwCCYellow, oemdev.dwCCMagenta,
                               oemdev.dwCCCyan, oemdev.dwCCBlack};
  KeptTones& kept = TheKeptTones();
  {
    std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.built && std::equal(settings, settings + 5, kept.settings)) {
      for (int t = 0; t < 5; ++t) std::memcpy(tables[t], kept.tables[t], kToneTableSize);
      return;
    }
  }

  // Magenta and cyan carry fixed offsets of -2 and +4; the resin black curve takes the negated
  // settings, so that a positive setting darkens it like the dye curves.
  constexpr int kLast = kToneTableSize - 1;
  const int64_t main = oemdev.dwCCMain;
  BuildPowerCurveOfSum(workspace->toneYellow, kLast, main + oemdev.dwCCYellow);
  BuildPowerCurveOfSum(workspace->toneMagenta, kLast, main + (int64_t{oemdev.dwCCMagenta} - 2));
  BuildPowerCurveOfSum(workspace->toneCyan, kLast, main + (int64_t{oemdev.dwCCCyan} + 4));
  BuildTwoSegmentCurveOfSum(workspace->toneResinBlack, kLast, -main - oemdev.dwCCBlack);
  BuildPowerCurveOfSum(workspace->toneDyeBlack, kLast, main + oemdev.dwCCBlack);

  std::lock_guard<std::mutex> lock(kept.mutex);
  kept.built = true;
  std::copy(settings, settings + 5, kept.settings);
  for (int t = 0; t < 5; ++t) std::memcpy(kept.tables[t], tables[t], kToneTableSize);
}
