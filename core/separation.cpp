// separation.cpp - Work images to panel planes: the dye colours through the tone tables, black
// dots extracted into resin, the overlay and fluorescent masks, the resin black halftoning (or
// dye black on the BO and B ribbons), and the half turn the printer expects.
#include "separation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "buffer.h"
#include "geometry.h"
#include "rand_sequence.h"
#include "ribbons.h"

namespace {

constexpr size_t kPixelBytes = 3;
constexpr int kDitherThreshold = 0;
constexpr int kDitherRandom = 1;
constexpr int kResinBlackDots = 2;
constexpr uint8_t kMaskFull = 255;
constexpr uint8_t kMaskPartial = 224;
constexpr size_t kNoiseBatch = 1024;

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

// One rand() value per resin black pixel, drawn a row at a time; the sequence is never seeded,
// so a job always gets the same dots, and it runs on from page to page.
inline int64_t DitherNoise(int32_t value, uint32_t span) {
  return static_cast<int64_t>(static_cast<uint32_t>(value) % span) - span / 2;
}

// A resin black value below the threshold prints a dot.
inline uint8_t DecideDot(int64_t t, const ResinSettings& s) {
  return t < s.threshold ? 255 : 0;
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
  int32_t noise[kNoiseBatch];
  for (size_t p = 0; p < pixels; ++p) {
    int64_t t = tone[Luminance(resin + p * kPixelBytes)];
    if (noisy) {
      if (p % kNoiseBatch == 0) DrawRandValues(noise, std::min(kNoiseBatch, pixels - p));
      t += DitherNoise(noise[p % kNoiseBatch], s.noise);
    }
    k[p] = DecideDot(t, s);
  }
}

// The neighbourhood method looks at twelve pixels already decided: two rows above and two
// pixels to the left. Each carries its resin black value, pulled towards "no dot" by 255 when
// it got none, and the weights (adding up to 42) spread a tenth of that onto the pixel being
// decided.
struct KernelEntry {
  int dx, dy, weight_index;
};
constexpr int kWeights[] = {1, 2, 4, 8};
constexpr KernelEntry kKernel[12] = {
    {-2, -2, 0}, {-1, -2, 1}, {0, -2, 2}, {1, -2, 1}, {2, -2, 0}, {-2, -1, 1},
    {-1, -1, 2}, {0, -1, 3},  {1, -1, 2}, {2, -1, 1}, {-2, 0, 2}, {-1, 0, 3},
};
constexpr int kKernelAbove = 10;  // the first ten entries lie in the two rows above

// A decided neighbour as a code: its resin black value, plus 255 when it got a dot. The term it
// adds is terms[weight][code], truncated toward zero like every term.
constexpr int kCodeCount = 511;
struct KernelTerms {
  int16_t terms[4][kCodeCount];
};

void BuildKernelTerms(KernelTerms* k) {
  for (int w = 0; w < 4; ++w)
    for (int code = 0; code < kCodeCount; ++code)
      k->terms[w][code] = static_cast<int16_t>((code - 255) * kWeights[w] / 10);
}

// Resin black value of a pixel as a neighbour sees it: very dark pixels count as black.
inline uint16_t NeighbourTone(const uint8_t* tone, int luminance) {
  return tone[luminance <= 11 ? 0 : luminance];
}

/*
 * 'HalftoneRows()' - The neighbourhood method row by row. The terms of the two rows above are
 *                    summed for the whole row before it starts; only the two left neighbours
 *                    are added pixel by pixel.
 */
void HalftoneRows(PrnWorkspace* workspace, uint16_t* codes, int32_t* above, int32_t* noise,
                  size_t width, size_t height, const ResinSettings& s, const KernelTerms& k) {
  const uint8_t* tone = workspace->toneResinBlack;
  const int64_t w = static_cast<int64_t>(width);
  for (size_t y = 0; y < height; ++y) {
    uint16_t* rows[3] = {codes + ((y + 1) % 3) * width, codes + ((y + 2) % 3) * width,
                         codes + (y % 3) * width};  // rows y - 2, y - 1, y

    for (size_t x = 0; x < width; ++x) above[x] = 0;
    for (int i = 0; i < kKernelAbove; ++i) {
      const KernelEntry& e = kKernel[i];
      if (static_cast<int64_t>(y) + e.dy < 0) continue;
      const uint16_t* row = rows[e.dy + 2];
      const int16_t* terms = k.terms[e.weight_index];
      const int64_t first = e.dx < 0 ? -e.dx : 0;
      const int64_t end = e.dx > 0 ? w - e.dx : w;
      for (int64_t x = first; x < end; ++x) above[x] += terms[row[x + e.dx]];
    }

    const uint8_t* src = workspace->images.rgbResin.get() + y * width * kPixelBytes;
    uint8_t* dots = Plane(workspace, kSlotK) + y * width;
    uint16_t* current = rows[2];
    const int16_t* left2 = k.terms[kKernel[10].weight_index];
    const int16_t* left1 = k.terms[kKernel[11].weight_index];
    DrawRandValues(noise, width);
    for (size_t x = 0; x < width; ++x) {
      const int l = Luminance(src + x * kPixelBytes);
      int64_t t = tone[l] + above[x];
      if (x >= 2) t += left2[current[x - 2]];
      if (x >= 1) t += left1[current[x - 1]];
      t += DitherNoise(noise[x], s.noise);
      dots[x] = DecideDot(t, s);
      current[x] = static_cast<uint16_t>(NeighbourTone(tone, l) + (dots[x] ? 255 : 0));
    }
  }
}

/*
 * 'HalftonePixels()' - The same method pixel by pixel, straight from the resin image, for when
 *                      no scratch rows can be had.
 */
void HalftonePixels(PrnWorkspace* workspace, size_t width, size_t height, const ResinSettings& s,
                    const KernelTerms& k) {
  const uint8_t* tone = workspace->toneResinBlack;
  const uint8_t* resin = workspace->images.rgbResin.get();
  uint8_t* dots = Plane(workspace, kSlotK);
  const int64_t w = static_cast<int64_t>(width);
  for (int64_t y = 0; y < static_cast<int64_t>(height); ++y)
    for (int64_t x = 0; x < w; ++x) {
      int32_t noise = 0;
      DrawRandValues(&noise, 1);
      int64_t t = tone[Luminance(resin + (y * w + x) * kPixelBytes)];
      for (const KernelEntry& e : kKernel) {
        const int64_t nx = x + e.dx, ny = y + e.dy;
        if (nx < 0 || nx >= w || ny < 0) continue;
        const int64_t n = ny * w + nx;
        const int code =
            NeighbourTone(tone, Luminance(resin + n * kPixelBytes)) + (dots[n] ? 255 : 0);
        t += k.terms[e.weight_index][code];
      }
      t += DitherNoise(noise, s.noise);
      dots[y * w + x] = DecideDot(t, s);
    }
}

void HalftoneNeighbourhood(PrnWorkspace* workspace, size_t width, size_t height,
                           const ResinSettings& s) {
  KernelTerms k;
  BuildKernelTerms(&k);
  // Three rows of neighbour codes, one row of the terms from above and one of noise.
  ByteBuffer scratch = AllocBuffer(width * (3 * sizeof(uint16_t) + 2 * sizeof(int32_t)));
  if (!scratch) {
    HalftonePixels(workspace, width, height, s, k);
    return;
  }
  int32_t* above = reinterpret_cast<int32_t*>(scratch.get());
  int32_t* noise = above + width;
  uint16_t* codes = reinterpret_cast<uint16_t*>(scratch.get() + 2 * width * sizeof(int32_t));
  HalftoneRows(workspace, codes, above, noise, width, height, s, k);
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

  if (config->oemdev.dwDocColor != 0 || IsBlackOnlyBackSide(*config))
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

  // The planes go to the printer turned by half against the page.
  for (PlaneSlot& slot : workspace->planes.slot)
    ReversePlane(slot.plane.get(), config->prop.height, config->prop.width);
}
