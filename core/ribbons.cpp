// ribbons.cpp - The ribbon table.
#include "ribbons.h"

// clang-format off
const RibbonInfo kRibbons[kRibbonCount] = {
  // name          YMC    K      O      B      F      black  split  mask   n  colours / names
  {"YMCKO",        true,  true,  true,  false, false, false, true,  0x1F, 5,
   "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC", "Yellow,Magenta,Cyan,K(Black),Overlay"},
  {"YMCKOK",       true,  true,  true,  false, false, false, false, 0x1F, 6,
   "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC,#000000",
   "Yellow,Magenta,Cyan,K(Black),Overlay,K(Black)"},
  {"hYMCKO",       true,  true,  true,  false, false, false, true,  0x1F, 5,
   "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC", "Yellow,Magenta,Cyan,K(Black),Overlay"},
  {"KO",           false, true,  true,  false, false, true,  false, 0x18, 2,
   "#000000,#CCCCCC", "K(Black),Overlay"},
  {"K",            false, true,  false, false, false, true,  false, 0x08, 1,
   "#000000", "K(Black)"},
  {"BO",           false, false, true,  true,  false, true,  false, 0x30, 2,
   "#333333,#CCCCCC", "Black,Overlay"},
  {"B",            false, false, false, true,  false, true,  false, 0x20, 1,
   "#000000", "Black"},
  {"BYMCKO",       true,  true,  true,  true,  false, false, true,  0x3F, 6,
   "#333333,#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC",
   "Black,Yellow,Magenta,Cyan,K(Black),Overlay"},
  {"YMCKFO",       true,  true,  true,  false, true,  false, true,  0x5F, 6,
   "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCFF,#CCCCCC",
   "Yellow,Magenta,Cyan,K(Black),Fluorescence,Overlay"},
  // A rewritable card has no ribbon: K carries the print, the overlay is merged into it.
  {"REWRITABLE",   false, true,  true,  false, false, false, false, 0x100, 0, "", ""},
};
// clang-format on

const RibbonInfo* FindRibbon(int32_t code) {
  if (code < 0 || code >= kRibbonCount) return nullptr;
  return &kRibbons[code];
}
