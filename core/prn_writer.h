// prn_writer.h - Lays out the PRN page job in the configuration's job buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panel_set.h"
#include "ribbons.h"
#include "workspace.h"
#include "zelto_config.h"

// 1 when the complete job is at the start of bmp.lpPRN (its length in workspace->header),
// 0 on failure.
int WritePrnJob(ZeltoConfig* config, PrnWorkspace* workspace);

// The writer in three steps, so that the page conversion can encode the planes, and bands of
// rows of each, side by side: PrepareWriter settles the header, the planes the job carries and
// the rows of each, and takes every buffer; EncodeBand codes one band of one plane (the bands
// are independent of each other); FinishWriter lays the job out. WritePrnJob is the three in
// a row with one band a plane.
constexpr int kMostBands = 16;

struct EncodedBand {
  int32_t first = 0;  // plane rows first to end - 1
  int32_t end = 0;
  size_t offset = 0;  // where the band's encoding starts in the plane's scratch buffer
  size_t length = 0;
  ByteBuffer row_buffer;
};

struct EncodedPlane {
  bool encoded = false;  // the job carries the plane
  int bands = 0;
  ByteBuffer scratch;
  EncodedBand band[kMostBands];
};

struct WriterPlan {
  int32_t width = 0;
  int32_t height = 0;
  const RibbonInfo* ribbon = nullptr;  // the job's ribbon; none on an encoding-only job
  EncodedPlane plane[kSlotCount];
};

// 1 when the planes can be encoded in up to bands bands each, 0 when the job cannot be made.
int PrepareWriter(ZeltoConfig* config, PrnWorkspace* workspace, int bands, WriterPlan* plan);
void EncodeBand(PrnWorkspace* workspace, WriterPlan* plan, int slot, int band);
// 1 when the complete job is at the start of bmp.lpPRN, 0 on failure.
int FinishWriter(ZeltoConfig* config, PrnWorkspace* workspace, WriterPlan* plan);
