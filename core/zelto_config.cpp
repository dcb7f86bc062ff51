// zelto_config.cpp - Life cycle of the card job configuration and the back-side tests.
#include "zelto_config.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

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
  // The layers of the page before this one, still filled, serve again as they are.
  struct Layer {
    ByteBuffer* bitmap;
    uint8_t value;
    bool filled;
  } layers[4] = {{&bmp.pResin, 0xFF, false},
                 {&bmp.pFluorescent, 0xFF, false},
                 {&bmp.pOverlay, 0x00, false},
                 {&bmp.pColor, 0xFF, fill == kRasterFillsColour}};
  for (int i = 0; i < 3; ++i) {
    *layers[i].bitmap = TakeFilledBuffer(bytes, layers[i].value);
    layers[i].filled = static_cast<bool>(*layers[i].bitmap);
  }
  for (Layer& layer : layers) {
    if (*layer.bitmap) continue;
    bool fresh = false;
    *layer.bitmap = AllocBuffer(bytes, &fresh);
    // Memory new to the process is mapped in page by page as it is first written; the fill does
    // that side by side, which is quicker than the raster rows doing it one after the other.
    if (fresh) layer.filled = false;
  }
  bmp.lpPRN = AllocBuffer(kPrnBufferSize);
  if (!bmp.pColor || !bmp.pResin || !bmp.pFluorescent || !bmp.pOverlay || !bmp.lpPRN) {
    FreeZeltoConfig(config);
    return 0;
  }
  std::vector<const Layer*> to_fill;
  for (const Layer& layer : layers)
    if (!layer.filled) to_fill.push_back(&layer);
  const size_t pieces = (bytes + kFillPiece - 1) / kFillPiece;
  RunTasks(to_fill.size() * pieces, [&](size_t i) {
    const Layer& layer = *to_fill[i % to_fill.size()];
    const size_t from = (i / to_fill.size()) * kFillPiece;
    FillBytes(layer.bitmap->get() + from, layer.value, std::min(kFillPiece, bytes - from));
  });
  bmp.layers_blank = true;
  return 1;
}

void FreeZeltoConfig(ZeltoConfig* config) {
  ZeltoBmp& bmp = config->bmp;
  if (bmp.layers_blank) {
    // Nothing drew into the layers: the next page takes them as they are.
    KeepFilledBuffer(std::move(bmp.pResin), bmp.bitmap_bytes, 0xFF);
    KeepFilledBuffer(std::move(bmp.pFluorescent), bmp.bitmap_bytes, 0xFF);
    KeepFilledBuffer(std::move(bmp.pOverlay), bmp.bitmap_bytes, 0x00);
  }
  config->bmp.pColor.reset();
  config->bmp.pResin.reset();
  config->bmp.pFluorescent.reset();
  config->bmp.pOverlay.reset();
  config->bmp.lpPRN.reset();
  *config = ZeltoConfig{};
}
