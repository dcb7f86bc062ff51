// workspace.h - The working record of one page conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panel_set.h"
#include "zelto_config.h"

constexpr int kToneTableSize = 256;

// Four RGB images of the page, 3 bytes per pixel, rows top-down.
struct WorkImages {
  ByteBuffer rgbColor;
  ByteBuffer rgbResin;
  ByteBuffer rgbOverlay;
  ByteBuffer rgbFluorescent;
  // Without rgbColor the colour picture is read straight from the page's colour bitmap, when no
  // stage before colour separation changes it: color_rows is its top row, the rows below lie
  // color_stride bytes apart, and white_row stands for the card's last row, which colour
  // separation takes as white.
  const uint8_t* color_rows = nullptr;
  ptrdiff_t color_stride = 0;
  ByteBuffer white_row;
};

// Fields of the 20-byte PRN page-job header (serialised little-endian by the writer).
struct PrnHeader {
  uint8_t magic[2];  // 'C', 'P'
  uint8_t version;   // 2
  uint8_t job_flags;
  uint32_t total_length;
  uint16_t track_flags;
  uint16_t panel_mask;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t rows;
  uint16_t columns;
};
constexpr uint32_t kPrnHeaderSize = 20;

constexpr uint32_t kTrackBlockTextSize = 4096;
constexpr uint32_t kTrackBlockSize = 4 + kTrackBlockTextSize;
constexpr int kTrackCount = 4;  // tracks 1, 2, 3 and the JIS track

struct TrackBlock {
  uint8_t track;       // 1, 2, 4 or 8
  uint8_t coercivity;  // 0 low, 3 high
  uint16_t text_length;
  char text[kTrackBlockTextSize];
};

struct PrnWorkspace {
  uint8_t toneYellow[kToneTableSize];
  uint8_t toneMagenta[kToneTableSize];
  uint8_t toneCyan[kToneTableSize];
  uint8_t toneResinBlack[kToneTableSize];
  uint8_t toneDyeBlack[kToneTableSize];
  WorkImages images;
  PrnHeader header;
  TrackBlock tracks[kTrackCount];
  PlaneSet planes;
};

// Row length and rows of the page's planes: only a landscape page (orientation 2) is turned a
// quarter, so that the card is printed along its length; every other page keeps its geometry.
inline void PlaneGeometry(const ZeltoConfig& config, int32_t* width, int32_t* height) {
  const bool turned = config.prop.orientation == 2;
  *width = turned ? config.prop.height : config.prop.width;
  *height = turned ? config.prop.width : config.prop.height;
}
