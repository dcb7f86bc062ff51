// heat.h - Heat compensation of the printed panels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panel_set.h"
#include "workspace.h"
#include "zelto_config.h"

// Lowers each panel value by the heat of the rows printed just before it: CompensateRows over
// bands of rows of every heated plane that reaches the job, on the conversion threads. 1 when
// done, 0 when its scratch memory could not be had (the planes are then unchanged).
int CompensateHeat(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                   int32_t height);

// How the heat of one panel spreads: the weights of the neighbours at distances 1, 2 and 3,
// whether neighbours heat with the square of their value (dye panels), whether the mark value
// stays, and the cap of a rewritable card's overlay.
struct PanelHeat {
  bool heated;  // the panel is compensated (never dye black)
  bool squared;
  bool keep_mark;
  bool capped;
  uint8_t cap;
  int32_t weight[3];
};

// The heat of every slot of the page's ribbon.
struct HeatPlan {
  PanelHeat panel[kSlotCount];
};

// The plan of the page's heat compensation.
HeatPlan PlanHeat(const ZeltoConfig& config);
// Scratch bytes that CompensateRows needs for a band of rows of width pixels.
size_t HeatScratchSize(int32_t width, int32_t rows);
// Compensates rows first to end - 1 of one plane in place. The rows above first come from above
// (a copy of rows first - 2 and first - 1 taken before any of them changed; none for first 0),
// so that bands of one plane can be compensated at the same time.
void CompensateRows(const PanelHeat& heat, uint8_t* plane, int32_t width, int32_t first,
                    int32_t end, const uint8_t* above, uint8_t* scratch);
