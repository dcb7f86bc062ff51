// workspace.h - The working record of one page conversion.
#pragma once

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
