// refinement.cpp - Panel refinement: heat compensation of every printed panel, row-to-row
// density adjustment of the dye planes, and dye black under the colours of a BYMCKO ribbon.
#include "refinement.h"

#include <algorithm>
#include <cstddef>

#include "heat.h"

namespace {

/*
 * 'AdjustPlaneDensity()' - Weaken a row after a drop in ink, strengthen it on a rise.
 */
void AdjustPlaneDensity(uint8_t* plane, size_t width, size_t height) {
  auto row_sum = [&](size_t r) {
    int64_t sum = 0;
    const uint8_t* row = plane + r * width;
    for (size_t x = 0; x < width; ++x) sum += row[x];
    return sum;
  };
  // Sums of the rows as they came in: each row is summed before it changes.
  const int64_t scale = 255 * static_cast<int64_t>(width);
  int64_t before_last = row_sum(0);
  int64_t last = row_sum(1);
  for (size_t r = 2; r < height; ++r) {
    const int64_t current = row_sum(r);
    const int64_t weaken = 255 + 80 * (last - before_last) / scale;   // 175 to 255
    const int64_t strengthen = 255 + 128 * (current - last) / scale;  // 255 to 383
    uint8_t* row = plane + r * width;
    if (weaken <= 254)
      for (size_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(row[x] * weaken / 255);
    if (strengthen >= 256)
      for (size_t x = 0; x < width; ++x) {
        const int64_t v = row[x] * strengthen;
        row[x] = v > 65279 ? 255 : static_cast<uint8_t>(v / 255);
      }
    before_last = last;
    last = current;
  }
}

/*
 * 'AddUnderColour()' - Dye black under the colours: the smallest of Y, M and C.
 */
void AddUnderColour(PlaneSet* planes, size_t pixels) {
  uint8_t* b = planes->slot[kSlotB].plane.get();
  uint8_t* y = planes->slot[kSlotY].plane.get();
  uint8_t* m = planes->slot[kSlotM].plane.get();
  uint8_t* c = planes->slot[kSlotC].plane.get();
  if (b == nullptr || y == nullptr || m == nullptr || c == nullptr) return;
  // Yellow and cyan are lifted by 3 below 253; magenta stays, and no colour gives up what B takes.
  for (size_t i = 0; i < pixels; ++i) {
    b[i] = std::min({y[i], m[i], c[i]});
    if (y[i] < 253) y[i] = static_cast<uint8_t>(y[i] + 3);
    if (c[i] < 253) c[i] = static_cast<uint8_t>(c[i] + 3);
  }
}

}  // namespace

/*
 * 'AdjustDensity()' - Row-to-row density adjustment of the Y, M and C planes.
 */
void AdjustDensity(const ZeltoConfig&, PrnWorkspace* workspace, int32_t width, int32_t height) {
  PlaneSet& planes = workspace->planes;
  if (!planes.slot[kSlotY].plane || !planes.slot[kSlotM].plane || !planes.slot[kSlotC].plane)
    return;
  if (height < 3 || width <= 0) return;
  for (int s : {kSlotY, kSlotM, kSlotC})
    AdjustPlaneDensity(planes.slot[s].plane.get(), static_cast<size_t>(width),
                       static_cast<size_t>(height));
}

/*
 * 'RefinePanels()' - Heat compensation on every page; density and under-colour on colour pages.
 *
 * 0 when heat compensation could not have its copies: a card printed without it would come out
 * darker than the one asked for, so the page fails instead.
 */
int RefinePanels(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                 int32_t height) {
  if (!CompensateHeat(config, workspace, width, height)) return 0;
  if (config.oemdev.dwDocColor != kDocColour) return 1;
  if (!IsBlackOnlyBackSide(config)) AdjustDensity(config, workspace, width, height);
  // Under-colour also runs on a split back side: its dye planes are empty, so B stays 0.
  if (workspace->planes.slot[kSlotB].plane && width > 0 && height > 0)
    AddUnderColour(&workspace->planes, static_cast<size_t>(width) * static_cast<size_t>(height));
  return 1;
}
