// tone_curves.h - The 256-entry tone tables of the dye panels and of the resin black.
#pragma once

#include <cstdint>

#include "workspace.h"
#include "zelto_config.h"

// Power curve of the adjustment a + b, entries 0 to n.
void BuildPowerCurve(uint8_t* table, int n, int32_t a, int32_t b);
// Power segment to the middle of the table, then a straight line; entries 0 to n.
void BuildTwoSegmentCurve(uint8_t* table, int n, int32_t a, int32_t b);

// The same curves for an adjustment sum already formed in 64 bits, so that settings near the
// 32-bit limits (and their negations) cannot overflow.
void BuildPowerCurveOfSum(uint8_t* table, int n, int64_t sum);
void BuildTwoSegmentCurveOfSum(uint8_t* table, int n, int64_t sum);

// Builds the page's five tone tables from its colour settings, in the order yellow, magenta,
// cyan, resin black, dye black.
void BuildToneTables(const ZeltoOemDev& oemdev, PrnWorkspace* workspace);
