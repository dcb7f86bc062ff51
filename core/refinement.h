// refinement.h - Heat compensation, row density adjustment and under-colour.
#pragma once

#include <cstdint>

#include "workspace.h"
#include "zelto_config.h"

// Heat compensation, then on colour pages density adjustment and under-colour, then the
// overlay wipe and, on a rewritable card, the overlay merged into resin black; each over bands
// of rows on the conversion threads. 1 when done, 0 when heat compensation could not have its
// memory (the planes are then as separation left them).
int RefinePanels(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width, int32_t height);
// The density adjustment of RefinePanels alone: the dye planes when DensityApplies.
void AdjustDensity(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                   int32_t height);

// True when the page's dye planes get the row-to-row density adjustment.
bool DensityApplies(const ZeltoConfig& config, const PrnWorkspace& workspace, int32_t width,
                    int32_t height);
// True when the page gets dye black under its colours.
bool UnderColourApplies(const ZeltoConfig& config, const PrnWorkspace& workspace);

// The last steps of RefinePanels alone. Without the lamination overlay the overlay plane goes
// out blank: every byte of it becomes 0.
void WipeOverlay(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width, int32_t height);
// On a rewritable card every resin black byte takes the overlay's where that is larger.
void MergeOverlayIntoBlack(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                           int32_t height);
