// workspace.h - The working record of one page conversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "panel_set.h"
#include "prn_format.h"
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

constexpr int kWorkImageCount = 4;

// The four work images in one list, each with the page bitmap it starts as.
struct WorkImageSource {
  ByteBuffer WorkImages::*image;
  ByteBuffer ZeltoBmp::*bitmap;
};
inline constexpr WorkImageSource kWorkImageSources[kWorkImageCount] = {
    {&WorkImages::rgbColor, &ZeltoBmp::pColor},
    {&WorkImages::rgbResin, &ZeltoBmp::pResin},
    {&WorkImages::rgbOverlay, &ZeltoBmp::pOverlay},
    {&WorkImages::rgbFluorescent, &ZeltoBmp::pFluorescent},
};

// 'WorkImagePixels()' - The pixels of the four work images (nullptr for one that is absent), in the
// order above, for the steps that treat them all alike.
inline std::array<uint8_t*, kWorkImageCount> WorkImagePixels(const WorkImages& images) {
  std::array<uint8_t*, kWorkImageCount> pixels{};
  for (int i = 0; i < kWorkImageCount; ++i) pixels[i] = (images.*kWorkImageSources[i].image).get();
  return pixels;
}

struct PrnWorkspace {
  // The page prints without dye colours (IsMonochromePage), settled before the planes are made;
  // the planes and every stage follow it.
  bool monochrome;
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

// 'PlaneGeometry()' - Row length and rows of the page's planes.
//
// Only a landscape page is turned a quarter, so that the card is printed along its length; every
// other page keeps its geometry.
inline void PlaneGeometry(const ZeltoConfig& config, int32_t* width, int32_t* height) {
  const bool turned = config.prop.orientation == kOrientationLandscape;
  *width = turned ? config.prop.height : config.prop.width;
  *height = turned ? config.prop.width : config.prop.height;
}
