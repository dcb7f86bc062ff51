// card_page.cpp - How the app lays a raster page on the card, decided once from its header.
#include "card_page.h"

// 'LayOutCardPage()' - Check, turn and place a page.
CardPageLayout LayOutCardPage(const cups_page_header2_t& header, int orientation_requested,
                              unsigned page_number) {
  CardPageLayout layout{};
  // A page the size of the card becomes the card, as the raster filter places it; a landscape
  // page is turned onto the card as the driver's queue turns it.
  layout.raster = RasterPageOf(header);
  layout.turn = ChoosePageTurn(header.cupsWidth, header.cupsHeight,
                               PlaceOnCard(layout.raster.geometry).on_card, orientation_requested,
                               layout.raster.orientation);
  layout.turned = TurnedPage(layout.raster, layout.turn);
  layout.placement = PlaceOnCard(layout.turned.geometry);
  if (!PageFits(header.cupsWidth, header.cupsHeight, layout.placement)) {
    layout.problem = "Page " + std::to_string(page_number) +
                     " is too large for a card: " + std::to_string(header.cupsWidth) + " x " +
                     std::to_string(header.cupsHeight) + " pixels.";
    return layout;
  }
  // The core takes 8-bit RGB; an 8-bit grey page (what a grey CUPS queue sends) is widened to it
  // line by line. Any other page ends the job with what it is, as the raster filter says it.
  const RasterFormatCheck format = CheckRasterFormat(layout.raster);
  if (!format.ok) layout.problem = DescribeRefusedPage(static_cast<int>(page_number), format) + ".";
  layout.pixels = format.pixels;
  return layout;
}

// 'PutCardLine()' - One line into the colour bitmap, turned or placed.
void PutCardLine(ZeltoConfig* config, const CardPageLayout& layout, uint32_t raster_columns,
                 int64_t y, const uint8_t* line) {
  if (layout.turn != PageTurn::kNone)
    PutTurnedRow(config, layout.turn, raster_columns, layout.pixels, y, line);
  else
    PutRasterRow(config, layout.placement, raster_columns, layout.pixels, y, line);
}
