// plane_encoder.h - A plane as row records, 12 bit planes per row, run-coded.
#pragma once

#include <cstddef>
#include <cstdint>

// Worst-case encoded size of one row of width pixels (all literal runs), row record included.
size_t MaxEncodedRowSize(int32_t width);
// Bytes the destination must hold to encode rows rows of width pixels, including the slack the
// run coder uses while it writes.
size_t EncodeBufferSize(int32_t width, int32_t rows);

// Encodes every row; returns the byte count written to dst.
int32_t EncodePlane(uint8_t* dst, const uint8_t* plane, int32_t width, int32_t height);
// Encodes the window of rows that carry content; stores its first row in first_row.
int32_t EncodePlaneWindow(uint16_t* first_row, int half_panel, int32_t quality_mode, uint8_t* dst,
                          const uint8_t* plane, int32_t width, int32_t height);
