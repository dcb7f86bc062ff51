// zelto_config.cpp - Life cycle of the card job configuration and the back-side tests.
#include "zelto_config.h"

#include <cstring>

#include "buffer.h"
#include "ribbons.h"

namespace {

// A page bitmap of size bytes filled with fill.
ByteBuffer FilledBuffer(size_t size, uint8_t fill) {
  ByteBuffer buffer = AllocBuffer(size);
  if (buffer) std::memset(buffer.get(), fill, size);
  return buffer;
}

}  // namespace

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

int AllocPageBuffers(ZeltoConfig* config) {
  ZeltoBmp& bmp = config->bmp;
  // Only the page's own pixels are ever read, so the bitmaps take no more than the page.
  const int64_t width = config->prop.width, height = config->prop.height;
  const size_t bytes =
      PageBitmapsHold(width, height) ? static_cast<size_t>(3 * width * height) : kPageBitmapSize;
  bmp.bitmap_bytes = bytes;
  bmp.pColor = FilledBuffer(bytes, 0xFF);
  bmp.pResin = FilledBuffer(bytes, 0xFF);
  bmp.pFluorescent = FilledBuffer(bytes, 0xFF);
  bmp.pOverlay = FilledBuffer(bytes, 0x00);
  bmp.lpPRN = AllocBuffer(kPrnBufferSize);
  if (!bmp.pColor || !bmp.pResin || !bmp.pFluorescent || !bmp.pOverlay || !bmp.lpPRN) {
    FreeZeltoConfig(config);
    return 0;
  }
  return 1;
}

void FreeZeltoConfig(ZeltoConfig* config) {
  config->bmp.pColor.reset();
  config->bmp.pResin.reset();
  config->bmp.pFluorescent.reset();
  config->bmp.pOverlay.reset();
  config->bmp.lpPRN.reset();
  *config = ZeltoConfig{};
}
