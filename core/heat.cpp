// heat.cpp - Heat compensation: the print head is still warm from the rows it has just printed,
// so each panel value is lowered by the ink of the same panel at the nearest pixels of the two
// rows before it. On a rewritable card the overlay (the erase heat) is also capped.
//
// Every neighbour is a value the plane had before the step. The rows are done from the bottom
// up, so that the two rows above a row are still unchanged when it is lowered: the plane is
// changed in place, and only the rows above a band come from a copy.
#include "heat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "buffer.h"
#include "heat_rows.h"
#include "panel_set.h"
#include "plain_rows.h"
#include "row_bands.h"
#include "worker_pool.h"

namespace {

constexpr int32_t kWeightScale = 10000;
// Zero bytes on each side of a row of neighbour values: the missing diagonal neighbours at the
// edges.
constexpr size_t kPad = 16;

// 'PowerWeights()' - Weights for the neighbour distances 1 (the pixel above), 2 (two rows up) and 3
// (the two diagonals two rows up), in double precision and truncated.
void PowerWeights(double spread, int32_t* w) {
  for (int d = 1; d <= 3; ++d)
    w[d - 1] = static_cast<int32_t>(kWeightScale / std::pow(spread * d, 1.6));
}

// 'SquareWeights()' - Weights for the three neighbour distances by the square of the distance.
void SquareWeights(double spread, int32_t* w) {
  for (int d = 1; d <= 3; ++d) {
    const double x = spread * d;
    w[d - 1] = static_cast<int32_t>(kWeightScale / (x * x));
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

// 'NeighbourRow()' - Fills out (width bytes, zero padded on both sides) with the neighbour values
// of a plane row: dye panels heat with the square of the value.
void NeighbourRow(const uint8_t* row, size_t width, bool squared, uint8_t* out) {
  if (!squared) {
    std::memcpy(out, row, width);
    return;
  }
  SquareRow(row, width, out);
}

// 'LowerRow()' - One row lowered in place, with the neighbour values of the row above (up1) and two
// rows up (up2), both zero padded.
void LowerRow(const PanelHeat& heat, uint8_t* row, size_t width, const uint8_t* up1,
              const uint8_t* up2) {
  const uint8_t keep = heat.keep_mark ? kMarkValue : 0;
  const uint8_t cap = heat.capped ? heat.cap : 255;
  LowerHeatRow(row, width, up1, up2, heat.weight[0], heat.weight[1], heat.weight[2], keep, cap);
}

}  // namespace

// 'PlanHeat()' - Settle how each panel is compensated: whether it is heated, its weights and marks.
HeatPlan PlanHeat(const ZeltoConfig& config) {
  HeatPlan plan{};
  // Erasing a rewritable card spreads its overlay heat with the erase density.
  const RibbonInfo* ribbon = FindRibbon(config.oemdev.dwDocRibbon);
  const bool rewritable = ribbon != nullptr && ribbon->erase_overlay;
  const double erase_spread = static_cast<uint32_t>(config.oemdev.dwErase) / 100.0 * 0.4 + 1.3;
  for (const HeatedPanel& panel : kHeatedPanels) {
    PanelHeat& heat = plan.panel[panel.slot];
    heat.heated = true;
    heat.squared = panel.dye;
    heat.keep_mark = panel.overlay_like;
    const double spread = panel.overlay_like && rewritable ? erase_spread : panel.spread;
    if (panel.dye)
      PowerWeights(spread, heat.weight);
    else
      SquareWeights(spread, heat.weight);
  }
  // The most an overlay pixel can lose is what it may carry on a rewritable card.
  if (rewritable) {
    PanelHeat& overlay = plan.panel[kSlotO];
    const int32_t* w = overlay.weight;
    const int32_t most = (255 * w[0] + 255 * w[1] + 510 * w[2]) / kWeightScale;
    overlay.capped = true;
    overlay.cap = static_cast<uint8_t>(255 - most);
  }
  return plan;
}

// 'HeatScratchSize()' - Bytes of scratch CompensateRows needs for a band of rows rows of width
// pixels.
size_t HeatScratchSize(int32_t width, int32_t rows) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  const size_t r = rows > 0 ? static_cast<size_t>(rows) : 0;
  return 3 * (w + 2 * kPad) + r + 2;
}

// 'CompensateRows()' - Lower rows first to end - 1 of one plane in place, from the bottom up.
void CompensateRows(const PanelHeat& heat, uint8_t* plane, int32_t width, int32_t first,
                    int32_t end, const uint8_t* above, uint8_t* scratch) {
  if (width <= 0 || end <= first) return;
  const size_t w = static_cast<size_t>(width);
  const size_t padded = w + 2 * kPad;
  // Three zero-padded rows of neighbour values: two for the rows above, one of zeros for the
  // rows above the page's top. Then one flag per row: equal to the row before it.
  std::memset(scratch, 0, 3 * padded);
  uint8_t* neighbours[2] = {scratch + kPad, scratch + padded + kPad};
  int32_t holds[2] = {-3, -3};  // the plane row each neighbour row holds
  const uint8_t* zeros = scratch + 2 * padded + kPad;
  uint8_t* same_as_above = scratch + 3 * padded + 1;  // index r - first, from first - 1

  // The rows as they were: the band's own rows, and the two above it from the copy.
  auto original = [&](int32_t r) -> const uint8_t* {
    return r >= first ? plane + static_cast<size_t>(r) * w
                      : above + static_cast<size_t>(r - (first - 2)) * w;
  };
  for (int32_t r = std::max(first - 1, 1); r < end; ++r)
    same_as_above[r - first] =
        (r - 1 >= first || above != nullptr) && std::memcmp(original(r), original(r - 1), w) == 0;

  // The neighbour values of row r, kept for the row below; keep is the other row needed now.
  auto neighbour_row = [&](int32_t r, int32_t keep) -> const uint8_t* {
    if (r < 0) return zeros;
    for (int i = 0; i < 2; ++i)
      if (holds[i] == r) return neighbours[i];
    const int i = holds[0] == keep ? 1 : 0;
    NeighbourRow(original(r), w, heat.squared, neighbours[i]);
    holds[i] = r;
    return neighbours[i];
  };

  for (int32_t y = end - 1; y >= first; --y) {
    uint8_t* row = plane + static_cast<size_t>(y) * w;
    // A row like the three around it, under the row below it that was like them too, comes
    // out as that row did.
    if (y >= 2 && y + 1 < end && same_as_above[y + 1 - first] && same_as_above[y - first] &&
        same_as_above[y - 1 - first]) {
      std::memcpy(row, row + w, w);
      continue;
    }
    const uint8_t* up2 = neighbour_row(y - 2, y - 1);
    const uint8_t* up1 = neighbour_row(y - 1, y - 2);
    LowerRow(heat, row, w, up1, up2);
  }
}

// 'CompensateHeat()' - Lower the Y, M, C, K, F and O planes by the heat of the rows printed
// just before each pixel, the planes and bands of their rows side by side on the conversion
// threads. Dye black is left alone, and so are the planes that do not reach the job.
int CompensateHeat(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                   int32_t height) {
  if (width <= 0 || height <= 0) return 1;
  const HeatPlan plan = PlanHeat(config);
  const std::vector<RowBand> bands = PageBands(height);
  const size_t w = static_cast<size_t>(width);
  struct Piece {
    int slot;
    RowBand rows;
    ByteBuffer scratch;
    ByteBuffer above;  // the two rows above the band as they were, for a band below the top
  };
  std::vector<Piece> pieces;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!plan.panel[slot].heated || !PlaneReachesJob(config, workspace->planes, slot)) continue;
    for (const RowBand& band : bands) pieces.push_back({slot, band, nullptr, nullptr});
  }
  // Every buffer comes first: without them nothing changes.
  for (Piece& piece : pieces) {
    piece.scratch = AllocBuffer(HeatScratchSize(width, piece.rows.end - piece.rows.first));
    if (!piece.scratch) return 0;
    if (piece.rows.first == 0) continue;
    piece.above = AllocBuffer(2 * w);
    if (!piece.above) return 0;
  }
  // The rows above each band are taken before any band changes them.
  for (Piece& piece : pieces) {
    const int32_t first = piece.rows.first;
    if (first == 0) continue;
    const uint8_t* plane = workspace->planes.slot[piece.slot].plane.get();
    // A band of one row has only one row above it on the page's second row.
    const int32_t from = std::max(first - 2, 0);
    std::memcpy(piece.above.get() + (from - (first - 2)) * w, plane + from * w, (first - from) * w);
  }
  RunTasks(pieces.size(), [&](size_t i) {
    const Piece& piece = pieces[i];
    CompensateRows(plan.panel[piece.slot], workspace->planes.slot[piece.slot].plane.get(), width,
                   piece.rows.first, piece.rows.end, piece.above.get(), piece.scratch.get());
  });
  return 1;
}
