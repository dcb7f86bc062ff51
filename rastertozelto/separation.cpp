// separation.cpp - Work images to panel planes: the dye colours through the tone tables, black
// dots extracted into resin, the overlay and fluorescent masks, the resin black halftoning (or
// dye black on the BO and B ribbons), and the half turn the printer expects.
#include "separation.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "buffer.h"
#include "geometry.h"
#include "ribbons.h"

namespace {

constexpr size_t kPixelBytes = 3;
constexpr int kDitherThreshold = 0;
constexpr int kDitherRandom = 1;
constexpr int kResinBlackDots = 2;
constexpr uint8_t kMaskFull = 255;
constexpr uint8_t kMaskPartial = 224;

// Values derived from the resin settings once per page, in unsigned 32-bit arithmetic.
struct ResinSettings {
  uint8_t level;      // colour pixels at or below it in all three bytes go to resin black
  int32_t threshold;  // a resin black value below it prints a dot
  uint32_t noise;     // span of the dither noise
};

ResinSettings DeriveResinSettings(const ZeltoOemDev& oemdev) {
  ResinSettings s;
  const uint32_t q = static_cast<uint32_t>(oemdev.dwBPDot) * 240u / 100u;
  s.level = static_cast<uint8_t>(~q);
  s.threshold = static_cast<int32_t>(static_cast<uint32_t>(oemdev.dwBPThreshold) * 255u / 100u);
  const uint32_t degree = static_cast<uint32_t>(oemdev.dwBPDitherDegree);
  s.noise = oemdev.dwDocDither == kDitherThreshold || oemdev.dwDocDither == kDitherRandom
                ? degree * 192u / 100u + 2u
                : degree * 160u / 100u + 2u;
  return s;
}

inline int Luminance(const uint8_t* px) {
  return (33 * px[0] + 50 * px[1] + 17 * px[2]) / 100;
}

inline bool IsWhite(const uint8_t* px) {
  return px[0] == 255 && px[1] == 255 && px[2] == 255;
}

// Overlay and fluorescent: a dark first byte gives the full panel, a mid-grey pixel the mark
// value, anything lighter nothing.
inline uint8_t MaskValue(const uint8_t* px) {
  if (px[0] < 64) return kMaskFull;
  if (33 * px[0] + 50 * px[1] + 17 * px[2] <= 19199) return kMaskPartial;
  return 0;
}

// One rand() per resin black pixel; the sequence is never seeded, so a job always gets the
// same dots, and it runs on from page to page.
inline int64_t DitherNoise(uint32_t span) {
  return static_cast<int64_t>(static_cast<uint32_t>(std::rand()) % span) - span / 2;
}

uint8_t* Plane(PrnWorkspace* workspace, int slot) {
  return workspace->planes.slot[slot].plane.get();
}

/*
 * 'SeparateMonochrome()' - Black-only pages: the picture goes to the resin image.
 */
void SeparateMonochrome(PrnWorkspace* workspace, size_t pixels) {
  const uint8_t* color = workspace->images.rgbColor.get();
  uint8_t* resin = workspace->images.rgbResin.get();
  const uint8_t* overlay = workspace->images.rgbOverlay.get();
  uint8_t* o = Plane(workspace, kSlotO);
  for (size_t p = 0; p < pixels; ++p) {
    const size_t i = p * kPixelBytes;
    if (IsWhite(resin + i)) std::memcpy(resin + i, color + i, kPixelBytes);
    if (o != nullptr) o[p] = MaskValue(overlay + i);
  }
}

/*
 * 'SeparateColour()' - Colour pages: dye planes through the tone tables, black dots to resin.
 */
void SeparateColour(PrnWorkspace* workspace, size_t pixels, bool extract_black,
                    uint8_t resin_level) {
  const uint8_t* color = workspace->images.rgbColor.get();
  uint8_t* resin = workspace->images.rgbResin.get();
  const uint8_t* overlay = workspace->images.rgbOverlay.get();
  const uint8_t* fluorescent = workspace->images.rgbFluorescent.get();
  uint8_t* y = Plane(workspace, kSlotY);
  uint8_t* m = Plane(workspace, kSlotM);
  uint8_t* c = Plane(workspace, kSlotC);
  uint8_t* o = Plane(workspace, kSlotO);
  uint8_t* f = Plane(workspace, kSlotF);
  for (size_t p = 0; p < pixels; ++p) {
    const size_t i = p * kPixelBytes;
    const uint8_t red = color[i], green = color[i + 1], blue = color[i + 2];
    uint8_t yv = workspace->toneYellow[255 - blue];
    uint8_t mv = workspace->toneMagenta[255 - green];
    uint8_t cv = workspace->toneCyan[255 - red];
    if (extract_black && red <= resin_level && green <= resin_level && blue <= resin_level) {
      std::memset(resin + i, 0, kPixelBytes);
      yv = mv = cv = 0;
    }
    if (y != nullptr) y[p] = yv;
    if (m != nullptr) m[p] = mv;
    if (c != nullptr) c[p] = cv;
    if (o != nullptr) o[p] = MaskValue(overlay + i);
    if (f != nullptr) f[p] = MaskValue(fluorescent + i);
  }
}

/*
 * 'RenderDyeBlack()' - BO and B ribbons: continuous-tone dye black from the resin image.
 */
void RenderDyeBlack(PrnWorkspace* workspace, size_t pixels) {
  const uint8_t* resin = workspace->images.rgbResin.get();
  uint8_t* b = Plane(workspace, kSlotB);
  if (b == nullptr) return;
  for (size_t p = 0; p < pixels; ++p)
    b[p] = workspace->toneDyeBlack[255 - Luminance(resin + p * kPixelBytes)];
}

/*
 * 'HalftoneByThreshold()' - Resin black by a fixed threshold, or with random noise added.
 */
void HalftoneByThreshold(PrnWorkspace* workspace, size_t pixels, const ResinSettings& s,
                         bool noisy) {
  const uint8_t* resin = workspace->images.rgbResin.get();
  const uint8_t* tone = workspace->toneResinBlack;
  uint8_t* k = Plane(workspace, kSlotK);
  for (size_t p = 0; p < pixels; ++p) {
    int64_t t = tone[Luminance(resin + p * kPixelBytes)];
    if (noisy) t += DitherNoise(s.noise);
    k[p] = t < s.threshold ? 255 : 0;
  }
}

// The neighbourhood method looks at twelve pixels already decided: two rows above and two
// pixels to the left. Each carries its resin black value, pulled towards "dot" when it got
// one, and the weights (adding up to 42) spread a tenth of that onto the pixel being decided.
struct KernelEntry {
  int dx, dy, weight_index;
};
constexpr int kWeights[] = {1, 2, 4, 8};
constexpr KernelEntry kKernel[12] = {
    {-2, -2, 0}, {-1, -2, 1}, {0, -2, 2}, {1, -2, 1}, {2, -2, 0}, {-2, -1, 1},
    {-1, -1, 2}, {0, -1, 3},  {1, -1, 2}, {2, -1, 1}, {-2, 0, 2}, {-1, 0, 3},
};

// terms[weight][dot][value]: the neighbour's contribution, truncated toward zero.
struct KernelTerms {
  int16_t terms[4][2][256];
};

void BuildKernelTerms(KernelTerms* k) {
  for (int w = 0; w < 4; ++w)
    for (int v = 0; v < 256; ++v) {
      k->terms[w][0][v] = static_cast<int16_t>((v - 255) * kWeights[w] / 10);
      k->terms[w][1][v] = static_cast<int16_t>(v * kWeights[w] / 10);
    }
}

// Resin black value of a pixel as a neighbour sees it: very dark pixels count as black.
inline uint8_t NeighbourTone(const uint8_t* tone, const uint8_t* px) {
  const int l = Luminance(px);
  return tone[l <= 11 ? 0 : l];
}

// Neighbour values kept for the last three rows, computed once per pixel.
struct ToneRing {
  uint8_t* ring;
  const uint8_t* resin;
  const uint8_t* tone;
  size_t width;
  const uint8_t* rows[3];  // rows y - 2, y - 1 and y

  void StartRow(size_t y) {
    uint8_t* row = ring + (y % 3) * width;
    const uint8_t* src = resin + y * width * kPixelBytes;
    for (size_t x = 0; x < width; ++x) row[x] = NeighbourTone(tone, src + x * kPixelBytes);
    for (int i = 0; i < 3; ++i) rows[i] = ring + ((y + 3 + i - 2) % 3) * width;
  }
  uint8_t At(int row, size_t x) const { return rows[row][x]; }
};

// The same values straight from the resin image, when no ring memory can be had.
struct ToneDirect {
  const uint8_t* resin;
  const uint8_t* tone;
  size_t width;
  const uint8_t* rows[3];

  void StartRow(size_t y) {
    for (int i = 0; i < 3; ++i)
      rows[i] = y + i >= 2 ? resin + (y + i - 2) * width * kPixelBytes : nullptr;
  }
  uint8_t At(int row, size_t x) const { return NeighbourTone(tone, rows[row] + x * kPixelBytes); }
};

/*
 * 'HalftoneByNeighbourhood()' - Resin black decided pixel by pixel from the dots already set
 *                               around it, plus dither noise.
 */
template <class Tones>
void HalftoneByNeighbourhood(PrnWorkspace* workspace, Tones& tones, size_t width, size_t height,
                             const ResinSettings& s) {
  KernelTerms k;
  BuildKernelTerms(&k);
  const uint8_t* resin = workspace->images.rgbResin.get();
  const uint8_t* tone = workspace->toneResinBlack;
  uint8_t* dots = Plane(workspace, kSlotK);

  for (size_t y = 0; y < height; ++y) {
    tones.StartRow(y);
    uint8_t* row_dots = dots + y * width;
    const uint8_t* dot_rows[3] = {y >= 2 ? row_dots - 2 * width : nullptr,
                                  y >= 1 ? row_dots - width : nullptr, row_dots};
    const uint8_t* src = resin + y * width * kPixelBytes;
    for (size_t x = 0; x < width; ++x) {
      int64_t t = tone[Luminance(src + x * kPixelBytes)];
      int32_t sum = 0;
      if (y >= 2 && x >= 2 && x + 2 < width) {
        // Inside the page: all twelve neighbours exist.
        for (const KernelEntry& e : kKernel) {
          const size_t nx = x + e.dx;
          const int row = e.dy + 2;
          sum += k.terms[e.weight_index][dot_rows[row][nx] != 0][tones.At(row, nx)];
        }
      } else {
        for (const KernelEntry& e : kKernel) {
          const int64_t nx = static_cast<int64_t>(x) + e.dx;
          const int64_t ny = static_cast<int64_t>(y) + e.dy;
          if (nx < 0 || nx >= static_cast<int64_t>(width) || ny < 0) continue;
          const int row = e.dy + 2;
          const size_t ux = static_cast<size_t>(nx);
          sum += k.terms[e.weight_index][dot_rows[row][ux] != 0][tones.At(row, ux)];
        }
      }
      t += sum + DitherNoise(s.noise);
      row_dots[x] = t < s.threshold ? 255 : 0;
    }
  }
}

void HalftoneNeighbourhood(PrnWorkspace* workspace, size_t width, size_t height,
                           const ResinSettings& s) {
  const uint8_t* resin = workspace->images.rgbResin.get();
  ByteBuffer ring = AllocBuffer(3 * width);
  if (ring) {
    ToneRing tones{ring.get(), resin, workspace->toneResinBlack, width, {}};
    HalftoneByNeighbourhood(workspace, tones, width, height, s);
  } else {
    ToneDirect tones{resin, workspace->toneResinBlack, width, {}};
    HalftoneByNeighbourhood(workspace, tones, width, height, s);
  }
}

void WhitenLastRow(uint8_t* image, size_t width, size_t height) {
  if (image == nullptr || height == 0) return;
  std::memset(image + (height - 1) * width * kPixelBytes, 0xFF, width * kPixelBytes);
}

}  // namespace

/*
 * 'SeparateColours()' - Fill the page's planes from its work images and turn them by 180
 *                       degrees.
 */
void SeparateColours(ZeltoConfig* config, PrnWorkspace* workspace, int32_t width, int32_t height) {
  const ResinSettings resin = DeriveResinSettings(config->oemdev);
  const RibbonInfo* ribbon = FindRibbon(config->oemdev.dwDocRibbon);
  if (ribbon != nullptr && ribbon->black_only) config->oemdev.dwDocColor = 1;
  if (width <= 0 || height <= 0) return;

  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t pixels = w * h;

  // The card's last row takes no dye and no resin.
  WhitenLastRow(workspace->images.rgbColor.get(), w, h);
  WhitenLastRow(workspace->images.rgbResin.get(), w, h);

  if (config->oemdev.dwDocColor != 0 || IsYmckokBackSide(*config) || IsSplitBackSide(*config))
    SeparateMonochrome(workspace, pixels);
  else
    SeparateColour(workspace, pixels, config->oemdev.dwDocResin == kResinBlackDots, resin.level);

  // Black: dye black where the ribbon has it instead of resin, else the resin halftoning.
  const bool dye_black = ribbon != nullptr && ribbon->has_b && !ribbon->has_k;
  if (dye_black) {
    RenderDyeBlack(workspace, pixels);
  } else if (Plane(workspace, kSlotK) != nullptr) {
    if (config->oemdev.dwDocDither == kDitherThreshold)
      HalftoneByThreshold(workspace, pixels, resin, false);
    else if (config->oemdev.dwDocDither == kDitherRandom)
      HalftoneByThreshold(workspace, pixels, resin, true);
    else
      HalftoneNeighbourhood(workspace, w, h, resin);
  }

  // The printer takes the card upside down.
  for (PlaneSlot& slot : workspace->planes.slot)
    ReversePlane(slot.plane.get(), config->prop.height, config->prop.width);
}
