// convert_page.cpp - The page conversion driver: work images, stages, PRN job.
#include "convert_page.h"

#include <cstring>

#include "buffer.h"
#include "geometry.h"
#include "panel_set.h"
#include "prn_writer.h"
#include "protected_areas.h"
#include "refinement.h"
#include "separation.h"
#include "tone_curves.h"

namespace {

// True when the page's geometry fits the page bitmaps it was captured into.
bool PageFitsBitmaps(const ZeltoConfig& config) {
  const int64_t width = config.prop.width, height = config.prop.height;
  return PageBitmapsHold(width, height) &&
         3 * width * height <= static_cast<int64_t>(config.bmp.bitmap_bytes) && config.bmp.pColor &&
         config.bmp.pResin && config.bmp.pOverlay && config.bmp.pFluorescent;
}

// Copies a bottom-up page bitmap into a top-down work image.
void CopyBitmap(uint8_t* image, const uint8_t* bitmap, size_t row_bytes, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(image + static_cast<size_t>(r) * row_bytes,
                bitmap + static_cast<size_t>(rows - 1 - r) * row_bytes, row_bytes);
  }
}

}  // namespace

int AllocWorkImages(WorkImages* images, size_t size) {
  ByteBuffer* slots[] = {&images->rgbColor, &images->rgbResin, &images->rgbOverlay,
                         &images->rgbFluorescent};
  for (ByteBuffer* slot : slots) {
    *slot = AllocBuffer(size);
    if (!*slot) {
      FreeWorkImages(images);
      return 0;
    }
  }
  return 1;
}

void CopyPageBitmaps(const ZeltoConfig& config, PrnWorkspace* workspace) {
  const size_t row_bytes = 3 * static_cast<size_t>(config.prop.width);
  const int32_t rows = config.prop.height;
  WorkImages& images = workspace->images;
  CopyBitmap(images.rgbColor.get(), config.bmp.pColor.get(), row_bytes, rows);
  CopyBitmap(images.rgbResin.get(), config.bmp.pResin.get(), row_bytes, rows);
  CopyBitmap(images.rgbOverlay.get(), config.bmp.pOverlay.get(), row_bytes, rows);
  CopyBitmap(images.rgbFluorescent.get(), config.bmp.pFluorescent.get(), row_bytes, rows);
}

void FreeWorkImages(WorkImages* images) {
  images->rgbColor.reset();
  images->rgbResin.reset();
  images->rgbOverlay.reset();
  images->rgbFluorescent.reset();
}

uint32_t ConvertPage(ZeltoConfig* config) {
  // The page loop refuses pages larger than the bitmaps; a page that got here anyway is not
  // read past their end.
  if (!PageFitsBitmaps(*config)) return 0;
  const ZeltoProp& prop = config->prop;
  const size_t pixels = static_cast<size_t>(prop.width) * static_cast<size_t>(prop.height);

  PrnWorkspace workspace{};
  if (!AllocWorkImages(&workspace.images, 3 * pixels)) return 0;
  CopyPageBitmaps(*config, &workspace);
  if (!AllocPlaneSet(&workspace.planes, static_cast<uint32_t>(config->oemdev.dwDocRibbon),
                     config->oemdev.dwDocColor, pixels)) {
    FreeWorkImages(&workspace.images);
    return 0;
  }
  ClearPlaneSet(&workspace.planes, pixels);
  BuildToneTables(config->oemdev, &workspace);

  FlipWorkImages(*config, &workspace, prop.width, prop.height);
  if (prop.orientation == 2) {
    WorkImages& images = workspace.images;
    RotateImage90(images.rgbColor.get(), prop.width, prop.height);
    RotateImage90(images.rgbResin.get(), prop.width, prop.height);
    RotateImage90(images.rgbFluorescent.get(), prop.width, prop.height);
    RotateImage90(images.rgbOverlay.get(), prop.width, prop.height);
  }
  int32_t width = 0;
  int32_t height = 0;
  PlaneGeometry(*config, &width, &height);
  MaskProtectedAreas(*config, &workspace, width, height);
  SeparateColours(config, &workspace, width, height);
  RefinePanels(*config, &workspace, width, height);

  const int ok = WritePrnJob(config, &workspace);
  FreeWorkImages(&workspace.images);
  FreePlaneSet(&workspace.planes);
  return ok == 1 ? workspace.header.total_length : 0;
}
