// zelto_config.cpp - Life cycle of the card job configuration and the back-side tests.
#include "zelto_config.h"

#include <cstring>

#include "buffer.h"
#include "ribbons.h"

// 'PageBitmapsHold()' - True when a page of width x height pixels fits the page bitmaps.
bool PageBitmapsHold(int64_t width, int64_t height) {
  if (width < 0 || height < 0) return false;
  // Either side alone beyond the bitmap cannot fit; this also keeps the product in range.
  const int64_t limit = static_cast<int64_t>(kPageBitmapSize);
  return width <= limit && height <= limit && 3 * width * height <= limit;
}

// 'IsYmckokBackSide()' - True for the back side of a two-sided YMCKOK card, printed in resin black.
bool IsYmckokBackSide(const ZeltoConfig& config) {
  const RibbonInfo* ribbon = FindRibbon(config.oemdev.dwDocRibbon);
  return config.prop.side == kSideBack && ribbon != nullptr && ribbon->black_back &&
         config.oemdev.dwDocPrintSide == kPrintBothSides;
}

// 'IsSplitBackSide()' - True for the back side of a two-sided card on a split ribbon.
bool IsSplitBackSide(const ZeltoConfig& config) {
  const RibbonInfo* ribbon = FindRibbon(config.oemdev.dwDocRibbon);
  return config.prop.side == kSideBack && ribbon != nullptr && ribbon->split_capable &&
         config.oemdev.dwDocPrintSide == kPrintBothSides &&
         config.oemdev.dwDocRibbonSplit == kSplitYes;
}

// 'IsBlackOnlyBackSide()' - True for a back side printed with resin black alone.
bool IsBlackOnlyBackSide(const ZeltoConfig& config) {
  return IsYmckokBackSide(config) || IsSplitBackSide(config);
}

// 'FreeZeltoConfig()' - Release the page's buffers.
void FreeZeltoConfig(ZeltoConfig* config) {
  config->bmp.pColor.reset();
  config->bmp.pResin.reset();
  config->bmp.pFluorescent.reset();
  config->bmp.pOverlay.reset();
  config->bmp.lpPRN.reset();
  *config = ZeltoConfig{};
}
