// plane_encoder.h - A plane as row records, 12 bit planes per row, run-coded.
//
// Every plane row goes to the printer as a 28-byte row record (the sum of its levels and, for
// each of the 12 bit planes, how many pixels set it), then the row's 12 bit planes packed 8
// pixels to a byte and run-coded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prn_format.h"

// Rows of a half panel of the hYMCKO ribbon.
constexpr int32_t kHalfPanelRows = 450;

// Worst-case encoded size of one row of width pixels (all literal runs), row record included.
size_t MaxEncodedRowSize(int32_t width);
// Bytes the destination must hold to encode rows rows of width pixels, including the slack the
// run coder uses while it writes.
size_t EncodeBufferSize(int32_t width, int32_t rows);

// Bytes of the row buffer that EncodeRows needs for rows of width pixels.
size_t RowBufferSize(int32_t width);
// Encodes rows first to last (inclusive) of the plane into dst with the caller's row buffer of
// RowBufferSize bytes; returns the bytes written. dst must hold their worst case and the run
// coder's slack.
size_t EncodeRows(uint8_t* dst, const uint8_t* plane, int32_t width, int32_t first, int32_t last,
                  uint8_t* row_buffer);
// The encoding window that EncodePlaneWindow codes, rows a to b; false when no row has content.
bool FindEncodingWindow(const uint8_t* plane, int32_t width, int32_t height, int half_panel,
                        int32_t quality_mode, int32_t* a, int32_t* b);

// Encodes every row; returns the byte count written to dst, or -1 when the encoder's row
// buffer could not be had (nothing usable is then in dst).
int32_t EncodePlane(uint8_t* dst, const uint8_t* plane, int32_t width, int32_t height);
// Encodes the window of rows that carry content; stores its first row in first_row. Returns
// the byte count written (0 for a plane without content), or -1 when the row buffer could
// not be had.
int32_t EncodePlaneWindow(uint16_t* first_row, int half_panel, int32_t quality_mode, uint8_t* dst,
                          const uint8_t* plane, int32_t width, int32_t height);
