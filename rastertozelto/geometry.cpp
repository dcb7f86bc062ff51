// geometry.cpp - Flips and turns.
#include "geometry.h"

// Not built yet.
void FlipWorkImages(const ZeltoConfig&, PrnWorkspace*, int32_t, int32_t) {}
void RotateImage90(uint8_t*, int32_t, int32_t) {}
void ReversePlane(uint8_t*, int32_t, int32_t) {}
