// protected_areas.h - Chip and magnetic-stripe areas that must stay unprinted.
#pragma once

#include <cstdint>

#include "workspace.h"
#include "zelto_config.h"

void MaskProtectedAreas(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                        int32_t height);
