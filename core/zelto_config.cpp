// zelto_config.cpp - Life cycle of the card job configuration and the back-side tests.
#include "zelto_config.h"

#include <algorithm>
#include <cstring>

#include "buffer.h"
#include "ribbons.h"
#include "worker_pool.h"

namespace {

// Bitmap bytes one task fills: the four bitmaps of a card are filled side by side.
constexpr size_t kFillPiece = 256 * 1024;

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

int AllocPageBuffers(ZeltoConfig* config, PageFill fill) {
  ZeltoBmp& bmp = config->bmp;
  // Only the page's own pixels are ever read, so the bitmaps take no more than the page.
  const int64_t width = config->prop.width, height = config->prop.height;
  const size_t bytes =
      PageBitmapsHold(width, height) ? static_cast<size_t>(3 * width * height) : kPageBitmapSize;
  bmp.bitmap_bytes = bytes;
  bmp.pColor = AllocBuffer(bytes);
  bmp.pResin = AllocBuffer(bytes);
  bmp.pFluorescent = AllocBuffer(bytes);
  bmp.pOverlay = AllocBuffer(bytes);
  bmp.lpPRN = AllocBuffer(kPrnBufferSize);
  if (!bmp.pColor || !bmp.pResin || !bmp.pFluorescent || !bmp.pOverlay || !bmp.lpPRN) {
    FreeZeltoConfig(config);
    return 0;
  }
  const struct {
    uint8_t* bitmap;
    uint8_t value;
  } fills[4] = {{bmp.pResin.get(), 0xFF},
                {bmp.pFluorescent.get(), 0xFF},
                {bmp.pOverlay.get(), 0x00},
                {bmp.pColor.get(), 0xFF}};
  const size_t bitmaps = fill == kRasterFillsColour ? 3 : 4;
  const size_t pieces = (bytes + kFillPiece - 1) / kFillPiece;
  RunTasks(bitmaps * pieces, [&](size_t i) {
    const size_t from = (i / bitmaps) * kFillPiece;
    FillBytes(fills[i % bitmaps].bitmap + from, fills[i % bitmaps].value,
              std::min(kFillPiece, bytes - from));
  });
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
