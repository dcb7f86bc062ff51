// zelto_config.cpp - Life cycle of the card job configuration and the back-side tests.
#include "zelto_config.h"

#include "ribbons.h"

bool PageBitmapsHold(int64_t width, int64_t height) {
  if (width < 0 || height < 0) return false;
  // Either side alone beyond the bitmap cannot fit; this also keeps the product in range.
  const int64_t limit = static_cast<int64_t>(kPageBitmapSize);
  return width <= limit && height <= limit && 3 * width * height <= limit;
}

bool IsYmckokBackSide(const ZeltoConfig& config) {
  return config.prop.side == 1 && config.oemdev.dwDocRibbon == kRibbonYMCKOK &&
         config.oemdev.dwDocPrintSide == 1;
}

bool IsSplitBackSide(const ZeltoConfig& config) {
  const RibbonInfo* ribbon = FindRibbon(config.oemdev.dwDocRibbon);
  return config.prop.side == 1 && ribbon != nullptr && ribbon->split_capable &&
         config.oemdev.dwDocPrintSide == 1 && config.oemdev.dwDocRibbonSplit == 1;
}

bool IsBlackOnlyBackSide(const ZeltoConfig& config) {
  return IsYmckokBackSide(config) || IsSplitBackSide(config);
}

void FreeZeltoConfig(ZeltoConfig* config) {
  config->bmp.pColor.reset();
  config->bmp.pResin.reset();
  config->bmp.pFluorescent.reset();
  config->bmp.pOverlay.reset();
  config->bmp.lpPRN.reset();
  *config = ZeltoConfig{};
}
