// convert_page.cpp - The page conversion driver: work images, stages, PRN job.
//
// The stages run in the order the printer's rules give them, each seeing what the one before
// left. Within a stage the panels, and bands of rows of each panel, are independent, so each
// stage runs its pieces side by side on the conversion threads (row_bands.h) and the next stage
// starts when all are done. Every piece writes its own rows only: the job's bytes are the same
// on any number of threads.
#include "convert_page.h"

#include <array>
#include <cstring>
#include <vector>

#include "buffer.h"
#include "geometry.h"
#include "panel_set.h"
#include "prn_writer.h"
#include "protected_areas.h"
#include "refinement.h"
#include "row_bands.h"
#include "separation.h"
#include "tone_curves.h"
#include "worker_pool.h"

namespace {

// 'PageBitmapsReady()' - True when the page bitmaps are there (the layers' only when drawn into)
// and hold the page's geometry.
bool PageBitmapsReady(const ZeltoConfig& config) {
  const int64_t width = config.prop.width, height = config.prop.height;
  if (!PageBitmapsHold(width, height)) return false;
  if (3 * width * height > static_cast<int64_t>(config.bmp.bitmap_bytes)) return false;
  for (const WorkImageSource& source : kWorkImageSources) {
    if (source.bitmap != &ZeltoBmp::pColor && config.bmp.layers_blank) continue;
    if (!(config.bmp.*source.bitmap)) return false;
  }
  return true;
}

// 'CopyBitmap()' - Copies rows first to end - 1 of a bottom-up page bitmap into a top-down work
// image.
void CopyBitmap(uint8_t* image, const uint8_t* bitmap, size_t row_bytes, int32_t rows,
                int32_t first, int32_t end) {
  for (int32_t r = first; r < end; ++r) {
    std::memcpy(image + static_cast<size_t>(r) * row_bytes,
                bitmap + static_cast<size_t>(rows - 1 - r) * row_bytes, row_bytes);
  }
}

// 'ColourStaysAsCaptured()' - True when no stage before colour separation changes the colour
// picture: no flip, no quarter turn, no protected area of the card media, blank layers. Separation
// can then read it from the page's colour bitmap as it is.
bool ColourStaysAsCaptured(const ZeltoConfig& config) {
  const uint32_t flip = static_cast<uint32_t>(config.oemdev.dwDocFlip);
  const uint32_t side_flip = config.prop.side == kSideFront ? flip & 0xFF : (flip >> 8) & 0xFF;
  const int32_t media =
      config.prop.side == kSideFront ? config.oemdev.dwDocMediaFront : config.oemdev.dwDocMediaBack;
  return config.bmp.layers_blank && side_flip == 0 &&
         config.prop.orientation != kOrientationLandscape && media == kMediaStandard;
}

// 'MakeWorkImages()' - AllocWorkImages and CopyPageBitmaps. While the page's layers are blank
// (nothing drew into the resin, overlay and fluorescent bitmaps) only the colour image is made:
// the stages take an absent layer image as its fill value.
int MakeWorkImages(const ZeltoConfig& config, PrnWorkspace* workspace) {
  const size_t row_bytes = 3 * static_cast<size_t>(config.prop.width);
  const int32_t rows = config.prop.height;
  WorkImages& images = workspace->images;
  const size_t bytes = row_bytes * static_cast<size_t>(rows);
  if (ColourStaysAsCaptured(config)) {
    // Colour separation reads the colour bitmap's rows from the last one up, and a white row
    // for the card's last row.
    images.white_row = AllocBuffer(row_bytes);
    if (!images.white_row) return 0;
    std::memset(images.white_row.get(), 0xFF, row_bytes);
    images.color_rows = config.bmp.pColor.get() + (rows > 0 ? (rows - 1) * row_bytes : 0);
    images.color_stride = -static_cast<ptrdiff_t>(row_bytes);
    return 1;
  }
  if (config.bmp.layers_blank) {
    images.rgbColor = AllocBuffer(bytes);
    if (!images.rgbColor) return 0;
  } else if (!AllocWorkImages(&images, bytes)) {
    return 0;
  }
  CopyPageBitmaps(config, workspace);
  return 1;
}

// 'MakeOverlayForMasking()' - A card media with protected areas whitens them in the overlay too (or
// all of it): a blank overlay layer then needs its image. False when it cannot be had.
bool MakeOverlayForMasking(const ZeltoConfig& config, PrnWorkspace* workspace, size_t bytes) {
  WorkImages& images = workspace->images;
  const int32_t media =
      config.prop.side == kSideFront ? config.oemdev.dwDocMediaFront : config.oemdev.dwDocMediaBack;
  if (images.rgbOverlay || !config.bmp.layers_blank || media == kMediaStandard) return true;
  images.rgbOverlay = AllocBuffer(bytes);
  if (!images.rgbOverlay) return false;
  std::memset(images.rgbOverlay.get(), 0x00, bytes);
  return true;
}

// 'TurnLandscapePage()' - Turn the work images of a landscape page a quarter, side by side, so
// that the card is printed along its length. An absent layer image (a blank layer) is its fill
// value and needs no turning. 0 when one of them could not be turned.
int TurnLandscapePage(const ZeltoConfig& config, WorkImages* images) {
  if (config.prop.orientation != kOrientationLandscape) return 1;
  const std::array<uint8_t*, kWorkImageCount> turned = WorkImagePixels(*images);
  int results[kWorkImageCount] = {1, 1, 1, 1};
  RunTasks(turned.size(), [&](size_t i) {
    if (turned[i] != nullptr)
      results[i] = RotateImage90(turned[i], config.prop.width, config.prop.height);
  });
  for (int result : results) {
    if (!result) return 0;
  }
  return 1;
}

// 'BuildPlanes()' - Take the work images through the stages to the finished planes, each stage
// seeing what the one before left. 0 when a stage could not do its work: the planes would not be
// the card the page asks for, and no job is made of them.
int BuildPlanes(const ZeltoConfig& config, PrnWorkspace* workspace) {
  FlipWorkImages(config, workspace, config.prop.width, config.prop.height);
  if (!TurnLandscapePage(config, &workspace->images)) return 0;
  int32_t width = 0;
  int32_t height = 0;
  PlaneGeometry(config, &width, &height);
  const size_t pixels =
      static_cast<size_t>(config.prop.width) * static_cast<size_t>(config.prop.height);
  if (!MakeOverlayForMasking(config, workspace, 3 * pixels)) return 0;
  MaskProtectedAreas(config, workspace, width, height);
  SeparateColours(config, workspace, width, height);
  // Planes left without heat compensation would not be the card the page asks for.
  return RefinePanels(config, workspace, width, height);
}

}  // namespace

// 'AllocWorkImages()' - Create the four work images of size bytes each; 0 with none left when one
// fails.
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

// 'CopyPageBitmaps()' - Copy the page bitmaps, bottom row first, into the top-down work images
// that exist, in bands side by side.
void CopyPageBitmaps(const ZeltoConfig& config, PrnWorkspace* workspace) {
  const size_t row_bytes = 3 * static_cast<size_t>(config.prop.width);
  const int32_t rows = config.prop.height;
  const std::vector<RowBand> bands = PageBands(rows);
  const size_t count = bands.size() * kWorkImageCount;
  RunTasks(count, [&](size_t i) {
    const WorkImageSource& source = kWorkImageSources[i % kWorkImageCount];
    uint8_t* image = (workspace->images.*source.image).get();
    if (image == nullptr) return;
    const RowBand& band = bands[i / kWorkImageCount];
    CopyBitmap(image, (config.bmp.*source.bitmap).get(), row_bytes, rows, band.first, band.end);
  });
}

// 'FreeWorkImages()' - Release the four work images.
void FreeWorkImages(WorkImages* images) {
  for (const WorkImageSource& source : kWorkImageSources) (images->*source.image).reset();
  images->white_row.reset();
  images->color_rows = nullptr;
  images->color_stride = 0;
}

// 'ConvertPage()' - Convert the captured page into its PRN job; the job's length, 0 on failure.
uint32_t ConvertPage(const ZeltoConfig& config) {
  // The page loop refuses pages larger than the bitmaps; a page that got here anyway is not
  // read past their end.
  if (!PageBitmapsReady(config)) return 0;
  const ZeltoProp& prop = config.prop;
  const size_t pixels = static_cast<size_t>(prop.width) * static_cast<size_t>(prop.height);

  PrnWorkspace workspace{};
  if (!MakeWorkImages(config, &workspace)) return 0;
  // Whether the page prints in colour decides which planes it has and what every stage does.
  workspace.monochrome = IsMonochromePage(config);
  // Colour separation writes every byte of every plane that reaches the job, and no stage reads
  // the others, so the planes need no clearing.
  if (!AllocPlaneSet(&workspace.planes, static_cast<uint32_t>(config.oemdev.dwDocRibbon),
                     workspace.monochrome ? kDocMonochrome : kDocColour, pixels)) {
    FreeWorkImages(&workspace.images);
    return 0;
  }
  BuildToneTables(config.oemdev, &workspace);

  const int ok = BuildPlanes(config, &workspace) && WritePrnJob(config, &workspace) == 1;
  FreeWorkImages(&workspace.images);
  FreePlaneSet(&workspace.planes);
  return ok ? workspace.header.total_length : 0;
}
