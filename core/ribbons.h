// ribbons.h - What each ribbon kind carries: one table that every stage reads.
#pragma once

#include <cstdint>

#include "zelto_config.h"

// Panel bits: how the PRN job names each panel.
enum PanelBit : uint8_t {
  kPanelY = 0x01,
  kPanelM = 0x02,
  kPanelC = 0x04,
  kPanelK = 0x08,
  kPanelO = 0x10,
  kPanelB = 0x20,
  kPanelF = 0x40,
};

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
