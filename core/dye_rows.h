// dye_rows.h - The vector kernel of the dye separation: one row of RGB pixels through the tone
// tables into the turned Y, M and C plane rows, written once with Google Highway's portable
// vectors and run with the widest instruction set the processor has (see vector_width.h).
#pragma once

#include <cstddef>
#include <cstdint>

// For pixels 0 to width - 1 of src (3 bytes each, red, green, blue): yellow from blue, magenta
// from green, cyan from red, each through its table (tone[0] to tone[2], indexed by the
// component, held as 32-bit values 0 to 255); when extract_black is set, a pixel whose three
// components are all at most level gives no dye. Pixel x goes to out[c][-x]: the plane rows are
// written from their ends.
void SeparateDyeRow(const uint8_t* src, size_t width, const int32_t (*tone)[256],
                    bool extract_black, uint8_t level, uint8_t* const* out);
