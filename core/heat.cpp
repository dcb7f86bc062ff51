// heat.cpp - Heat compensation: the print head is still warm from the rows it has just printed,
// so each panel value is lowered by the ink of the same panel at the nearest pixels of the two
// rows before it. On a rewritable card the overlay (the erase heat) is also capped.
#include "heat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "panel_set.h"

namespace {

constexpr uint8_t kMarkValue = 224;  // overlay and fluorescent mark: never compensated
constexpr int32_t kWeightScale = 10000;

// Weights for the neighbour distances 1 (the pixel above), 2 (two rows up) and 3 (the two
// diagonals two rows up), in double precision and truncated.
struct HeatWeights {
  int32_t w[3];
};

HeatWeights PowerWeights(double spread) {
  HeatWeights h;
  for (int d = 1; d <= 3; ++d)
    h.w[d - 1] = static_cast<int32_t>(kWeightScale / std::pow(spread * d, 1.6));
  return h;
}

HeatWeights SquareWeights(double spread) {
  HeatWeights h;
  for (int d = 1; d <= 3; ++d) {
    const double x = spread * d;
    h.w[d - 1] = static_cast<int32_t>(kWeightScale / (x * x));
  }
  return h;
}

// The neighbour's heat for each distance, by its value: dye panels heat with the square of the
// value, resin black, overlay and fluorescent with the value itself.
struct HeatTables {
  int32_t by_distance[3][256];
};

void BuildHeatTables(HeatTables* t, const HeatWeights& weights, bool squared) {
  for (int s = 0; s < 256; ++s) {
    const int32_t amount = squared ? s * s / 255 : s;
    for (int d = 0; d < 3; ++d) t->by_distance[d][s] = amount * weights.w[d];
  }
}

// How each heated panel spreads its heat. Dye panels weigh distances by the power 1.6 and heat
// with the square of their value; the others weigh by the square of the distance and heat with
// the value itself. Overlay and fluorescent keep their marks, and on a rewritable card their
// spread follows the erase density.
struct HeatedPanel {
  int slot;
  double spread;
  bool dye;
  bool overlay_like;
};

constexpr HeatedPanel kHeatedPanels[] = {
    {kSlotY, 2.7, true, false},  {kSlotM, 2.65, true, false}, {kSlotC, 2.75, true, false},
    {kSlotK, 1.9, false, false}, {kSlotF, 1.9, false, true},  {kSlotO, 1.9, false, true},
};

inline uint8_t Lowered(uint8_t v, int32_t heat) {
  return static_cast<uint8_t>(std::max(0, v - heat / kWeightScale));
}

/*
 * 'CompensatePlane()' - Lower one plane by the heat read from its unchanged copy.
 */
template <bool kKeepMark>
void CompensatePlane(uint8_t* page, const uint8_t* copy, size_t width, size_t height,
                     const HeatTables& t) {
  const int32_t* t1 = t.by_distance[0];
  const int32_t* t2 = t.by_distance[1];
  const int32_t* t3 = t.by_distance[2];
  auto store = [&](uint8_t* dst, uint8_t v, int32_t heat) {
    const uint8_t lowered = Lowered(v, heat);
    *dst = kKeepMark && v == kMarkValue ? v : lowered;
  };

  // Row 0 has no neighbour and stays as it is; row 1 feels only the pixel above.
  if (height < 2) return;
  for (size_t x = 0; x < width; ++x) store(page + width + x, copy[width + x], t1[copy[x]]);

  for (size_t y = 2; y < height; ++y) {
    const uint8_t* src = copy + y * width;
    const uint8_t* up1 = src - width;
    const uint8_t* up2 = src - 2 * width;
    uint8_t* dst = page + y * width;
    if (width == 1) {
      store(dst, src[0], t1[up1[0]] + t2[up2[0]]);
      continue;
    }
    // The edge columns miss one diagonal neighbour each.
    store(dst, src[0], t1[up1[0]] + t2[up2[0]] + t3[up2[1]]);
    for (size_t x = 1; x + 1 < width; ++x)
      store(dst + x, src[x], t1[up1[x]] + t2[up2[x]] + t3[up2[x - 1]] + t3[up2[x + 1]]);
    const size_t last = width - 1;
    store(dst + last, src[last], t1[up1[last]] + t2[up2[last]] + t3[up2[last - 1]]);
  }
}

}  // namespace

/*
 * 'CompensateHeat()' - Lower the Y, M, C, K, F and O planes by the heat of the rows printed
 *                      just before each pixel. Dye black is left alone.
 */
int CompensateHeat(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                   int32_t height) {
  if (width <= 0 || height <= 0) return 1;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t size = w * h;

  // Every neighbour is read from copies taken before anything changes.
  PlaneSet copies;
  if (!AllocPlaneSet(&copies, static_cast<uint32_t>(config.oemdev.dwDocRibbon),
                     config.oemdev.dwDocColor, size))
    return 0;
  for (const HeatedPanel& panel : kHeatedPanels) {
    const int s = panel.slot;
    if (workspace->planes.slot[s].plane && copies.slot[s].plane)
      std::memcpy(copies.slot[s].plane.get(), workspace->planes.slot[s].plane.get(), size);
  }

  // Erasing a rewritable card spreads its overlay heat with the erase density.
  const bool rewritable = config.oemdev.dwDocRibbon == kRibbonRewritable;
  const double erase_spread = static_cast<uint32_t>(config.oemdev.dwErase) / 100.0 * 0.4 + 1.3;

  HeatTables tables;
  for (const HeatedPanel& panel : kHeatedPanels) {
    uint8_t* page = workspace->planes.slot[panel.slot].plane.get();
    const uint8_t* copy = copies.slot[panel.slot].plane.get();
    if (page == nullptr || copy == nullptr) continue;
    const double spread = panel.overlay_like && rewritable ? erase_spread : panel.spread;
    BuildHeatTables(&tables, panel.dye ? PowerWeights(spread) : SquareWeights(spread), panel.dye);
    if (panel.overlay_like)
      CompensatePlane<true>(page, copy, w, h, tables);
    else
      CompensatePlane<false>(page, copy, w, h, tables);
  }

  // The most an overlay pixel can lose is what it may carry on a rewritable card.
  uint8_t* overlay = workspace->planes.slot[kSlotO].plane.get();
  if (rewritable && overlay != nullptr) {
    const HeatWeights ow = SquareWeights(erase_spread);
    const int32_t most = (255 * ow.w[0] + 255 * ow.w[1] + 510 * ow.w[2]) / kWeightScale;
    const uint8_t cap = static_cast<uint8_t>(255 - most);
    for (size_t i = 0; i < size; ++i)
      if (overlay[i] > cap) overlay[i] = cap;
  }

  FreePlaneSet(&copies);
  return 1;
}
