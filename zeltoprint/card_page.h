// card_page.h - How the app lays a raster page on the card, decided once from its header.
//
// PAPPL hands the driver a page header and then the page's lines. The header is checked at the
// border (size, bit depth, colour order), a landscape page is turned as the driver's queue
// turns it, and each line then goes to its place in the page's colour bitmap. The card driver
// and the fuzz target of the job path run these same functions.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <string>

#include "card_placement.h"
#include "page_turn.h"
#include "raster_page.h"
#include "zelto_config.h"

// A page as it goes onto the card.
struct CardPageLayout {
  RasterPage raster;        // the page as its header gives it
  PageTurn turn;            // how its lines are turned onto the card
  RasterPage turned;        // the page as it lies on the card
  CardPlacement placement;  // where its lines go in the page's colour bitmap
  RowPixels pixels;         // how its lines carry their pixels
  std::string problem;      // why page page_number cannot be printed, "" when it can
};

// Lays out page page_number of a job with the given orientation-requested.
CardPageLayout LayOutCardPage(const cups_page_header2_t& header, int orientation_requested,
                              unsigned page_number);

// Puts line y of the page (raster_columns pixels) into the colour bitmap of config, which
// BuildCardPage made for layout.turned.
void PutCardLine(ZeltoConfig* config, const CardPageLayout& layout, uint32_t raster_columns,
                 int64_t y, const uint8_t* line);
