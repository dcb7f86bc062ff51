// ribbons.cpp - The ribbon table.
#include "ribbons.h"

namespace {

constexpr uint16_t kYMCKO = kPanelY | kPanelM | kPanelC | kPanelK | kPanelO;
constexpr uint8_t kDyeColours = kPanelY | kPanelM | kPanelC;

}  // namespace

// clang-format off
const RibbonInfo kRibbons[kRibbonCount] = {
  // name         planes: YMC   K      O      B      F      black
  //              job: panel mask, printed panels, order, Premium order, half panels, erase
  //              back: black, split; supply report: markers, colours, names
  {"YMCKO",       true,  true,  true,  false, false, false,
                  kYMCKO, kYMCKO, &kSlotOrder, &kSlotOrder, 0, false,
                  false, true,  5,
                  "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC", "Yellow,Magenta,Cyan,K(Black),Overlay"},
  {"YMCKOK",      true,  true,  true,  false, false, false,
                  kYMCKO, kYMCKO, &kSlotOrder, &kSlotOrder, 0, false,
                  true,  false, 6,
                  "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC,#000000",
                  "Yellow,Magenta,Cyan,K(Black),Overlay,K(Black)"},
  {"hYMCKO",      true,  true,  true,  false, false, false,
                  kYMCKO, kYMCKO, &kSlotOrder, &kSlotOrder, kDyeColours, false,
                  false, true,  5,
                  "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC", "Yellow,Magenta,Cyan,K(Black),Overlay"},
  {"KO",          false, true,  true,  false, false, true,
                  kPanelK | kPanelO, kPanelK | kPanelO, &kSlotOrder, &kSlotOrder, 0, false,
                  false, false, 2,
                  "#000000,#CCCCCC", "K(Black),Overlay"},
  {"K",           false, true,  false, false, false, true,
                  kPanelK, kPanelK, &kSlotOrder, &kSlotOrder, 0, false,
                  false, false, 1,
                  "#000000", "K(Black)"},
  {"BO",          false, false, true,  true,  false, true,
                  kPanelB | kPanelO, kPanelB | kPanelO, &kSlotOrder, &kSlotOrder, 0, false,
                  false, false, 2,
                  "#333333,#CCCCCC", "Black,Overlay"},
  {"B",           false, false, false, true,  false, true,
                  kPanelB, kPanelB, &kSlotOrder, &kSlotOrder, 0, false,
                  false, false, 1,
                  "#000000", "Black"},
  {"BYMCKO",      true,  true,  true,  true,  false, false,
                  kPanelB | kYMCKO, kPanelB | kYMCKO, &kSlotOrder, &kSlotOrder, 0, false,
                  false, true,  6,
                  "#333333,#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC",
                  "Black,Yellow,Magenta,Cyan,K(Black),Overlay"},
  {"YMCKFO",      true,  true,  true,  false, true,  false,
                  kYMCKO | kPanelF, kYMCKO | kPanelF, &kSlotOrder, &kFluorescentBeforeBlack, 0,
                  false,
                  false, true,  6,
                  "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCFF,#CCCCCC",
                  "Yellow,Magenta,Cyan,K(Black),Fluorescence,Overlay"},
  // A rewritable card has no ribbon: K carries the print, the overlay is merged into it.
  {"REWRITABLE",  false, true,  true,  false, false, false,
                  kPrnRewritableMask, kPanelK, &kSlotOrder, &kSlotOrder, 0, true,
                  false, false, 0,
                  "", ""},
};
// clang-format on

// 'FindRibbon()' - The row of a ribbon code, or nullptr outside the table.
const RibbonInfo* FindRibbon(int32_t code) {
  if (code < 0 || code >= kRibbonCount) return nullptr;
  return &kRibbons[code];
}
