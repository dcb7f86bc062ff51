// convert_page.cpp - The page conversion driver: work images, stages, PRN job.
//
// The stages run in the order the printer's rules give them, and within a stage the panels,
// and bands of rows of each panel, are independent: colour separation fills every plane by
// itself, heat compensation and density adjustment look at the rows above a row only, and each
// band of a plane encodes by itself. So each stage hands its planes and bands out as tasks to
// the conversion threads (worker_pool.h), and the next stage starts when all are done. Every
// task writes its own rows only: the job's bytes are the same on any number of threads.
#include "convert_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "buffer.h"
#include "geometry.h"
#include "heat.h"
#include "panel_set.h"
#include "prn_writer.h"
#include "protected_areas.h"
#include "refinement.h"
#include "ribbons.h"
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

// A band of rows, first to end - 1.
struct Band {
  int32_t first;
  int32_t end;
};

// Rows of a band below which its fixed costs would show.
constexpr int32_t kFewestBandRows = 48;

// 'Bands()' - The page's rows in bands: enough that every thread has work whatever the number of
// panels, one when the conversion runs on the calling thread alone.
std::vector<Band> Bands(int32_t rows, int threads) {
  const int count =
      threads <= 1 ? 1 : std::clamp(std::min(2 * threads, rows / kFewestBandRows), 1, kMostBands);
  std::vector<Band> bands(static_cast<size_t>(count));
  for (int b = 0; b < count; ++b) {
    bands[b].first = static_cast<int32_t>(static_cast<int64_t>(rows) * b / count);
    bands[b].end = static_cast<int32_t>(static_cast<int64_t>(rows) * (b + 1) / count);
  }
  return bands;
}

// One piece of a stage: a band of one panel.
struct Piece {
  int slot;
  size_t band;
};

// 'RunPieces()' - Run one task for each piece of a stage, on the conversion threads.
void RunPieces(const std::vector<Piece>& pieces, const std::function<void(const Piece&)>& run) {
  RunTasks(pieces.size(), [&](size_t i) { run(pieces[i]); });
}

// 'PlaneMatters()' - True when what refinement leaves in the slot's plane reaches the page job. A
// black-only back side and a rewritable card print resin black alone (a rewritable card's overlay
// goes into it), a job without the lamination overlay sends the overlay blank, and an encoding-only
// job prints nothing: work on the other planes cannot change a byte of the job.
bool PlaneMatters(const ZeltoConfig& config, const PrnWorkspace& workspace, int slot) {
  const ZeltoOemDev& dev = config.oemdev;
  if (!workspace.planes.slot[slot].plane || dev.dwManualEncoding == kMagneticEncodeOnly)
    return false;
  if (slot == kSlotO && dev.dwDocLamiOverlay == kLaminationOverlayOff) return false;
  const RibbonInfo* ribbon = FindRibbon(dev.dwDocRibbon);
  if (ribbon != nullptr && ribbon->erase_overlay) return slot == kSlotK || slot == kSlotO;
  if (IsBlackOnlyBackSide(config)) return slot == kSlotK;
  return true;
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

// 'MakeWorkImages()' - AllocWorkImages and CopyPageBitmaps, the images in bands side by side.
// While the page's layers are blank (nothing drew into the resin, overlay
// and fluorescent bitmaps) only the colour image is made: the stages take
// an absent layer image as its fill value.
int MakeWorkImages(const ZeltoConfig& config, PrnWorkspace* workspace, int threads) {
  const size_t row_bytes = 3 * static_cast<size_t>(config.prop.width);
  const int32_t rows = config.prop.height;
  WorkImages& images = workspace->images;
  const size_t bytes = row_bytes * static_cast<size_t>(rows);
  if (ColourStaysAsCaptured(config)) {
    // Colour separation reads the colour bitmap's rows from the last one up, and a white row
    // for the card's last row.
    images.white_row = AllocBuffer(row_bytes);
    if (!images.white_row) return 0;
    FillBytes(images.white_row.get(), 0xFF, row_bytes);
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
  const std::pair<uint8_t*, const uint8_t*> copies[4] = {
      {images.rgbColor.get(), config.bmp.pColor.get()},
      {images.rgbResin.get(), config.bmp.pResin.get()},
      {images.rgbOverlay.get(), config.bmp.pOverlay.get()},
      {images.rgbFluorescent.get(), config.bmp.pFluorescent.get()}};
  const size_t count = config.bmp.layers_blank ? 1 : 4;
  const std::vector<Band> bands = Bands(rows, threads);
  RunTasks(count * bands.size(), [&](size_t i) {
    const Band& band = bands[i / count];
    CopyBitmap(copies[i % count].first, copies[i % count].second, row_bytes, rows, band.first,
               band.end);
  });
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
  FillBytes(images.rgbOverlay.get(), 0x00, bytes);
  return true;
}

// 'SeparatePlanes()' - SeparateColours, the planes and their bands side by side.
void SeparatePlanes(ZeltoConfig* config, PrnWorkspace* workspace, int32_t width, int32_t height,
                    int threads) {
  const SeparationPlan plan = PlanSeparation(config, workspace, width, height);
  if (plan.width == 0 || plan.height == 0) return;
  const std::vector<Band> bands = Bands(plan.height, threads);
  std::vector<Piece> pieces;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!PlaneMatters(*config, *workspace, slot)) continue;
    // The dye planes are filled together, with the yellow one.
    if ((slot == kSlotM || slot == kSlotC) && workspace->planes.slot[kSlotY].plane) continue;
    if (HalftonedWhole(plan, slot)) {
      pieces.push_back({slot, bands.size()});
    } else {
      for (size_t b = 0; b < bands.size(); ++b) pieces.push_back({slot, b});
    }
  }
  // The black planes recognise repeated rows with a scratch row each.
  std::vector<ByteBuffer> scratch(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].slot == kSlotK || pieces[i].slot == kSlotB)
      scratch[i] = AllocBuffer(SeparationScratchSize(plan.width));
  RunTasks(pieces.size(), [&](size_t i) {
    const Piece& piece = pieces[i];
    const bool whole = piece.band == bands.size();
    const int32_t first = whole ? 0 : bands[piece.band].first;
    const int32_t end = whole ? plan.height : bands[piece.band].end;
    SeparateRows(plan, workspace, piece.slot, first, end, scratch[i].get());
  });
}

// 'CompensateHeatInBands()' - CompensateHeat, the planes and their bands side by side, taking
// the row sums that density adjustment needs on the way. False
// when its memory could not be had: the planes are unchanged.
bool CompensateHeatInBands(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                           const std::vector<Band>& bands, uint32_t* const* sums) {
  const HeatPlan plan = PlanHeat(config);
  const size_t w = static_cast<size_t>(width);
  std::vector<Piece> pieces;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!plan.panel[slot].heated || !PlaneMatters(config, *workspace, slot)) continue;
    for (size_t b = 0; b < bands.size(); ++b) pieces.push_back({slot, b});
  }
  // Each band's scratch rows and the two rows above it as they are now, before any band
  // changes them.
  std::vector<ByteBuffer> scratch(pieces.size());
  std::vector<ByteBuffer> above(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Band& band = bands[pieces[i].band];
    scratch[i] = AllocBuffer(HeatScratchSize(width, band.end - band.first));
    if (!scratch[i]) return false;
    if (band.first == 0) continue;
    above[i] = AllocBuffer(2 * w);
    if (!above[i]) return false;
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Band& band = bands[pieces[i].band];
    if (band.first == 0) continue;
    const uint8_t* plane = workspace->planes.slot[pieces[i].slot].plane.get();
    // A band of one row has only one row above it on the page's second row.
    const int32_t from = std::max(band.first - 2, 0);
    std::memcpy(above[i].get() + (from - (band.first - 2)) * w, plane + from * w,
                (band.first - from) * w);
  }
  RunTasks(pieces.size(), [&](size_t i) {
    const Piece& piece = pieces[i];
    const Band& band = bands[piece.band];
    uint32_t* row_sums = sums[piece.slot] != nullptr ? sums[piece.slot] + band.first : nullptr;
    CompensateRows(plan.panel[piece.slot], workspace->planes.slot[piece.slot].plane.get(), width,
                   band.first, band.end, above[i].get(), scratch[i].get(), row_sums);
  });
  return true;
}

// 'RefinePlanes()' - RefinePanels, in bands: heat compensation, then density adjustment and
// under-colour together. 0 when heat compensation could not have its memory.
int RefinePlanes(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width, int32_t height,
                 int threads) {
  if (width <= 0 || height <= 0) return 1;
  const std::vector<Band> bands = Bands(height, threads);
  const size_t w = static_cast<size_t>(width);
  const bool density =
      DensityApplies(config, *workspace, width, height) && PlaneMatters(config, *workspace, kSlotY);
  const bool under_colour =
      UnderColourApplies(config, *workspace) && PlaneMatters(config, *workspace, kSlotB);
  // The row sums of the dye planes as heat compensation leaves them.
  std::vector<uint32_t> sum_rows(density ? 3 * static_cast<size_t>(height) : 0);
  uint32_t* sums[kSlotCount] = {};
  if (density)
    for (int i = 0; i < 3; ++i) sums[kSlotY + i] = sum_rows.data() + i * height;

  // Planes left without heat compensation would not be the card the page asks for.
  if (!CompensateHeatInBands(config, workspace, width, bands, sums)) return 0;
  if (!density && !under_colour) return 1;
  RunTasks(bands.size(), [&](size_t b) {
    const Band& band = bands[b];
    if (density)
      for (int s : {kSlotY, kSlotM, kSlotC})
        AdjustDensityRows(workspace->planes.slot[s].plane.get(), width, sums[s], band.first,
                          band.end);
    if (under_colour) AddUnderColourPixels(&workspace->planes, band.first * w, band.end * w);
  });
  return 1;
}

// 'WritePlanes()' - WritePrnJob, with the planes and their bands encoded side by side.
int WritePlanes(ZeltoConfig* config, PrnWorkspace* workspace, int threads) {
  int32_t width = 0;
  int32_t height = 0;
  PlaneGeometry(*config, &width, &height);
  WriterPlan plan;
  if (!PrepareWriter(config, workspace, static_cast<int>(Bands(height, threads).size()), &plan))
    return 0;
  std::vector<Piece> pieces;
  for (int slot = 0; slot < kSlotCount; ++slot)
    for (int b = 0; b < plan.plane[slot].bands; ++b)
      pieces.push_back({slot, static_cast<size_t>(b)});
  RunPieces(pieces, [&](const Piece& piece) {
    EncodeBand(workspace, &plan, piece.slot, static_cast<int>(piece.band));
  });
  return FinishWriter(config, workspace, &plan);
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
int BuildPlanes(ZeltoConfig* config, PrnWorkspace* workspace, int threads,
                const std::function<void()>& colour_done) {
  FlipWorkImages(*config, workspace, config->prop.width, config->prop.height);
  if (!TurnLandscapePage(*config, &workspace->images)) return 0;
  int32_t width = 0;
  int32_t height = 0;
  PlaneGeometry(*config, &width, &height);
  const size_t pixels =
      static_cast<size_t>(config->prop.width) * static_cast<size_t>(config->prop.height);
  if (!MakeOverlayForMasking(*config, workspace, 3 * pixels)) return 0;
  MaskProtectedAreas(*config, workspace, width, height);
  SeparatePlanes(config, workspace, width, height, threads);
  if (colour_done) colour_done();
  return RefinePlanes(*config, workspace, width, height, threads);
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

// 'CopyPageBitmaps()' - Copy the four page bitmaps, bottom row first, into the top-down work
// images.
void CopyPageBitmaps(const ZeltoConfig& config, PrnWorkspace* workspace) {
  const size_t row_bytes = 3 * static_cast<size_t>(config.prop.width);
  const int32_t rows = config.prop.height;
  for (const WorkImageSource& source : kWorkImageSources) {
    CopyBitmap((workspace->images.*source.image).get(), (config.bmp.*source.bitmap).get(),
               row_bytes, rows, 0, rows);
  }
}

// 'FreeWorkImages()' - Release the four work images.
void FreeWorkImages(WorkImages* images) {
  for (const WorkImageSource& source : kWorkImageSources) (images->*source.image).reset();
  images->white_row.reset();
  images->color_rows = nullptr;
  images->color_stride = 0;
}

// 'ConvertPage()' - Convert the captured page into its PRN job; the job's length, 0 on failure.
uint32_t ConvertPage(ZeltoConfig* config, const std::function<void()>& colour_done) {
  // The page loop refuses pages larger than the bitmaps; a page that got here anyway is not
  // read past their end.
  if (!PageBitmapsReady(*config)) return 0;
  const ZeltoProp& prop = config->prop;
  const size_t pixels = static_cast<size_t>(prop.width) * static_cast<size_t>(prop.height);
  const int threads = ConversionThreads();

  PrnWorkspace workspace{};
  if (!MakeWorkImages(*config, &workspace, threads)) return 0;
  // Colour separation writes every byte of every plane, so the planes need no clearing.
  if (!AllocPlaneSet(&workspace.planes, static_cast<uint32_t>(config->oemdev.dwDocRibbon),
                     config->oemdev.dwDocColor, pixels)) {
    FreeWorkImages(&workspace.images);
    return 0;
  }
  BuildToneTables(config->oemdev, &workspace);

  const int ok = BuildPlanes(config, &workspace, threads, colour_done) &&
                 WritePlanes(config, &workspace, threads) == 1;
  FreeWorkImages(&workspace.images);
  FreePlaneSet(&workspace.planes);
  return ok ? workspace.header.total_length : 0;
}
