// stage_fixture.cpp - A small page workspace for the stage tests.
#include "stage_fixture.h"

#include <cstring>
#include <string>

#include "buffer.h"
#include "job_config.h"
#include "panel_set.h"
#include "tone_curves.h"

namespace zt {

// 'StagePage::StagePage()' - A plain one-sided card of w x h pixels on the ribbon, for any stage.
StagePage::StagePage(int32_t w, int32_t h, int32_t ribbon)
    : config(JobConfig(std::string(kPlainCard) + " " + RibbonOption(ribbon), w, h)),
      workspace(std::make_unique<PrnWorkspace>()),
      width(w),
      height(h) {
  ResetImages();
  MakePlanes();
  BuildTones();
}

// 'StagePage::ResetImages()' - Set the work images as ConvertPage starts them: colour and resin
// white, overlay black, fluorescent white.
void StagePage::ResetImages() {
  const size_t bytes = 3 * Pixels();
  WorkImages& images = workspace->images;
  images.rgbColor = AllocBuffer(bytes);
  images.rgbResin = AllocBuffer(bytes);
  images.rgbOverlay = AllocBuffer(bytes);
  images.rgbFluorescent = AllocBuffer(bytes);
  std::memset(images.rgbColor.get(), 0xFF, bytes);
  std::memset(images.rgbResin.get(), 0xFF, bytes);
  std::memset(images.rgbOverlay.get(), 0x00, bytes);
  std::memset(images.rgbFluorescent.get(), 0xFF, bytes);
}

// 'StagePage::MakePlanes()' - Decide whether the page is monochrome and create its planes, all
// zeros, as the page conversion does.
void StagePage::MakePlanes() {
  FreePlaneSet(&workspace->planes);
  workspace->monochrome = IsMonochromePage(config);
  AllocPlaneSet(&workspace->planes, static_cast<uint32_t>(config.oemdev.dwDocRibbon),
                workspace->monochrome ? kDocMonochrome : kDocColour, Pixels());
  ClearPlaneSet(&workspace->planes, Pixels());
}

// 'StagePage::BuildTones()' - Build the tone tables of the current colour settings.
void StagePage::BuildTones() {
  BuildToneTables(config.oemdev, workspace.get());
}

// 'StagePage::SetPixel()' - Set pixel (x, y) of an RGB work image.
void StagePage::SetPixel(uint8_t* image, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* px = image + 3 * (static_cast<size_t>(y) * width + x);
  px[0] = r;
  px[1] = g;
  px[2] = b;
}

// 'StagePage::PixelAt()' - The three bytes of pixel (x, y) of an RGB work image.
std::vector<uint8_t> StagePage::PixelAt(uint8_t* image, int32_t x, int32_t y) const {
  const uint8_t* px = image + 3 * (static_cast<size_t>(y) * width + x);
  return {px[0], px[1], px[2]};
}

// 'StagePage::Turned()' - Plane byte of work-image pixel (x, y) after separation's half turn.
uint8_t StagePage::Turned(int slot, int32_t x, int32_t y) {
  return Plane(slot)[Pixels() - 1 - (static_cast<size_t>(y) * width + x)];
}

}  // namespace zt
