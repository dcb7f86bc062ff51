// protected_areas.cpp - Chip contacts and magnetic stripes stay unprinted: the card media of
// the side whitens its protected areas in the work images before colour separation.
//
// The areas sit at fixed places of the card as it lies in the printer: the chip and the bottom
// band count from the card's last row, the stripes run down every row. A page smaller than an
// area keeps the part of the area that lies on it.
#include "protected_areas.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace {

constexpr int32_t kToRowEnd = -1;

// A rectangle of the card; rows count up from the card's last row unless every_row is set.
struct ProtectedArea {
  bool every_row;
  int32_t rows_from_bottom;  // the area starts this many rows above the page's end
  int32_t gap_below;         // unprotected rows between the area and the page's end
  int32_t first_pixel;
  int32_t end_pixel;  // one past the last pixel, or kToRowEnd
};

constexpr ProtectedArea kChipRectangle = {false, 256, 80, 200, 368};
constexpr ProtectedArea kBottomBand = {false, 256, 0, 0, kToRowEnd};
constexpr ProtectedArea kIsoStripe = {true, 0, 0, 40, 208};
constexpr ProtectedArea kJisStripe = {true, 0, 0, 66, 148};

struct CardMedia {
  const ProtectedArea* areas[2];  // whitened in all four work images
  bool no_overlay;                // the side gets no overlay at all
};

// Indexed by MediaKind.
constexpr CardMedia kCardMedia[] = {
    {{nullptr, nullptr}, false},              // "Standard"
    {{&kChipRectangle, nullptr}, false},      // "ZeltoCard"
    {{&kBottomBand, nullptr}, false},         // "ZeltoCard2"
    {{&kIsoStripe, nullptr}, false},          // "ISOMS"
    {{&kJisStripe, nullptr}, false},          // "JISMS"
    {{&kChipRectangle, &kJisStripe}, false},  // "ZeltoCardJISMS"
    {{nullptr, nullptr}, true},               // any other media
};
static_assert(sizeof(kCardMedia) / sizeof(kCardMedia[0]) == kMediaOther + 1);

// 'WhitenArea()' - Set one protected area of the page to white in every present work image.
void WhitenArea(const ProtectedArea& area, const std::array<uint8_t*, kWorkImageCount>& images,
                int32_t width, int32_t height) {
  const int32_t top = area.every_row ? 0 : std::max(0, height - area.rows_from_bottom);
  const int32_t end = area.every_row ? height : std::max(0, height - area.gap_below);
  const int32_t first = std::min(area.first_pixel, width);
  const int32_t last = area.end_pixel == kToRowEnd ? width : std::min(area.end_pixel, width);
  if (top >= end || first >= last) return;

  const size_t row_bytes = 3 * static_cast<size_t>(width);
  const size_t offset = 3 * static_cast<size_t>(first);
  const size_t count = 3 * static_cast<size_t>(last - first);
  for (uint8_t* image : images) {
    if (image == nullptr) continue;
    for (int32_t r = top; r < end; ++r)
      std::memset(image + static_cast<size_t>(r) * row_bytes + offset, 0xFF, count);
  }
}

}  // namespace

// 'MaskProtectedAreas()' - Whiten the protected areas of the side's card media.
void MaskProtectedAreas(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                        int32_t height) {
  if (width <= 0 || height <= 0) return;
  int32_t media =
      config.prop.side == kSideFront ? config.oemdev.dwDocMediaFront : config.oemdev.dwDocMediaBack;
  if (media < kMediaStandard || media > kMediaOther) media = kMediaOther;
  const CardMedia& card = kCardMedia[media];

  WorkImages& images = workspace->images;
  const std::array<uint8_t*, kWorkImageCount> all = WorkImagePixels(images);
  for (const ProtectedArea* area : card.areas)
    if (area != nullptr) WhitenArea(*area, all, width, height);

  if (card.no_overlay && images.rgbOverlay)
    std::memset(images.rgbOverlay.get(), 0xFF,
                3 * static_cast<size_t>(width) * static_cast<size_t>(height));
}
