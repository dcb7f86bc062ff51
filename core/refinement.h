// refinement.h - Heat compensation, row density adjustment and under-colour.
#pragma once

#include <cstdint>

#include "workspace.h"
#include "zelto_config.h"

void RefinePanels(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                  int32_t height);
void AdjustDensity(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                   int32_t height);
