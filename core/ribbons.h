// ribbons.h - What each ribbon kind carries: one table that every stage reads.
#pragma once

#include <cstdint>

#include "prn_format.h"

// Loaded ribbon; the same codes name the ribbon in the status reply and the self-test files.
enum RibbonKind : int32_t {
  kRibbonYMCKO = 0,
  kRibbonYMCKOK = 1,
  kRibbonHalfYMCKO = 2,
  kRibbonKO = 3,
  kRibbonK = 4,
  kRibbonBO = 5,
  kRibbonB = 6,
  kRibbonBYMCKO = 7,
  kRibbonYMCKFO = 8,
  kRibbonRewritable = 9,
};
constexpr int kRibbonCount = 10;

struct RibbonInfo {
  const char* name;     // option value, PPD choice and the name in the supply report
  bool colour_planes;   // Y, M and C planes exist while dwDocColor is 0
  bool has_k;           // resin black plane
  bool has_o;           // overlay plane
  bool has_b;           // dye black plane
  bool has_f;           // fluorescent plane
  bool black_only;      // no dye colour panels: the page goes the monochrome way
  bool split_capable;   // the split option prints the back side in resin black alone
  uint16_t panel_mask;  // panel_mask of a job that prints every panel
  int marker_count;     // supply report
  const char* marker_colors;
  const char* marker_names;
};

extern const RibbonInfo kRibbons[kRibbonCount];

// The ribbon's row, or nullptr for a code outside 0 to 9.
const RibbonInfo* FindRibbon(int32_t code);
