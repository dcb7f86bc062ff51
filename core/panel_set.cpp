// panel_set.cpp - Creating, clearing and releasing the panel planes of a card side.
#include "panel_set.h"

#include <cstring>

#include "buffer.h"

namespace {

static_assert(kSlotOrder.size() == kSlotCount, "one slot per panel, in slot order");

// 'SetUpSlot()' - Give the slot its panel bit and, when wanted, a plane. False when memory ran out.
bool SetUpSlot(PlaneSet* set, PlaneSlotIndex index, bool wanted, size_t size) {
  PlaneSlot& slot = set->slot[index];
  slot.panel = kSlotOrder[index];
  if (!wanted) return true;
  slot.plane = AllocBuffer(size);
  return slot.plane != nullptr;
}

}  // namespace

// 'AllocPlaneSet()' - Create the planes of the ribbon; on failure nothing is kept.
int AllocPlaneSet(PlaneSet* set, uint32_t ribbon, int32_t dwDocColor, size_t size) {
  for (PlaneSlot& slot : set->slot) slot = PlaneSlot{};

  // A code outside the table gets the panel bits but no plane (codes past the int32_t range
  // wrap to negative ones, outside it too).
  const RibbonInfo* info = FindRibbon(static_cast<int32_t>(ribbon));
  const bool colour = info != nullptr && info->colour_planes && dwDocColor == kDocColour;
  const bool ok = SetUpSlot(set, kSlotY, colour, size) && SetUpSlot(set, kSlotM, colour, size) &&
                  SetUpSlot(set, kSlotC, colour, size) &&
                  SetUpSlot(set, kSlotK, info != nullptr && info->has_k, size) &&
                  SetUpSlot(set, kSlotO, info != nullptr && info->has_o, size) &&
                  SetUpSlot(set, kSlotB, info != nullptr && info->has_b, size) &&
                  SetUpSlot(set, kSlotF, info != nullptr && info->has_f, size);
  if (!ok) {
    FreePlaneSet(set);
    return 0;
  }
  return 1;
}

// 'ClearPlaneSet()' - Set every byte of every present plane to 0.
void ClearPlaneSet(PlaneSet* set, size_t size) {
  for (PlaneSlot& slot : set->slot) {
    if (slot.plane) std::memset(slot.plane.get(), 0, size);
  }
}

// 'FreePlaneSet()' - Release every present plane; the slots' other fields stay.
void FreePlaneSet(PlaneSet* set) {
  for (PlaneSlot& slot : set->slot) slot.plane.reset();
}

// 'IsMonochromePage()' - True when the page is printed without dye colours.
bool IsMonochromePage(const ZeltoConfig& config) {
  const RibbonInfo* ribbon = FindRibbon(config.oemdev.dwDocRibbon);
  return config.oemdev.dwDocColor != kDocColour || (ribbon != nullptr && ribbon->black_only) ||
         IsBlackOnlyBackSide(config);
}

// 'PlaneReachesJob()' - True when the slot's plane, as the stages leave it, goes into the job.
bool PlaneReachesJob(const ZeltoConfig& config, const PlaneSet& planes, int slot) {
  const ZeltoOemDev& dev = config.oemdev;
  if (!planes.slot[slot].plane || dev.dwManualEncoding == kMagneticEncodeOnly) return false;
  if (slot == kSlotO && dev.dwDocLamiOverlay == kLaminationOverlayOff) return false;
  const RibbonInfo* ribbon = FindRibbon(dev.dwDocRibbon);
  if (ribbon != nullptr && ribbon->erase_overlay) return slot == kSlotK || slot == kSlotO;
  if (IsBlackOnlyBackSide(config)) return slot == kSlotK;
  return true;
}
