// separation.h - Work images to panel planes: dye colours, resin black, overlay, fluorescent.
#pragma once

#include <cstdint>

#include "workspace.h"
#include "zelto_config.h"

// Fills the page's planes and turns them by 180 degrees; may set oemdev.dwDocColor to 1.
void SeparateColours(ZeltoConfig* config, PrnWorkspace* workspace, int32_t width, int32_t height);
