// separation.h - Work images to panel planes: dye colours, resin black, overlay, fluorescent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "workspace.h"
#include "zelto_config.h"

// Fills the page's planes that reach its job (PlaneReachesJob) and turns them by 180 degrees,
// SeparateRows over bands of rows on the conversion threads. A monochrome page (the
// workspace's decision) takes the picture to black. An absent resin, overlay or fluorescent image
// stands for its layer's fill value (white, black, white) in every pixel, as the page conversion
// leaves out the images of blank layers.
void SeparateColours(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                     int32_t height);

// What colour separation does with a page, settled once before any plane is filled.
struct SeparationPlan {
  int32_t width;       // working row length
  int32_t height;      // working rows
  bool monochrome;     // black-only ribbon or back side: the picture goes to black
  bool extract_black;  // dark colour pixels print in resin black
  bool dye_black;      // BO and B: continuous-tone dye black from the resin image
  int dither;          // resin black halftoning: 0 threshold, 1 random, 2 neighbourhood
  uint8_t resin_level;
  int32_t threshold;
  uint32_t noise;  // span of the dither noise
};

// The page's plan. Whitens the last row of the colour and resin images, as colour separation
// starts.
SeparationPlan PlanSeparation(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                              int32_t height);
// True when the slot's plane is filled by the halftoning that goes through the page in one
// piece (random and neighbourhood resin black), rather than in bands of rows.
bool HalftonedWhole(const SeparationPlan& plan, int slot);
// Scratch bytes that SeparateRows takes for the resin black or dye black plane of a band.
size_t SeparationScratchSize(int32_t width);
// Fills working rows first to end - 1 of one slot's plane (every byte of them, turned by half)
// and, for the black plane, their rows of the resin image. The slots are independent of each
// other; the black plane of a HalftonedWhole plan takes the whole page in one call, others any
// band. scratch (SeparationScratchSize bytes) may be null for the black planes, then rows
// that repeat are not recognised.
void SeparateRows(const SeparationPlan& plan, PrnWorkspace* workspace, int slot, int32_t first,
                  int32_t end, uint8_t* scratch);
