// plain_rows.h - The stages' plain row loops, written once as ordinary C++ and compiled for every
// instruction set Highway knows on the architecture, so that the compiler vectorises each copy
// for its own vectors; the widest the processor runs is taken (see vector_width.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Every level v of the row becomes v x factor / 255, truncated, at most 255 (factor at most 383).
void ScaleRow(uint8_t* row, size_t width, uint32_t factor);

// The sum of a row's values.
uint32_t RowSum(const uint8_t* row, size_t width);

// Dye black under the colours of n pixels: b the smallest of y, m and c; then y and c lifted by 3
// below 253.
void AddUnderColour(uint8_t* b, uint8_t* y, const uint8_t* m, uint8_t* c, size_t n);

// out[x] = row[x]^2 / 255, truncated, for x from 0 to width - 1.
void SquareRow(const uint8_t* row, size_t width, uint8_t* out);

// to[i] = the larger of to[i] and from[i] for n bytes.
void MaxBytes(uint8_t* to, const uint8_t* from, size_t n);
