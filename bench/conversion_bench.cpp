// conversion_bench.cpp - Time per page and per pixel of ConvertPage on a full card, of each of
// its stages on their own, and of the plane encoders.
//
// The stages are timed through their public calls on the calling thread, each on the planes and
// images that the stages before it leave on the same card; ConvertPage runs the same stages in
// bands on the conversion threads (ZELTO_THREADS=1 runs it on one, to set it beside their sum).
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "buffer.h"
#include "card_settings.h"
#include "convert_page.h"
#include "geometry.h"
#include "heat.h"
#include "panel_set.h"
#include "plane_encoder.h"
#include "prn_writer.h"
#include "protected_areas.h"
#include "refinement.h"
#include "ribbons.h"
#include "separation.h"
#include "tone_curves.h"
#include "workspace.h"
#include "zelto_config.h"

namespace {

constexpr int32_t kCardWidth = 1016;
constexpr int32_t kCardHeight = 648;
constexpr const char* kThresholdDithering = "Threshold";
constexpr const char* kNeighbourhoodDithering = "Diffusion";

// 'PaintCard()' - Paint a photo-like card, bottom row first as the page loop stores it.
//
// Colour gradients over the whole card, a dark portrait-sized block and rows of black text-like
// bars.
void PaintCard(uint8_t* bitmap, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bitmap + static_cast<size_t>(height - 1 - y) * width * 3;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* px = row + 3 * x;
      px[0] = static_cast<uint8_t>(x * 255 / width);
      px[1] = static_cast<uint8_t>(y * 255 / height);
      px[2] = static_cast<uint8_t>((x + y) % 256);
      const bool portrait = x >= 40 && x < 340 && y >= 60 && y < 460;
      const bool text =
          x >= 400 && x < 960 && y >= 80 && y < 500 && (y / 12) % 3 == 0 && (x / 7) % 5 != 4;
      if (portrait) px[0] = px[1] = px[2] = static_cast<uint8_t>(30 + (x * y) % 90);
      if (text) px[0] = px[1] = px[2] = 0;
    }
  }
}

// How the card lies on the page and what the front side's settings ask of it.
struct CardLayout {
  int32_t orientation;  // OrientationCode
  const char* media;    // ZeltoFront
  const char* flip;     // ZeltoFlipFront
};

constexpr CardLayout kPortraitCard = {kOrientationPortrait, "Standard", "Normal"};
constexpr CardLayout kLandscapeCard = {kOrientationLandscape, "Standard", "Normal"};
constexpr CardLayout kLandscapeChipCard = {kOrientationLandscape, "ZeltoCard", "Normal"};

// The page configuration as the page loop hands it over, built by the job settings from the
// keyword values of a one-sided card on the given ribbon with the PPD's usual settings and resin
// black from dark pixels: a portrait page of a standard card unless the layout says otherwise.
struct CardPage {
  ZeltoConfig config{};

  // 'CardPage()' - Build the page's configuration and paint the card into its colour bitmap.
  CardPage(int32_t ribbon, const char* dithering, const CardLayout& layout = kPortraitCard) {
    const std::map<std::string, const char*> values = {
        {"ZeltoRibbon", kRibbons[ribbon].name},
        {"ZeltoDithering", dithering},
        {"ZeltoSide", "Front"},
        {"ZeltoFlipFront", layout.flip},
        {"ZeltoFlipBack", "Normal"},
        {"ZeltoFront", layout.media},
        {"ZeltoBack", "Standard"},
        {"ZeltoLaminationSide", "No"},
        {"ZeltoResinExtraction", "BlackDots"},
        {"ZeltoResinLevel", "50"},
    };
    const char* const no_tracks[4] = {"", "", "", ""};
    config.prop.orientation = layout.orientation;
    config.prop.width = kCardWidth;
    config.prop.height = kCardHeight;
    FillCardSettings(
        &config,
        [&](const char* keyword) -> const char* {
          const auto found = values.find(keyword);
          return found != values.end() ? found->second : nullptr;
        },
        no_tracks);
    if (AllocPageBuffers(&config)) PaintCard(config.bmp.pColor.get(), kCardWidth, kCardHeight);
  }
};

// 'SetPerPixel()' - Report the time per card pixel next to the time per page.
void SetPerPixel(benchmark::State& state) {
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(kCardWidth) * kCardHeight,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 'BM_ConvertPage()' - Time the conversion of one card page on the ribbon with the dithering.
void BM_ConvertPage(benchmark::State& state, int32_t ribbon, const char* dither,
                    const CardLayout& layout = kPortraitCard) {
  CardPage page(ribbon, dither, layout);
  if (!page.config.bmp.pColor) {
    state.SkipWithError("the page's configuration was not built");
    return;
  }
  uint32_t length = 0;
  for (auto _ : state) {
    page.config.oemdev.dwDocColor = 0;  // as every page's configuration starts
    length = ConvertPage(page.config);
    benchmark::DoNotOptimize(length);
  }
  if (length == 0) state.SkipWithError("the page was not converted");
  state.counters["job_bytes"] = length;
  SetPerPixel(state);
}

BENCHMARK_CAPTURE(BM_ConvertPage, YMCKO_Neighbourhood, kRibbonYMCKO, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertPage, YMCKO_Threshold, kRibbonYMCKO, kThresholdDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertPage, BYMCKO, kRibbonBYMCKO, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertPage, K, kRibbonK, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);
// A landscape page of a chip card: turned a quarter and its chip left unprinted before colour
// separation.
BENCHMARK_CAPTURE(BM_ConvertPage, YMCKO_LandscapeChipCard, kRibbonYMCKO, kNeighbourhoodDithering,
                  kLandscapeChipCard)
    ->Unit(benchmark::kMillisecond);

// The card's pixels; the planes hold one byte per pixel.
constexpr size_t kCardPixels = static_cast<size_t>(kCardWidth) * kCardHeight;

// 'MakeCardWorkImages()' - The work images of a card whose layers are blank, as ConvertPage makes
// them. When no stage before colour separation changes the picture, separation reads the colour
// bitmap as it is; otherwise the colour picture is copied, top row first, into its work image,
// and a card media with protected areas gets a blank overlay image to whiten. False when a
// buffer could not be had.
bool MakeCardWorkImages(const ZeltoConfig& config, WorkImages* images) {
  const size_t row_bytes = 3 * static_cast<size_t>(kCardWidth);
  const size_t bytes = row_bytes * kCardHeight;
  const bool standard = config.oemdev.dwDocMediaFront == kMediaStandard;
  if (config.prop.orientation == kOrientationPortrait && standard &&
      (config.oemdev.dwDocFlip & 0xFF) == kFlipNone) {
    images->white_row = AllocBuffer(row_bytes);
    if (!images->white_row) return false;
    std::memset(images->white_row.get(), 0xFF, row_bytes);
    images->color_rows = config.bmp.pColor.get() + (kCardHeight - 1) * row_bytes;
    images->color_stride = -static_cast<ptrdiff_t>(row_bytes);
    return true;
  }
  images->rgbColor = AllocBuffer(bytes);
  if (!images->rgbColor) return false;
  for (int32_t r = 0; r < kCardHeight; ++r)
    std::memcpy(images->rgbColor.get() + r * row_bytes,
                config.bmp.pColor.get() + (kCardHeight - 1 - r) * row_bytes, row_bytes);
  if (standard) return true;
  images->rgbOverlay = AllocBuffer(bytes);
  if (!images->rgbOverlay) return false;
  std::memset(images->rgbOverlay.get(), 0x00, bytes);
  return true;
}

// One card page with its working record as ConvertPage has it when the stages start: the work
// images, the ribbon's planes and the tone tables.
struct CardWork {
  CardPage page;
  PrnWorkspace workspace{};
  int32_t width = 0;  // the planes' row length and rows
  int32_t height = 0;
  bool ready = false;

  // 'CardWork()' - Paint the card and make its work images, planes and tone tables.
  CardWork(int32_t ribbon, const char* dithering, const CardLayout& layout = kPortraitCard)
      : page(ribbon, dithering, layout) {
    ZeltoConfig& config = page.config;
    if (!config.bmp.pColor || !MakeCardWorkImages(config, &workspace.images)) return;
    workspace.monochrome = IsMonochromePage(config);
    if (!AllocPlaneSet(&workspace.planes, static_cast<uint32_t>(ribbon),
                       workspace.monochrome ? kDocMonochrome : kDocColour, kCardPixels))
      return;
    BuildToneTables(config.oemdev, &workspace);
    PlaneGeometry(config, &width, &height);
    ready = true;
  }
};

// The stages in the order ConvertPage runs them: first those on the work images (flip, quarter
// turn, masking), which take them as they are made, then those from colour separation on.
enum Stage { kImageStages, kSeparation, kHeat, kDensity, kWriter };

// 'RunStagesBefore()' - Take the card's planes through the stages before stage, each by its
// public call. False when heat compensation could not have its memory.
bool RunStagesBefore(CardWork* work, Stage stage) {
  ZeltoConfig& config = work->page.config;
  PrnWorkspace& workspace = work->workspace;
  if (stage > kSeparation) SeparateColours(config, &workspace, work->width, work->height);
  if (stage == kDensity && !CompensateHeat(config, &workspace, work->width, work->height))
    return false;
  if (stage > kDensity && !RefinePanels(config, &workspace, work->width, work->height))
    return false;
  return true;
}

// 'ReadyFor()' - Make the stage's input on the card: true when it is there, else false with the
// benchmark failed.
bool ReadyFor(benchmark::State& state, CardWork* work, Stage stage) {
  if (work->ready && RunStagesBefore(work, stage)) return true;
  state.SkipWithError("the stage's input was not made");
  return false;
}

// The card's planes as a stage found them, for the stages that change them in place.
using SavedPlanes = std::array<std::vector<uint8_t>, kSlotCount>;

// 'SavePlanes()' - Copy every plane of the card.
SavedPlanes SavePlanes(const CardWork& work) {
  SavedPlanes saved;
  for (int s = 0; s < kSlotCount; ++s) {
    const uint8_t* plane = work.workspace.planes.slot[s].plane.get();
    if (plane != nullptr) saved[s].assign(plane, plane + kCardPixels);
  }
  return saved;
}

// 'RestorePlanes()' - Put the saved planes back, so that the stage sees its input again.
void RestorePlanes(const SavedPlanes& saved, CardWork* work) {
  for (int s = 0; s < kSlotCount; ++s)
    if (!saved[s].empty())
      std::memcpy(work->workspace.planes.slot[s].plane.get(), saved[s].data(), kCardPixels);
}

// 'BM_BuildToneTables()' - Time the five tone tables of the card's colour settings.
void BM_BuildToneTables(benchmark::State& state) {
  const CardPage page(kRibbonYMCKO, kNeighbourhoodDithering);
  PrnWorkspace workspace{};
  for (auto _ : state) {
    BuildToneTables(page.config.oemdev, &workspace);
    benchmark::ClobberMemory();
  }
  SetPerPixel(state);
}
BENCHMARK(BM_BuildToneTables)->Unit(benchmark::kMicrosecond);

// 'BM_AllocPlaneSet()' - Time creating and releasing the ribbon's planes (ConvertPage takes them
// once a page; released blocks are kept and handed out again).
void BM_AllocPlaneSet(benchmark::State& state, int32_t ribbon) {
  for (auto _ : state) {
    PlaneSet planes{};
    if (!AllocPlaneSet(&planes, static_cast<uint32_t>(ribbon), kDocColour, kCardPixels)) {
      state.SkipWithError("the planes were not made");
      break;
    }
    FreePlaneSet(&planes);
  }
  SetPerPixel(state);
}
BENCHMARK_CAPTURE(BM_AllocPlaneSet, YMCKO, kRibbonYMCKO)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AllocPlaneSet, BYMCKO, kRibbonBYMCKO)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AllocPlaneSet, K, kRibbonK)->Unit(benchmark::kMicrosecond);

// 'BM_CopyPageBitmaps()' - Time making the four work images from the page bitmaps, bottom row first
// to top row first. ConvertPage has no public call for its own step: it copies the colour bitmap
// alone (the card's other layers are blank), in bands on the conversion threads, and only when
// a stage before colour separation changes the picture. The layers are made as for a front end
// that draws into them.
void BM_CopyPageBitmaps(benchmark::State& state) {
  CardPage page(kRibbonYMCKO, kNeighbourhoodDithering, kLandscapeCard);
  if (!page.config.bmp.pColor || !FillLayers(&page.config)) {
    state.SkipWithError("the page's configuration was not built");
    return;
  }
  PrnWorkspace workspace{};
  for (auto _ : state) {
    if (!AllocWorkImages(&workspace.images, 3 * kCardPixels)) {
      state.SkipWithError("the work images were not made");
      break;
    }
    CopyPageBitmaps(page.config, &workspace);
    FreeWorkImages(&workspace.images);
  }
  SetPerPixel(state);
}
BENCHMARK(BM_CopyPageBitmaps)->Unit(benchmark::kMillisecond);

// 'BM_FlipWorkImages()' - Time the flip of the colour work image of a landscape page. A flip
// does the same work whatever the pixels, so the image is flipped back and forth.
void BM_FlipWorkImages(benchmark::State& state, const char* flip) {
  CardWork work(kRibbonYMCKO, kNeighbourhoodDithering, {kOrientationLandscape, "Standard", flip});
  if (!ReadyFor(state, &work, kImageStages)) return;
  const ZeltoProp& prop = work.page.config.prop;
  for (auto _ : state) {
    FlipWorkImages(work.page.config, &work.workspace, prop.width, prop.height);
    benchmark::ClobberMemory();
  }
  SetPerPixel(state);
}
BENCHMARK_CAPTURE(BM_FlipWorkImages, Vertical, "Vertical")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlipWorkImages, Horizontal, "Horizontal")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlipWorkImages, Rotate180, "Rotate180")->Unit(benchmark::kMillisecond);

// 'BM_RotateImage90()' - Time the quarter turn of the colour work image of a landscape page.
// The turn moves the same bytes the same way whatever they hold, so the turned image is turned
// again each time as if it still had the page's geometry.
void BM_RotateImage90(benchmark::State& state) {
  CardWork work(kRibbonYMCKO, kNeighbourhoodDithering, kLandscapeCard);
  if (!ReadyFor(state, &work, kImageStages)) return;
  const ZeltoProp& prop = work.page.config.prop;
  for (auto _ : state) {
    if (!RotateImage90(work.workspace.images.rgbColor.get(), prop.width, prop.height)) {
      state.SkipWithError("the image was not turned");
      break;
    }
  }
  SetPerPixel(state);
}
BENCHMARK(BM_RotateImage90)->Unit(benchmark::kMillisecond);

// 'BM_MaskProtectedAreas()' - Time whitening the protected areas of the card media in the colour
// and overlay work images. An area already white takes the same work.
void BM_MaskProtectedAreas(benchmark::State& state, const char* media) {
  CardWork work(kRibbonYMCKO, kNeighbourhoodDithering, {kOrientationPortrait, media, "Normal"});
  if (!ReadyFor(state, &work, kImageStages)) return;
  for (auto _ : state) {
    MaskProtectedAreas(work.page.config, &work.workspace, work.width, work.height);
    benchmark::ClobberMemory();
  }
  SetPerPixel(state);
}
BENCHMARK_CAPTURE(BM_MaskProtectedAreas, ChipCard, "ZeltoCard")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MaskProtectedAreas, ChipCardBottomBand, "ZeltoCard2")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MaskProtectedAreas, ChipCardJisStripe, "ZeltoCardJISMS")
    ->Unit(benchmark::kMicrosecond);

// 'BM_SeparateColours()' - Time colour separation of every plane. It reads the page's colour
// bitmap (the resin layer is blank and has no image) and writes every byte of the planes, so
// each run has the same input; only the dither noise runs on, as it does from page to page.
void BM_SeparateColours(benchmark::State& state, int32_t ribbon, const char* dither) {
  CardWork work(ribbon, dither);
  if (!ReadyFor(state, &work, kSeparation)) return;
  for (auto _ : state) {
    SeparateColours(work.page.config, &work.workspace, work.width, work.height);
    benchmark::ClobberMemory();
  }
  SetPerPixel(state);
}
BENCHMARK_CAPTURE(BM_SeparateColours, YMCKO_Neighbourhood, kRibbonYMCKO, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeparateColours, YMCKO_Threshold, kRibbonYMCKO, kThresholdDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeparateColours, BYMCKO, kRibbonBYMCKO, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeparateColours, K, kRibbonK, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);

// 'BM_SeparateRows()' - Time colour separation of one slot's plane, the whole page in one piece
// (the dye slot fills yellow, magenta and cyan together).
void BM_SeparateRows(benchmark::State& state, int32_t ribbon, const char* dither, int slot) {
  CardWork work(ribbon, dither);
  if (!ReadyFor(state, &work, kSeparation)) return;
  const SeparationPlan plan =
      PlanSeparation(work.page.config, &work.workspace, work.width, work.height);
  ByteBuffer scratch = AllocBuffer(SeparationScratchSize(plan.width));
  if (!scratch) {
    state.SkipWithError("no scratch row");
    return;
  }
  for (auto _ : state) {
    SeparateRows(plan, &work.workspace, slot, 0, plan.height, scratch.get());
    benchmark::ClobberMemory();
  }
  SetPerPixel(state);
}
BENCHMARK_CAPTURE(BM_SeparateRows, YMCKO_YMC, kRibbonYMCKO, kNeighbourhoodDithering, kSlotY)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeparateRows, YMCKO_Neighbourhood_K, kRibbonYMCKO, kNeighbourhoodDithering,
                  kSlotK)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeparateRows, YMCKO_Threshold_K, kRibbonYMCKO, kThresholdDithering, kSlotK)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeparateRows, YMCKO_O, kRibbonYMCKO, kNeighbourhoodDithering, kSlotO)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeparateRows, K_K, kRibbonK, kNeighbourhoodDithering, kSlotK)
    ->Unit(benchmark::kMillisecond);

// 'BM_CompensateHeat()' - Time heat compensation of the separated planes. It lowers them in
// place: the separated planes are put back before each run, with the timer paused.
void BM_CompensateHeat(benchmark::State& state, int32_t ribbon, const char* dither) {
  CardWork work(ribbon, dither);
  if (!ReadyFor(state, &work, kHeat)) return;
  const SavedPlanes separated = SavePlanes(work);
  for (auto _ : state) {
    state.PauseTiming();
    RestorePlanes(separated, &work);
    state.ResumeTiming();
    if (!CompensateHeat(work.page.config, &work.workspace, work.width, work.height)) {
      state.SkipWithError("no scratch rows");
      break;
    }
  }
  SetPerPixel(state);
}
BENCHMARK_CAPTURE(BM_CompensateHeat, YMCKO_Neighbourhood, kRibbonYMCKO, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompensateHeat, YMCKO_Threshold, kRibbonYMCKO, kThresholdDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompensateHeat, BYMCKO, kRibbonBYMCKO, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompensateHeat, K, kRibbonK, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);

// 'BM_AdjustDensity()' - Time the row-to-row density adjustment of the dye planes after heat
// compensation (colour ribbons only: a black-only ribbon has no dye planes). It scales rows in
// place: the planes are put back before each run, with the timer paused.
void BM_AdjustDensity(benchmark::State& state, int32_t ribbon) {
  CardWork work(ribbon, kNeighbourhoodDithering);
  if (!ReadyFor(state, &work, kDensity)) return;
  const SavedPlanes compensated = SavePlanes(work);
  for (auto _ : state) {
    state.PauseTiming();
    RestorePlanes(compensated, &work);
    state.ResumeTiming();
    AdjustDensity(work.page.config, &work.workspace, work.width, work.height);
  }
  SetPerPixel(state);
}
BENCHMARK_CAPTURE(BM_AdjustDensity, YMCKO, kRibbonYMCKO)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdjustDensity, BYMCKO, kRibbonBYMCKO)->Unit(benchmark::kMillisecond);

// 'BM_WritePrnJob()' - Time the PRN writer on the finished planes: every plane encoded in bands
// on the conversion threads, then the job laid out. It changes no plane of these ribbons (the
// lamination overlay is on), so each run has the same input.
void BM_WritePrnJob(benchmark::State& state, int32_t ribbon, const char* dither) {
  CardWork work(ribbon, dither);
  if (!ReadyFor(state, &work, kWriter)) return;
  for (auto _ : state) {
    if (!WritePrnJob(work.page.config, &work.workspace)) {
      state.SkipWithError("the job was not written");
      break;
    }
  }
  state.counters["job_bytes"] = work.workspace.header.total_length;
  SetPerPixel(state);
}
BENCHMARK_CAPTURE(BM_WritePrnJob, YMCKO_Neighbourhood, kRibbonYMCKO, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePrnJob, YMCKO_Threshold, kRibbonYMCKO, kThresholdDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePrnJob, BYMCKO, kRibbonBYMCKO, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePrnJob, K, kRibbonK, kNeighbourhoodDithering)
    ->Unit(benchmark::kMillisecond);

// 'CardPlane()' - A dye plane of the card: gradients with a busy band, the usual input.
std::vector<uint8_t> CardPlane() {
  std::vector<uint8_t> plane(static_cast<size_t>(kCardWidth) * kCardHeight);
  for (int32_t y = 0; y < kCardHeight; ++y)
    for (int32_t x = 0; x < kCardWidth; ++x)
      plane[static_cast<size_t>(y) * kCardWidth + x] =
          static_cast<uint8_t>(y > 200 && y < 300 ? (x * 37 + y * 11) % 256 : (x + y) / 7);
  return plane;
}

// 'BM_EncodePlane()' - Time the whole-plane encoding of a dye plane.
void BM_EncodePlane(benchmark::State& state) {
  const std::vector<uint8_t> plane = CardPlane();
  std::vector<uint8_t> out(EncodeBufferSize(kCardWidth, kCardHeight));
  for (auto _ : state)
    benchmark::DoNotOptimize(EncodePlane(out.data(), plane.data(), kCardWidth, kCardHeight));
  SetPerPixel(state);
}
BENCHMARK(BM_EncodePlane)->Unit(benchmark::kMillisecond);

// 'BM_EncodePlaneWindow()' - Time the window encoding of a dye plane, whole or as a half panel.
void BM_EncodePlaneWindow(benchmark::State& state, int half_panel) {
  const std::vector<uint8_t> plane = CardPlane();
  std::vector<uint8_t> out(EncodeBufferSize(kCardWidth, kCardHeight));
  uint16_t first_row = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(EncodePlaneWindow(&first_row, half_panel, 0, out.data(), plane.data(),
                                               kCardWidth, kCardHeight));
  SetPerPixel(state);
}
BENCHMARK_CAPTURE(BM_EncodePlaneWindow, Whole, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodePlaneWindow, HalfPanel, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
