// bit_planes.h - The plane encoder's two vector kernels: splitting a row into its bit planes and
// marking the bytes of a sequence that equal the byte before them.
//
// Both are written once with Google Highway's portable vectors and run, on every architecture,
// with the widest instruction set the processor has, in vectors of up to 32 bytes (see
// vector_width.h). Every choice gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Bit planes of a row, as the printer packs them.
inline constexpr int kBitPlanesOfRow = 12;

// Splits width pixels of row into 12 bit planes of n = (width + 7) / 8 bytes each at bits (plane
// k at bits + k x n; the first pixel of each group of 8 in the top bit, bits past the row's end 0),
// and adds each plane's set bits to counts[k] and the row's levels to *sum. Planes 0 to 6 are the
// thermometer code of the top three bits (plane k set from level 224 - 32k up), planes 7 to 11
// the low five bits, the most significant first.
void PackBitPlanes(uint8_t* bits, const uint8_t* row, size_t width, size_t n, uint32_t* counts,
                   uint32_t* sum);

// Sets bit i % 8 of byte i / 8 of marks when in[i] equals in[i - 1], for i from 0 to len - 1; the
// bits past len up to the next multiple of 64 are written too (marks holds (len + 63) / 64 x 8
// bytes), and in[-1] and up to 63 bytes past in[len - 1] may be read.
void MarkEqualBytes(const uint8_t* in, size_t len, uint8_t* marks);
