// panel_set.h - The panel planes of one card side, one byte per pixel and panel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ribbons.h"
#include "zelto_config.h"

// Slot order, the panels of kSlotOrder (ribbons.h).
enum PlaneSlotIndex : int {
  kSlotB = 0,
  kSlotY = 1,
  kSlotM = 2,
  kSlotC = 3,
  kSlotK = 4,
  kSlotF = 5,
  kSlotO = 6,
  kSlotCount = 7,
};

// Overlay and fluorescent planes carry, besides the full amount 255, this mark value for the
// mid-grey pixels of their pictures; heat compensation leaves it as it is.
constexpr uint8_t kMarkValue = 224;

struct PlaneSlot {
  uint8_t panel;       // PanelBit
  uint8_t encoding;    // PlaneEncoding (prn_format.h)
  uint16_t first_row;  // first row of a window encoding
  uint32_t length;     // encoded byte count
  int32_t selected;    // 1 when the panel goes into the page job
  ByteBuffer plane;    // absent when the ribbon has no such panel
};

struct PlaneSet {
  PlaneSlot slot[kSlotCount];
};

// Creates the planes of the ribbon (contents undefined); the Y, M and C planes only when
// dwDocColor is kDocColour. 1 on success; on 0 nothing is kept.
int AllocPlaneSet(PlaneSet* set, uint32_t ribbon, int32_t dwDocColor, size_t size);
// Sets every byte of every present plane to 0.
void ClearPlaneSet(PlaneSet* set, size_t size);
// Releases every present plane; the slots' other fields stay.
void FreePlaneSet(PlaneSet* set);

// True when the page prints without dye colours, decided once before its planes are made: a
// ribbon without dye panels, a black-only back side, or a configuration that asks for it
// (oemdev.dwDocColor). The picture then goes to black and the page has no Y, M or C plane.
bool IsMonochromePage(const ZeltoConfig& config);

// True when what the stages leave in the slot's plane reaches the page's job. A black-only back
// side prints resin black alone, a rewritable card its resin black with the overlay marks in it,
// a job without the lamination overlay sends the overlay blank, and an encoding-only job prints
// nothing: the stages leave the other planes as they are, since no byte of the job depends on
// them.
bool PlaneReachesJob(const ZeltoConfig& config, const PlaneSet& planes, int slot);
