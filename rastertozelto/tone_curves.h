// tone_curves.h - The 256-entry tone tables of the dye panels and of the resin black.
#pragma once

#include <cstdint>

// Power curve of the adjustment a + b, entries 0 to n.
void BuildPowerCurve(uint8_t* table, int n, int32_t a, int32_t b);
// Power segment to the middle of the table, then a straight line; entries 0 to n.
void BuildTwoSegmentCurve(uint8_t* table, int n, int32_t a, int32_t b);
