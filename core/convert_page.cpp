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

// True when the four page bitmaps are there and hold the page's geometry.
bool PageBitmapsReady(const ZeltoConfig& config) {
  if (!PageBitmapsHold(config.prop.width, config.prop.height)) return false;
  for (const WorkImageSource& source : kWorkImageSources) {
    if (!(config.bmp.*source.bitmap)) return false;
  }
  return true;
}

// Copies a bottom-up page bitmap into a top-down work image.
void CopyBitmap(uint8_t* image, const uint8_t* bitmap, size_t row_bytes, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(image + static_cast<size_t>(r) * row_bytes,
                bitmap + static_cast<size_t>(rows - 1 - r) * row_bytes, row_bytes);
  }
}

// 'TurnLandscapePage()' - Turn the work images of a landscape page a quarter, so that the card
// is printed along its length. 0 when one of them could not be turned.
int TurnLandscapePage(const ZeltoConfig& config, WorkImages* images) {
  if (config.prop.orientation != kOrientationLandscape) return 1;
  for (uint8_t* image : WorkImagePixels(*images)) {
    if (!RotateImage90(image, config.prop.width, config.prop.height)) return 0;
  }
  return 1;
}

// 'BuildPlanes()' - Take the work images through the stages to the finished planes, each stage
// seeing what the one before left. 0 when a stage could not do its work: the planes would not be
// the card the page asks for, and no job is made of them.
int BuildPlanes(ZeltoConfig* config, PrnWorkspace* workspace) {
  FlipWorkImages(*config, workspace, config->prop.width, config->prop.height);
  if (!TurnLandscapePage(*config, &workspace->images)) return 0;
  int32_t width = 0;
  int32_t height = 0;
  PlaneGeometry(*config, &width, &height);
  MaskProtectedAreas(*config, workspace, width, height);
  SeparateColours(config, workspace, width, height);
  return RefinePanels(*config, workspace, width, height);
}

}  // namespace

int AllocWorkImages(WorkImages* images, size_t size) {
  for (const WorkImageSource& source : kWorkImageSources) {
    ByteBuffer& image = images->*source.image;
    image = AllocBuffer(size);
    if (!image) {
      FreeWorkImages(images);
      return 0;
    }
  }
  return 1;
}

void CopyPageBitmaps(const ZeltoConfig& config, PrnWorkspace* workspace) {
  const size_t row_bytes = 3 * static_cast<size_t>(config.prop.width);
  const int32_t rows = config.prop.height;
  for (const WorkImageSource& source : kWorkImageSources) {
    CopyBitmap((workspace->images.*source.image).get(), (config.bmp.*source.bitmap).get(),
               row_bytes, rows);
  }
}

void FreeWorkImages(WorkImages* images) {
  for (const WorkImageSource& source : kWorkImageSources) (images->*source.image).reset();
}

uint32_t ConvertPage(ZeltoConfig* config) {
  // The page loop refuses pages larger than the bitmaps; a page that got here anyway is not
  // read past their end.
  if (!PageBitmapsReady(*config)) return 0;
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

  const int ok = BuildPlanes(config, &workspace) && WritePrnJob(config, &workspace) == 1;
  FreeWorkImages(&workspace.images);
  FreePlaneSet(&workspace.planes);
  return ok ? workspace.header.total_length : 0;
}
