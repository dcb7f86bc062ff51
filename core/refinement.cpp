// refinement.cpp - Panel refinement: heat compensation of every printed panel, row-to-row
// density adjustment of the dye planes, and dye black under the colours of a BYMCKO ribbon.
#include "refinement.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "heat.h"
#include "panel_set.h"
#include "plain_rows.h"
#include "ribbons.h"
#include "row_bands.h"
#include "worker_pool.h"

namespace {

// The sums of the rows of the Y, M and C planes as they enter density adjustment, in slot order.
struct DyeRowSums {
  std::vector<uint32_t> rows;
  int32_t height = 0;
  const uint32_t* Of(int dye) const { return rows.data() + static_cast<size_t>(dye) * height; }
  uint32_t* Of(int dye) { return rows.data() + static_cast<size_t>(dye) * height; }
};

constexpr int kDyeSlots[3] = {kSlotY, kSlotM, kSlotC};

// 'SumDyeRows()' - The sums of rows first to end - 1 of the three dye planes.
void SumDyeRows(const PlaneSet& planes, int32_t width, int32_t first, int32_t end,
                DyeRowSums* sums) {
  const size_t w = static_cast<size_t>(width);
  for (int d = 0; d < 3; ++d) {
    const uint8_t* plane = planes.slot[kDyeSlots[d]].plane.get();
    for (int32_t r = first; r < end; ++r) sums->Of(d)[r] = RowSum(plane + r * w, w);
  }
}

// 'AdjustDensityRows()' - Weaken rows first to end - 1 of each dye plane after a drop in ink,
// strengthen them on a rise.
void AdjustDensityRows(PlaneSet* planes, int32_t width, const DyeRowSums& sums, int32_t first,
                       int32_t end) {
  const size_t w = static_cast<size_t>(width);
  const int64_t scale = 255 * static_cast<int64_t>(width);
  for (int d = 0; d < 3; ++d) {
    uint8_t* plane = planes->slot[kDyeSlots[d]].plane.get();
    const uint32_t* sum = sums.Of(d);
    for (int32_t r = std::max(first, 2); r < end; ++r) {
      // Rows 0 and 1 never change; the sums are those of the rows as they came in.
      const int64_t weaken = 255 + 80 * (int64_t{sum[r - 1]} - sum[r - 2]) / scale;   // 175..255
      const int64_t strengthen = 255 + 128 * (int64_t{sum[r]} - sum[r - 1]) / scale;  // 255..383
      uint8_t* row = plane + static_cast<size_t>(r) * w;
      if (weaken <= 254) ScaleRow(row, w, static_cast<uint32_t>(weaken));
      if (strengthen >= 256) ScaleRow(row, w, static_cast<uint32_t>(strengthen));
    }
  }
}

// 'RefineDyePlanes()' - Density adjustment and under-colour of the dye planes, each when asked
// for, a band of rows a task: the sums of every row first, then both steps band by band.
void RefineDyePlanes(PrnWorkspace* workspace, int32_t width, int32_t height, bool density,
                     bool under_colour) {
  if (!density && !under_colour) return;
  PlaneSet* planes = &workspace->planes;
  const std::vector<RowBand> bands = PageBands(height);
  DyeRowSums sums;
  if (density) {
    sums.height = height;
    sums.rows.resize(3 * static_cast<size_t>(height));
    RunTasks(bands.size(),
             [&](size_t b) { SumDyeRows(*planes, width, bands[b].first, bands[b].end, &sums); });
  }
  const size_t w = static_cast<size_t>(width);
  RunTasks(bands.size(), [&](size_t b) {
    const RowBand& band = bands[b];
    if (density) AdjustDensityRows(planes, width, sums, band.first, band.end);
    if (under_colour) {
      const size_t first = band.first * w, n = (band.end - band.first) * w;
      AddUnderColour(
          planes->slot[kSlotB].plane.get() + first, planes->slot[kSlotY].plane.get() + first,
          planes->slot[kSlotM].plane.get() + first, planes->slot[kSlotC].plane.get() + first, n);
    }
  });
}

// 'PlanePixels()' - The bytes of one plane of width x height pixels.
size_t PlanePixels(int32_t width, int32_t height) {
  return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

}  // namespace

// 'WipeOverlay()' - Without the lamination overlay the O panel still goes out, blank.
void WipeOverlay(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                 int32_t height) {
  uint8_t* overlay = workspace->planes.slot[kSlotO].plane.get();
  if (overlay == nullptr || config.oemdev.dwDocLamiOverlay != kLaminationOverlayOff) return;
  std::memset(overlay, 0, PlanePixels(width, height));
}

// 'MergeOverlayIntoBlack()' - A rewritable card has no overlay panel: its overlay marks (the
// erase heat) print with resin black, the larger of the two at every pixel.
void MergeOverlayIntoBlack(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                           int32_t height) {
  const RibbonInfo* ribbon = FindRibbon(config.oemdev.dwDocRibbon);
  uint8_t* k = workspace->planes.slot[kSlotK].plane.get();
  const uint8_t* o = workspace->planes.slot[kSlotO].plane.get();
  if (ribbon == nullptr || !ribbon->erase_overlay || k == nullptr || o == nullptr ||
      !PlaneReachesJob(config, workspace->planes, kSlotK))
    return;
  const size_t w = PlanePixels(width, 1);
  const std::vector<RowBand> bands = PageBands(height);
  RunTasks(bands.size(), [&](size_t b) {
    const size_t first = bands[b].first * w;
    MaxBytes(k + first, o + first, (bands[b].end - bands[b].first) * w);
  });
}

// 'DensityApplies()' - True when the page's dye planes get the row-to-row density adjustment.
bool DensityApplies(const ZeltoConfig& config, const PrnWorkspace& workspace, int32_t width,
                    int32_t height) {
  const PlaneSet& planes = workspace.planes;
  return !workspace.monochrome && planes.slot[kSlotY].plane && planes.slot[kSlotM].plane &&
         planes.slot[kSlotC].plane && PlaneReachesJob(config, planes, kSlotY) && height >= 3 &&
         width > 0;
}

// 'UnderColourApplies()' - True when the page gets dye black under the colours (a BYMCKO colour
// page).
bool UnderColourApplies(const ZeltoConfig& config, const PrnWorkspace& workspace) {
  const PlaneSet& planes = workspace.planes;
  return !workspace.monochrome && planes.slot[kSlotB].plane && planes.slot[kSlotY].plane &&
         planes.slot[kSlotM].plane && planes.slot[kSlotC].plane &&
         PlaneReachesJob(config, planes, kSlotB);
}

// 'AdjustDensity()' - Row-to-row density adjustment of the Y, M and C planes, when the page
// gets it.
void AdjustDensity(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                   int32_t height) {
  RefineDyePlanes(workspace, width, height, DensityApplies(config, *workspace, width, height),
                  false);
}

// 'RefinePanels()' - Heat compensation on every page; density and under-colour on colour pages;
// then the overlay as the job sends it.
//
// 0 when heat compensation could not have its copies: a card printed without it would come out
// darker than the one asked for, so the page fails instead.
int RefinePanels(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                 int32_t height) {
  if (!CompensateHeat(config, workspace, width, height)) return 0;
  RefineDyePlanes(workspace, width, height, DensityApplies(config, *workspace, width, height),
                  UnderColourApplies(config, *workspace));
  WipeOverlay(config, workspace, width, height);
  MergeOverlayIntoBlack(config, workspace, width, height);
  return 1;
}
