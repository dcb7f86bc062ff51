// prn_reader.h - Reads PRN page jobs back: header, track blocks, plane records, decoded planes.
//
// Every size in the stream is checked against the bytes at hand: a truncated or hostile stream
// gives an error with the byte offset of the first fault, never a read outside the input.
//
// The check is strict: besides the framing (magic, version, lengths that add up, windows inside
// the plane) every row record is decoded and its sum and twelve counts compared with the pixels
// its runs carry, padding bits beyond the row must be 0, the thermometer planes must form a
// thermometer code, and the runs must end exactly at the end of the row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prn_format.h"

// A plane is decoded into pixels only up to this many pixels (4096 x 4096, far above any card
// page); larger planes are checked row by row all the same but keep no pixels.
constexpr uint64_t kPrnMaxDecodedPlanePixels = uint64_t{1} << 24;
// ReadPrnStream and ReadPrnFile keep the pixels of at most this many pixels in all; planes
// beyond that are checked but keep no pixels.
constexpr uint64_t kPrnMaxDecodedStreamPixels = uint64_t{1} << 28;

struct PrnTrack {
  uint8_t track;  // 1, 2, 4 or 8
  uint8_t coercivity;
  uint16_t text_length;
  std::string text;
  size_t offset;  // of the block in the stream
};

struct PrnPlane {
  uint8_t panel;     // panel bit
  uint8_t encoding;  // 0 whole plane, 2 window
  uint16_t first_row;
  uint32_t length;       // encoded bytes
  size_t offset;         // of the record head in the stream
  uint32_t window_rows;  // rows carried by the record
  // rows x columns decoded 8-bit values; rows outside a window are 0.
  std::vector<uint8_t> pixels;
  bool decoded = false;       // pixels holds the plane (false only for planes too large to keep)
  uint64_t inked_pixels = 0;  // pixels with a value above 0
  uint64_t value_sum = 0;     // sum of every pixel value
};

struct PrnJob {
  size_t offset;  // of the header in the stream
  uint8_t version;
  uint8_t job_flags;
  uint32_t total_length;
  uint16_t track_flags;
  uint16_t panel_mask;
  uint16_t rows;
  uint16_t columns;
  std::vector<PrnTrack> tracks;
  std::vector<PrnPlane> planes;  // in stream order
  bool rewritable_tail;          // the 8 closing zero bytes of a rewritable-card job
};

struct PrnError {
  size_t offset = 0;
  std::string reason;
};

// Reads one job starting at *pos; on success *pos is just past it.
bool ReadPrnJob(const uint8_t* data, size_t size, size_t* pos, PrnJob* job, PrnError* error);
// Reads every job of a stream; an empty stream has no job and is valid.
// Skips the printer's status requests at *pos: a printer's stream has them between its jobs.
// The number skipped.
size_t SkipStatusRequests(const uint8_t* data, size_t size, size_t* pos);
bool ReadPrnStream(const uint8_t* data, size_t size, std::vector<PrnJob>* jobs, PrnError* error);
// Same for a file; a file that cannot be read is an error at offset 0.
bool ReadPrnFile(const std::string& path, std::vector<PrnJob>* jobs, PrnError* error);

// ReadPrnBytes' result when the bytes do not fit in memory.
constexpr int kPrnOutOfMemory = -1;
// Reads an open file (or standard input) to its end into bytes, as ReadPrnFile reads its file.
// 0 when every byte was read, the errno of a failed read, or kPrnOutOfMemory.
int ReadPrnBytes(FILE* file, std::vector<uint8_t>* bytes);

// The plane of a job with this panel bit, or nullptr.
const PrnPlane* FindPlane(const PrnJob& job, uint8_t panel);

// The panel's letter ("Y", "M", "C", "K", "O", "B", "F"), or "?" for anything else.
const char* PrnPanelName(uint8_t panel);
