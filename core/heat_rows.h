// heat_rows.h - The vector kernel of heat compensation: one row lowered by the heat of its
// neighbours, written once with Google Highway's portable vectors and run with the widest
// instruction set the processor has (see vector_width.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Lowers pixels 0 to width - 1 of row in place: pixel x loses (up1[x] w1 + up2[x] w2 + (up2[x - 1]
// + up2[x + 1]) w3) / 10000, truncated, down to 0; a pixel equal to keep (when keep is not 0)
// stays; then every pixel is at most cap. up2[-1] and up2[width] are read. The weights are at
// most 10000 / 1.3^2, so that the sums stay below 2,400,000.
void LowerHeatRow(uint8_t* row, size_t width, const uint8_t* up1, const uint8_t* up2, int32_t w1,
                  int32_t w2, int32_t w3, uint8_t keep, uint8_t cap);
