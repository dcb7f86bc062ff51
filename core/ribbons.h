// ribbons.h - What each ribbon kind carries: one table that every stage reads.
#pragma once

#include <array>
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

// The order in which a job's plane records go out, by panel bit; a panel the job does not carry
// is skipped.
using PanelOrder = std::array<uint8_t, kPanelCount>;
// The order of the plane slots: dye black first, the overlay last.
inline constexpr PanelOrder kSlotOrder = {kPanelB, kPanelY, kPanelM, kPanelC,
                                          kPanelK, kPanelF, kPanelO};
// The Premium colour model of the fluorescent ribbon lays F before K.
inline constexpr PanelOrder kFluorescentBeforeBlack = {kPanelB, kPanelY, kPanelM, kPanelC,
                                                       kPanelF, kPanelK, kPanelO};

struct RibbonInfo {
  const char* name;  // option value, PPD choice and the name in the supply report

  // The planes of a page.
  bool colour_planes;  // Y, M and C planes exist while dwDocColor is 0
  bool has_k;          // resin black plane
  bool has_o;          // overlay plane
  bool has_b;          // dye black plane
  bool has_f;          // fluorescent plane
  bool black_only;     // no dye colour panels: the page goes the monochrome way

  // The page job of a side that prints every panel.
  uint16_t panel_mask;              // the header's panel mask
  uint16_t printed_panels;          // the panels whose plane records the job carries
  const PanelOrder* order;          // plane records, Standard colour model
  const PanelOrder* premium_order;  // plane records, Premium colour model
  uint8_t half_panels;  // panels of kHalfPanelRows rows: sent as the window over the content
  // A rewritable card has no ribbon: the overlay marks are the erase heat, printed with K, and
  // their heat spreads with the erase density.
  bool erase_overlay;

  // The back of a two-sided card.
  bool black_back;     // printed in resin black alone, split option or not
  bool split_capable;  // the split option prints it in resin black alone

  // The supply report: the ribbon's panels that the printer counts down, with their colours
  // and names; a ribbon without any has nothing to run out of.
  int marker_count;
  const char* marker_colors;
  const char* marker_names;
};

extern const RibbonInfo kRibbons[kRibbonCount];

// The ribbon's row, or nullptr for a code outside 0 to 9.
const RibbonInfo* FindRibbon(int32_t code);
