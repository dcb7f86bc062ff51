// page_turn.h - A landscape page turned onto the portrait card, as the driver's queue turns it.
//
// The printer takes the card short edge first (648 x 1016 pixels). A client that rasterises
// itself may send a landscape page as it is, 1016 pixels wide; the driver's PPD queue turns
// such a page a quarter anticlockwise (its LandscapeOrientation is Plus90: the design's top
// along the card's left edge, so that held landscape the card shows the stripe at the top and
// the chip at the left), and the application says the same with
// landscape-orientation-requested-preferred 4. A page sent portrait is put on the card as the
// client laid it out: a client applies orientation-requested to its own rendering.
#pragma once

#include <cstdint>

#include "raster_page.h"
#include "zelto_config.h"

enum class PageTurn {
  kNone,
  kAnticlockwise,  // the page's top along the card's left edge: landscape
  kClockwise,      // the page's top along the card's right edge: reverse landscape
};

// IPP orientation-requested values, as PAPPL hands them over.
constexpr int kOrientReverseLandscape = 5;
constexpr int kOrientReversePortrait = 6;

// How a page of columns x rows pixels is turned onto the card: a page wider than tall is
// turned, clockwise only when the job (orientation_requested) or the page header (its
// Orientation: 2 reverse portrait, 3 reverse landscape) asks for a reversed orientation. A page
// the RIP laid on the card already (on_card) is never turned.
PageTurn ChoosePageTurn(uint32_t columns, uint32_t rows, bool on_card, int orientation_requested,
                        uint32_t header_orientation);

// The page as it lies on the card once turned: columns and rows swapped, a portrait page.
RasterPage TurnedPage(const RasterPage& page, PageTurn turn);

// Puts row y of a raster of raster_columns pixels into the colour bitmap of the turned page
// (bottom row first, prop.width x prop.height): each pixel lands in the bitmap column of its
// row, as the turn takes it. Pixels outside the bitmap are cut.
void PutTurnedRow(ZeltoConfig* config, PageTurn turn, uint32_t raster_columns, RowPixels pixels,
                  int64_t y, const uint8_t* row);
