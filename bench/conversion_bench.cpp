// conversion_bench.cpp - Time per page and per pixel of ConvertPage on a full card, and of the
// plane encoders.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "card_settings.h"
#include "convert_page.h"
#include "plane_encoder.h"
#include "ribbons.h"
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

// The page configuration as the page loop hands it over, built by the job settings from the
// keyword values of a one-sided portrait card on the given ribbon with the PPD's usual settings
// and resin black from dark pixels.
struct CardPage {
  ZeltoConfig config{};

  // 'CardPage()' - Build the page's configuration and paint the card into its colour bitmap.
  CardPage(int32_t ribbon, const char* dithering) {
    const std::map<std::string, const char*> values = {
        {"ZeltoRibbon", kRibbons[ribbon].name},
        {"ZeltoDithering", dithering},
        {"ZeltoSide", "Front"},
        {"ZeltoFlipFront", "Normal"},
        {"ZeltoFlipBack", "Normal"},
        {"ZeltoFront", "Standard"},
        {"ZeltoBack", "Standard"},
        {"ZeltoLaminationSide", "No"},
        {"ZeltoResinExtraction", "BlackDots"},
        {"ZeltoResinLevel", "50"},
    };
    const char* const no_tracks[4] = {"", "", "", ""};
    config.prop.orientation = 1;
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
void BM_ConvertPage(benchmark::State& state, int32_t ribbon, const char* dither) {
  CardPage page(ribbon, dither);
  if (!page.config.bmp.pColor) {
    state.SkipWithError("the page's configuration was not built");
    return;
  }
  uint32_t length = 0;
  for (auto _ : state) {
    page.config.oemdev.dwDocColor = 0;  // as every page's configuration starts
    length = ConvertPage(&page.config);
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
