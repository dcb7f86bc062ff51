// refinement.h - Heat compensation, row density adjustment and under-colour.
#pragma once

#include <cstdint>

#include "workspace.h"
#include "zelto_config.h"

// Heat compensation, then on colour pages density adjustment and under-colour. 1 when done, 0
// when heat compensation could not have its copies (the planes are then as separation left them).
int RefinePanels(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width, int32_t height);
void AdjustDensity(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                   int32_t height);

// The steps after heat compensation in pieces, for the page conversion driver which runs them
// in bands of rows side by side.
//
// True when the page's dye planes get the row-to-row density adjustment.
bool DensityApplies(const ZeltoConfig& config, const PrnWorkspace& workspace, int32_t width,
                    int32_t height);
// True when the page gets dye black under its colours.
bool UnderColourApplies(const ZeltoConfig& config, const PrnWorkspace& workspace);
// Adjusts rows first to end - 1 of one dye plane; sums holds the sum of every row of the plane
// as it entered the step.
void AdjustDensityRows(uint8_t* plane, int32_t width, const uint32_t* sums, int32_t first,
                       int32_t end);
// Dye black under the colours of pixels first to end - 1.
void AddUnderColourPixels(PlaneSet* planes, size_t first, size_t end);
