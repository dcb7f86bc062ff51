// prn_builder.h - Builds PRN jobs byte by byte for the reader and tool tests.
//
// The run coder here is deliberately simple (repeats of four or more, literals otherwise): any
// correct run coding must read back the same, so the tests do not depend on the driver's coder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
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

namespace pb {

// An upright picture of a card side, one 8-bit plane per panel bit.
struct Card {
  uint16_t rows = 0;
  uint16_t columns = 0;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> planes;  // in emission order
};

// The job that prints the card: each plane turned by 180 degrees as the printer takes it,
// encoded whole. panel_mask is the OR of the panels unless given.
Job CardJob(const Card& card, uint8_t flags = 0, uint16_t panel_mask = 0);

// A colour test card (YMCKO): colour bars, a grey ramp, resin black lettering, overlay
// everywhere but a chip window.
Card ColourTestCard(uint16_t columns, uint16_t rows);
// A black text card (K): lines of lettering in resin black.
Card BlackTextCard(uint16_t columns, uint16_t rows);

// Draws text in a 5 x 7 pixel font scaled by scale into a plane of the given width.
void DrawText(std::vector<uint8_t>* plane, uint32_t width, uint32_t x, uint32_t y, int scale,
              const std::string& text, uint8_t value = 255);

}  // namespace pb
