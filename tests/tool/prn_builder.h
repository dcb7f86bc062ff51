// prn_builder.h - Builds PRN jobs byte by byte for the reader and tool tests.
//
// The run coder here is deliberately simple (repeats of four or more, literals otherwise): any
// correct run coding must read back the same, so the tests do not depend on the driver's coder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pb {

// Row record and runs of one row of width pixels.
std::string EncodeRow(const uint8_t* values, uint32_t width);
// Rows first .. first + count - 1 of a plane of the given width.
std::string EncodeRows(const std::vector<uint8_t>& plane, uint32_t width, uint32_t first,
                       uint32_t count);

struct Plane {
  uint8_t panel;
  uint8_t encoding = 0;
  uint16_t first_row = 0;
  std::string data;  // encoded rows
};

struct Track {
  uint8_t track;
  uint8_t coercivity;
  std::string text;
};

struct Job {
  uint8_t flags = 0;
  uint16_t panel_mask = 0;
  uint16_t rows = 0;
  uint16_t columns = 0;
  std::vector<Track> tracks;
  std::vector<Plane> planes;
  bool rewritable_tail = false;
};

// The job's bytes, total_length and track_flags filled in.
std::string JobBytes(const Job& job);

// A whole-plane record of the plane.
Plane WholePlane(uint8_t panel, const std::vector<uint8_t>& plane, uint32_t width, uint32_t rows);

void Put16(std::string* bytes, size_t at, uint16_t value);
void Put32(std::string* bytes, size_t at, uint32_t value);

}  // namespace pb
