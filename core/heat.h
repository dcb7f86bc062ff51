// heat.h - Heat compensation of the printed panels.
#pragma once

#include <cstdint>

#include "workspace.h"
#include "zelto_config.h"

// Lowers each panel value by the heat of the rows printed just before it. 1 when done, 0 when
// the copy set could not be had (the planes are then unchanged).
int CompensateHeat(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                   int32_t height);
