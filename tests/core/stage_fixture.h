// stage_fixture.h - A small page workspace for the stage tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workspace.h"
#include "zelto_config.h"

namespace zt {

// One page's configuration and workspace, W x H pixels. The configuration is the one the job
// settings build for a plain one-sided card on the ribbon (zt::kPlainCard): flips "Normal",
// media "Standard" on both sides, no lamination, threshold halftoning, every colour setting 0.
struct StagePage {
  ZeltoConfig config{};
  std::unique_ptr<PrnWorkspace> workspace;
  int32_t width = 0;
  int32_t height = 0;

  StagePage(int32_t w, int32_t h, int32_t ribbon = kRibbonYMCKO);

  // Work images as ConvertPage starts them: colour and resin white, overlay black, fluorescent
  // white.
  void ResetImages();
  // Decides whether the page is monochrome from the configuration as it is now and creates the
  // planes that follow from it, all zeros. Call it again after changing the side or the ribbon.
  void MakePlanes();
  // Tone tables of the current colour settings.
  void BuildTones();

  uint8_t* Color() { return workspace->images.rgbColor.get(); }
  uint8_t* Resin() { return workspace->images.rgbResin.get(); }
  uint8_t* Overlay() { return workspace->images.rgbOverlay.get(); }
  uint8_t* Fluorescent() { return workspace->images.rgbFluorescent.get(); }
  uint8_t* Plane(int slot) { return workspace->planes.slot[slot].plane.get(); }
  size_t Pixels() const { return static_cast<size_t>(width) * height; }

  void SetPixel(uint8_t* image, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
  std::vector<uint8_t> PixelAt(uint8_t* image, int32_t x, int32_t y) const;
  // Plane byte of work-image pixel (x, y) after the half turn of colour separation.
  uint8_t Turned(int slot, int32_t x, int32_t y);
};

}  // namespace zt
