// geometry.h - Flips and the quarter turn of landscape pages. (Colour separation writes the
// planes turned by half as it fills them.)
#pragma once

#include <cstdint>

#include "workspace.h"
#include "zelto_config.h"

// Mirrors the four work images as the side's flip setting asks.
void FlipWorkImages(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                    int32_t height);
// Turns an RGB image of width x height pixels a quarter turn clockwise, in place. 1 when done
// (an image without pixels has nothing to turn), 0 when no scratch copy could be had: the image
// is then unchanged.
int RotateImage90(uint8_t* image, int32_t width, int32_t height);
