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
