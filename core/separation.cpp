// separation.cpp - Work images to panel planes: the dye colours through the tone tables, black
// dots extracted into resin, the overlay and fluorescent masks, the resin black halftoning (or
// dye black on the BO and B ribbons), and the half turn the printer expects.
//
// Every plane is filled by itself, a band of rows at a time, so that the page conversion can
// fill them side by side. The planes are written turned by half as they are filled: work pixel
// p of a page of n pixels is plane byte n - 1 - p, so work row y is plane row H - 1 - y, read
// from its end.
#include "separation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "buffer.h"
#include "dye_rows.h"
#include "rand_sequence.h"
#include "ribbons.h"
#include "row_bands.h"
#include "worker_pool.h"

namespace {

constexpr size_t kPixelBytes = 3;
constexpr uint8_t kMaskFull = 255;
// Resin rows are taken in pieces of this many pixels when no scratch row can be had.
constexpr size_t kPiece = 512;

// 'Luminance()' - The luminance of an RGB pixel, 0 to 255.
inline int Luminance(const uint8_t* px) {
  return (33 * px[0] + 50 * px[1] + 17 * px[2]) / 100;
}

// 'IsWhite()' - True when the RGB pixel is pure white.
inline bool IsWhite(const uint8_t* px) {
  return px[0] == 255 && px[1] == 255 && px[2] == 255;
}

// 'MaskValue()' - Overlay and fluorescent: a dark first byte gives the full panel, a mid-grey pixel
// the mark value, anything lighter nothing.
inline uint8_t MaskValue(const uint8_t* px) {
  if (px[0] < 64) return kMaskFull;
  if (33 * px[0] + 50 * px[1] + 17 * px[2] <= 19199) return kMarkValue;
  return 0;
}

// 'DitherNoise()' - One rand() value per resin black pixel, drawn a row at a time; the sequence is
// never seeded, so a job always gets the same dots, and it runs on from page to page.
inline int64_t DitherNoise(int32_t value, uint32_t span) {
  return static_cast<int64_t>(static_cast<uint32_t>(value) % span) - span / 2;
}

// 'DecideDot()' - A resin black value below the threshold prints a dot.
inline uint8_t DecideDot(int64_t t, const SeparationPlan& plan) {
  return t < plan.threshold ? 255 : 0;
}

// 'Plane()' - The plane of a slot, nullptr when the ribbon has none.
uint8_t* Plane(PrnWorkspace* workspace, int slot) {
  return workspace->planes.slot[slot].plane.get();
}

// The page's geometry as the rows of one image and the turned planes see it, and the rows of the
// colour picture, in its work image or straight from the page's colour bitmap.
struct Rows {
  size_t width;
  size_t pixels;
  size_t height;
  const uint8_t* color;  // the top row
  ptrdiff_t color_stride;
  const uint8_t* last_color_row;

  const uint8_t* Image(const uint8_t* image, size_t y) const {
    return image + y * width * kPixelBytes;
  }
  uint8_t* Image(uint8_t* image, size_t y) const { return image + y * width * kPixelBytes; }
  const uint8_t* ColorRow(size_t y) const {
    return y + 1 == height ? last_color_row : color + static_cast<ptrdiff_t>(y) * color_stride;
  }
  // The plane row that holds work row y: its byte width - 1 - x is work pixel x.
  uint8_t* Turned(uint8_t* plane, size_t y) const { return plane + pixels - (y + 1) * width; }
};

// 'RowsOf()' - The rows of the plan's page; the colour rows only when images are given.
Rows RowsOf(const SeparationPlan& plan, const WorkImages* images = nullptr) {
  const size_t w = static_cast<size_t>(plan.width), h = static_cast<size_t>(plan.height);
  Rows rows{w, w * h, h, nullptr, 0, nullptr};
  if (images == nullptr) return rows;
  if (images->rgbColor) {
    rows.color = images->rgbColor.get();
    rows.color_stride = static_cast<ptrdiff_t>(w * kPixelBytes);
    rows.last_color_row = h > 0 ? rows.color + (h - 1) * w * kPixelBytes : nullptr;
  } else {
    rows.color = images->color_rows;
    rows.color_stride = images->color_stride;
    rows.last_color_row = images->white_row.get();
  }
  return rows;
}

// 'SameAsRowAbove()' - True when image row y equals row y - 1 of the same band; its plane row then
// equals the one filled before it.
bool SameAsRowAbove(const uint8_t* image, const Rows& rows, size_t y, size_t first) {
  return y > first &&
         std::memcmp(rows.Image(image, y), rows.Image(image, y - 1), rows.width * kPixelBytes) == 0;
}

// 'SameColorAsRowAbove()' - True when colour row y equals the row above it in the same band.
bool SameColorAsRowAbove(const Rows& rows, size_t y, size_t first) {
  return y > first &&
         std::memcmp(rows.ColorRow(y), rows.ColorRow(y - 1), rows.width * kPixelBytes) == 0;
}

// 'CopyTurnedRowAbove()' - Copy the turned plane's row of work row y - 1 into that of work row y.
void CopyTurnedRowAbove(uint8_t* plane, const Rows& rows, size_t y) {
  std::memcpy(rows.Turned(plane, y), rows.Turned(plane, y - 1), rows.width);
}

// 'SeparateDyeRows()' - Y, M and C of the colour path through the tone tables; dark pixels
// give no dye when black dots go to resin.
void SeparateDyeRows(const SeparationPlan& plan, PrnWorkspace* workspace, size_t first,
                     size_t end) {
  const Rows rows = RowsOf(plan, &workspace->images);
  uint8_t* planes[3] = {Plane(workspace, kSlotY), Plane(workspace, kSlotM),
                        Plane(workspace, kSlotC)};
  // Yellow from blue, magenta from green, cyan from red, each through 255 minus the value.
  int32_t tone[3][256];
  const uint8_t* tables[3] = {workspace->toneYellow, workspace->toneMagenta, workspace->toneCyan};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) tone[c][v] = tables[c][255 - v];
  for (size_t y = first; y < end; ++y) {
    if (SameColorAsRowAbove(rows, y, first)) {
      for (uint8_t* plane : planes)
        if (plane != nullptr) CopyTurnedRowAbove(plane, rows, y);
      continue;
    }
    const uint8_t* src = rows.ColorRow(y);
    if (planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) continue;
    // The plane rows read from their ends: byte width - 1 - x is pixel x.
    uint8_t* yellow = rows.Turned(planes[0], y) + rows.width - 1;
    uint8_t* magenta = rows.Turned(planes[1], y) + rows.width - 1;
    uint8_t* cyan = rows.Turned(planes[2], y) + rows.width - 1;
    uint8_t* const out[3] = {yellow, magenta, cyan};
    SeparateDyeRow(src, rows.width, tone, plan.extract_black, plan.resin_level, out);
  }
}

// 'SeparateMaskRows()' - Overlay or fluorescent from its image through the two-level mask.
void SeparateMaskRows(const SeparationPlan& plan, const uint8_t* image, uint8_t fill,
                      uint8_t* plane, size_t first, size_t end) {
  const Rows rows = RowsOf(plan);
  if (image == nullptr) {
    // A blank layer: every pixel holds the fill value.
    const uint8_t px[kPixelBytes] = {fill, fill, fill};
    if (end > first)
      std::memset(rows.Turned(plane, end - 1), MaskValue(px), (end - first) * rows.width);
    return;
  }
  for (size_t y = first; y < end; ++y) {
    if (SameAsRowAbove(image, rows, y, first)) {
      CopyTurnedRowAbove(plane, rows, y);
      continue;
    }
    const uint8_t* src = rows.Image(image, y);
    uint8_t* out = rows.Turned(plane, y) + rows.width - 1;
    for (size_t x = 0; x < rows.width; ++x)
      out[-static_cast<ptrdiff_t>(x)] = MaskValue(src + kPixelBytes * x);
  }
}

// 'ResinLuminance()' - The resin pixels as colour separation leaves them, stored back into the
// resin row, and their luminance: on the monochrome path a white resin pixel takes the colour
// pixel; on the colour path with black dots a dark colour pixel turns the resin pixel black.
void ResinLuminance(const SeparationPlan& plan, const uint8_t* color, uint8_t* resin, size_t count,
                    uint8_t* luminance) {
  for (size_t x = 0; x < count; ++x) {
    uint8_t* px = resin + kPixelBytes * x;
    const uint8_t* c = color + kPixelBytes * x;
    if (plan.monochrome) {
      if (IsWhite(px)) std::memcpy(px, c, kPixelBytes);
    } else if (plan.extract_black && c[0] <= plan.resin_level && c[1] <= plan.resin_level &&
               c[2] <= plan.resin_level) {
      std::memset(px, 0, kPixelBytes);
    }
    luminance[x] = static_cast<uint8_t>(Luminance(px));
  }
}

// 'ResinTakesColour()' - Whether a resin row depends on the colour row beside it.
bool ResinTakesColour(const SeparationPlan& plan) {
  return plan.monochrome || plan.extract_black;
}

// 'ResinLuminanceAt()' - The luminance of count resin pixels from pixel x of row y, as
// ResinLuminance gives it. The resin image is absent when the page's resin layer is blank: it is
// white throughout, and its pixels are worked on in piece (3 x count bytes) instead.
void ResinLuminanceAt(const SeparationPlan& plan, const Rows& rows, uint8_t* resin, size_t y,
                      size_t x, size_t count, uint8_t* piece, uint8_t* luminance) {
  if (resin == nullptr && !ResinTakesColour(plan)) {
    std::memset(luminance, 255, count);
    return;
  }
  uint8_t* pixels = resin != nullptr ? rows.Image(resin, y) + kPixelBytes * x : piece;
  if (resin == nullptr) std::memset(piece, 0xFF, kPixelBytes * count);
  ResinLuminance(plan, rows.ColorRow(y) + kPixelBytes * x, pixels, count, luminance);
}

// 'SeparateBlackRows()' - Resin black by the threshold, or dye black on the BO and B ribbons,
// from the luminance of the resin image.
void SeparateBlackRows(const SeparationPlan& plan, PrnWorkspace* workspace, int slot, size_t first,
                       size_t end, uint8_t* scratch) {
  const Rows rows = RowsOf(plan, &workspace->images);
  uint8_t* resin = workspace->images.rgbResin.get();
  uint8_t* plane = Plane(workspace, slot);
  // What each luminance gives: a dot or none, or the dye black value.
  uint8_t value[256];
  for (int l = 0; l < 256; ++l)
    value[l] = slot == kSlotB ? workspace->toneDyeBlack[255 - l]
                              : (workspace->toneResinBlack[l] < plan.threshold ? 255 : 0);
  // With scratch, the resin row as it came in is kept, so that a row like it is recognised.
  uint8_t* before = scratch;
  const size_t row_bytes = rows.width * kPixelBytes;
  uint8_t luminance[kPiece];
  uint8_t piece[kPiece * kPixelBytes];
  for (size_t y = first; y < end; ++y) {
    if (before != nullptr) {
      // A blank resin layer's rows are all alike.
      uint8_t* resin_row = resin != nullptr ? rows.Image(resin, y) : nullptr;
      const bool resin_same =
          resin == nullptr || (y > first && std::memcmp(resin_row, before, row_bytes) == 0);
      const bool same = y > first && resin_same &&
                        (!ResinTakesColour(plan) || SameColorAsRowAbove(rows, y, first));
      if (resin != nullptr) std::memcpy(before, resin_row, row_bytes);
      if (same) {
        if (resin != nullptr) std::memcpy(resin_row, resin_row - row_bytes, row_bytes);
        CopyTurnedRowAbove(plane, rows, y);
        continue;
      }
    }
    uint8_t* out = rows.Turned(plane, y) + rows.width - 1;
    for (size_t x = 0; x < rows.width; x += kPiece) {
      const size_t count = std::min(kPiece, rows.width - x);
      ResinLuminanceAt(plan, rows, resin, y, x, count, piece, luminance);
      for (size_t i = 0; i < count; ++i) out[-static_cast<ptrdiff_t>(x + i)] = value[luminance[i]];
    }
  }
}

// 'HalftoneRandomly()' - Resin black with random noise added to each pixel, in scan order.
void HalftoneRandomly(const SeparationPlan& plan, PrnWorkspace* workspace) {
  const Rows rows = RowsOf(plan, &workspace->images);
  uint8_t* resin = workspace->images.rgbResin.get();
  uint8_t* plane = Plane(workspace, kSlotK);
  const uint8_t* tone = workspace->toneResinBlack;
  uint8_t luminance[kPiece];
  uint8_t piece[kPiece * kPixelBytes];
  int32_t noise[kPiece];
  for (size_t y = 0; y < static_cast<size_t>(plan.height); ++y) {
    uint8_t* out = rows.Turned(plane, y) + rows.width - 1;
    for (size_t x = 0; x < rows.width; x += kPiece) {
      const size_t count = std::min(kPiece, rows.width - x);
      ResinLuminanceAt(plan, rows, resin, y, x, count, piece, luminance);
      DrawRandValues(noise, count);
      for (size_t i = 0; i < count; ++i) {
        const int64_t t = tone[luminance[i]] + DitherNoise(noise[i], plan.noise);
        out[-static_cast<ptrdiff_t>(x + i)] = DecideDot(t, plan);
      }
    }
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

// 'BuildKernelTerms()' - Fill the neighbourhood kernel's terms for every code and weight.
void BuildKernelTerms(KernelTerms* k) {
  for (int w = 0; w < 4; ++w)
    for (int code = 0; code < kCodeCount; ++code)
      k->terms[w][code] = static_cast<int16_t>((code - 255) * kWeights[w] / 10);
}

// 'NeighbourTone()' - Resin black value of a pixel as a neighbour sees it: very dark pixels count
// as black.
inline uint16_t NeighbourTone(const uint8_t* tone, int luminance) {
  return tone[luminance <= 11 ? 0 : luminance];
}

// 'WhiteStaysBlank()' - True when a white pixel among white neighbours without dots can never get a
// dot, whatever the noise: the terms of such neighbours pull down by at most their sum, the noise
// by half its span.
bool WhiteStaysBlank(const SeparationPlan& plan, const uint8_t* tone, const KernelTerms& k) {
  int64_t lowest = tone[255] - static_cast<int64_t>(plan.noise / 2);
  if (plan.dither != kDitherRandom) {
    for (const KernelEntry& e : kKernel)
      lowest += k.terms[e.weight_index][NeighbourTone(tone, 255)];
  }
  return lowest >= plan.threshold;
}

// 'AllWhite()' - True when every byte of the row is 255.
bool AllWhite(const uint8_t* row, size_t bytes) {
  uint8_t all = 255;
  for (size_t i = 0; i < bytes; ++i) all &= row[i];
  return all == 255;
}

// 'ResinRowStaysWhite()' - True when a resin row stays all white through colour separation: white
// as it is, and neither taking a colour pixel that is not white nor turning black under a dark one.
bool ResinRowStaysWhite(const SeparationPlan& plan, const uint8_t* color, const uint8_t* resin,
                        size_t width) {
  if (resin != nullptr && !AllWhite(resin, width * kPixelBytes)) return false;
  if (plan.monochrome) return AllWhite(color, width * kPixelBytes);
  if (plan.extract_black) {
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* c = color + kPixelBytes * x;
      if (c[0] <= plan.resin_level && c[1] <= plan.resin_level && c[2] <= plan.resin_level)
        return false;
    }
  }
  return true;
}

// Scratch of the neighbourhood method: three rows of neighbour codes, one of the terms from
// above, one of noise and one of luminance.
struct NeighbourhoodRows {
  uint16_t* codes;
  int32_t* above;
  int32_t* noise;
  uint8_t* luminance;
  uint8_t* resin;  // a row of resin pixels for a blank resin layer
};

// 'CarveNeighbourhoodRows()' - Lay the neighbourhood halftoning's rows out in the scratch buffer.
NeighbourhoodRows CarveNeighbourhoodRows(uint8_t* scratch, size_t width) {
  NeighbourhoodRows r;
  r.above = reinterpret_cast<int32_t*>(scratch);
  r.noise = r.above + width;
  r.codes = reinterpret_cast<uint16_t*>(r.noise + width);
  r.luminance = reinterpret_cast<uint8_t*>(r.codes + 3 * width);
  r.resin = r.luminance + width;
  return r;
}

// 'HalftoneRows()' - The neighbourhood method row by row. The terms of the two rows above are
// summed for the whole row before it starts; only the two left neighbours
// are added pixel by pixel. A white row under two white rows without dots
// stays blank when the noise cannot give it a dot, and its noise is skipped.
void HalftoneRows(const SeparationPlan& plan, PrnWorkspace* workspace, const NeighbourhoodRows& r,
                  const KernelTerms& k) {
  const Rows rows = RowsOf(plan, &workspace->images);
  const size_t width = rows.width;
  const uint8_t* tone = workspace->toneResinBlack;
  uint8_t* resin = workspace->images.rgbResin.get();
  uint8_t* plane = Plane(workspace, kSlotK);
  const int64_t w = static_cast<int64_t>(width);
  const bool white_stays_blank = WhiteStaysBlank(plan, tone, k);
  int blank_rows_above = 2;  // white rows without dots just above (the page's top counts)
  uint64_t skipped = 0;      // noise values of blank rows not yet passed over
  bool codes_white[3] = {false, false, false};  // a code row left to be filled as white
  for (size_t y = 0; y < static_cast<size_t>(plan.height); ++y) {
    uint16_t* row_codes[3] = {r.codes + ((y + 1) % 3) * width, r.codes + ((y + 2) % 3) * width,
                              r.codes + (y % 3) * width};  // rows y - 2, y - 1, y
    // A blank resin layer is white: its rows are made in the scratch row as they are needed.
    uint8_t* image_row = resin != nullptr ? rows.Image(resin, y) : nullptr;
    const uint8_t* color_row = rows.ColorRow(y);
    uint16_t* current = row_codes[2];
    uint8_t* out = rows.Turned(plane, y) + width - 1;

    if (white_stays_blank && blank_rows_above >= 2 &&
        ResinRowStaysWhite(plan, color_row, image_row, width)) {
      skipped += width;
      std::memset(rows.Turned(plane, y), 0, width);
      codes_white[y % 3] = true;
      continue;
    }
    // The rows above that were passed over as blank get their codes now.
    for (int i = 0; i < 3; ++i) {
      if (!codes_white[i]) continue;
      const uint16_t white = NeighbourTone(tone, 255);
      std::fill_n(r.codes + i * width, width, white);
      codes_white[i] = false;
    }
    if (skipped > 0) {
      SkipRandValues(skipped);
      skipped = 0;
    }
    uint8_t* resin_row = image_row != nullptr ? image_row : r.resin;
    if (image_row == nullptr) std::memset(resin_row, 0xFF, width * kPixelBytes);
    ResinLuminance(plan, color_row, resin_row, width, r.luminance);

    for (size_t x = 0; x < width; ++x) r.above[x] = 0;
    for (int i = 0; i < kKernelAbove; ++i) {
      const KernelEntry& e = kKernel[i];
      if (static_cast<int64_t>(y) + e.dy < 0) continue;
      const uint16_t* above_row = row_codes[e.dy + 2];
      const int16_t* terms = k.terms[e.weight_index];
      const int64_t from = e.dx < 0 ? -e.dx : 0;
      const int64_t to = e.dx > 0 ? w - e.dx : w;
      for (int64_t x = from; x < to; ++x) r.above[x] += terms[above_row[x + e.dx]];
    }

    const int16_t* left2 = k.terms[kKernel[10].weight_index];
    const int16_t* left1 = k.terms[kKernel[11].weight_index];
    DrawRandValues(r.noise, width);
    bool white = true;
    bool dots = false;
    for (size_t x = 0; x < width; ++x) {
      const int l = r.luminance[x];
      int64_t t = tone[l] + r.above[x];
      if (x >= 2) t += left2[current[x - 2]];
      if (x >= 1) t += left1[current[x - 1]];
      t += DitherNoise(r.noise[x], plan.noise);
      const uint8_t dot = DecideDot(t, plan);
      out[-static_cast<ptrdiff_t>(x)] = dot;
      current[x] = static_cast<uint16_t>(NeighbourTone(tone, l) + (dot ? 255 : 0));
      white = white && IsWhite(resin_row + kPixelBytes * x);
      dots = dots || dot != 0;
    }
    blank_rows_above = white && !dots ? blank_rows_above + 1 : 0;
  }
  if (skipped > 0) SkipRandValues(skipped);
}

// 'HalftonePixels()' - The same method pixel by pixel, straight from the resin image, for when
// no scratch rows can be had.
void HalftonePixels(const SeparationPlan& plan, PrnWorkspace* workspace, const KernelTerms& k) {
  const Rows rows = RowsOf(plan, &workspace->images);
  const uint8_t* tone = workspace->toneResinBlack;
  uint8_t* resin = workspace->images.rgbResin.get();
  uint8_t* plane = Plane(workspace, kSlotK);
  const int64_t w = static_cast<int64_t>(rows.width);
  // The decided dots of work pixel p, in the turned plane.
  auto dot_at = [&](int64_t p) -> uint8_t& {
    return plane[rows.pixels - 1 - static_cast<size_t>(p)];
  };
  // The luminance of work pixel p as separation leaves its resin pixel (stored back when there
  // is a resin image; doing so again changes nothing).
  auto luminance = [&](int64_t p) {
    uint8_t white[kPixelBytes] = {255, 255, 255};
    uint8_t* px = resin != nullptr ? resin + p * kPixelBytes : white;
    uint8_t l = 0;
    ResinLuminance(plan, rows.ColorRow(static_cast<size_t>(p / w)) + (p % w) * kPixelBytes, px, 1,
                   &l);
    return l;
  };
  for (int64_t y = 0; y < plan.height; ++y)
    for (int64_t x = 0; x < w; ++x) {
      int64_t t = tone[luminance(y * w + x)];
      for (const KernelEntry& e : kKernel) {
        const int64_t nx = x + e.dx, ny = y + e.dy;
        if (nx < 0 || nx >= w || ny < 0) continue;
        const int64_t n = ny * w + nx;
        const int code = NeighbourTone(tone, luminance(n)) + (dot_at(n) ? 255 : 0);
        t += k.terms[e.weight_index][code];
      }
      int32_t noise = 0;
      DrawRandValues(&noise, 1);
      t += DitherNoise(noise, plan.noise);
      dot_at(y * w + x) = DecideDot(t, plan);
    }
}

// 'HalftoneNeighbourhood()' - Halftone the resin black plane by its neighbourhood, with the row
// ring or without.
void HalftoneNeighbourhood(const SeparationPlan& plan, PrnWorkspace* workspace, uint8_t* scratch) {
  KernelTerms k;
  BuildKernelTerms(&k);
  if (scratch == nullptr) {
    HalftonePixels(plan, workspace, k);
    return;
  }
  HalftoneRows(plan, workspace, CarveNeighbourhoodRows(scratch, static_cast<size_t>(plan.width)),
               k);
}

// 'WhitenLastRow()' - Whiten the last row of an RGB work image: the card's last row takes no ink.
void WhitenLastRow(uint8_t* image, size_t width, size_t height) {
  if (image == nullptr || height == 0) return;
  std::memset(image + (height - 1) * width * kPixelBytes, 0xFF, width * kPixelBytes);
}

// 'ClearRows()' - Clear the turned plane's rows of work rows first to end - 1.
void ClearRows(uint8_t* plane, const Rows& rows, size_t first, size_t end) {
  if (plane == nullptr || end <= first) return;
  std::memset(rows.Turned(plane, end - 1), 0, (end - first) * rows.width);
}

}  // namespace

// 'PlanSeparation()' - Settle the page's separation: resin settings, dither, colour model,
// geometry.
SeparationPlan PlanSeparation(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                              int32_t height) {
  SeparationPlan plan{};
  const ZeltoOemDev& oemdev = config.oemdev;
  // The resin settings in unsigned 32-bit arithmetic.
  const uint32_t q = static_cast<uint32_t>(oemdev.dwBPDot) * 240u / 100u;
  plan.resin_level = static_cast<uint8_t>(~q);
  plan.threshold = static_cast<int32_t>(static_cast<uint32_t>(oemdev.dwBPThreshold) * 255u / 100u);
  const uint32_t degree = static_cast<uint32_t>(oemdev.dwBPDitherDegree);
  plan.dither = oemdev.dwDocDither == kDitherThreshold || oemdev.dwDocDither == kDitherRandom
                    ? oemdev.dwDocDither
                    : kDitherNeighbourhood;
  plan.noise =
      plan.dither == kDitherNeighbourhood ? degree * 160u / 100u + 2u : degree * 192u / 100u + 2u;

  const RibbonInfo* ribbon = FindRibbon(oemdev.dwDocRibbon);
  plan.width = std::max(width, 0);
  plan.height = std::max(height, 0);
  plan.monochrome = workspace->monochrome;
  plan.extract_black = !plan.monochrome && oemdev.dwDocResin == kResinBlackDots;
  // Black: dye black where the ribbon has it instead of resin, else the resin halftoning.
  plan.dye_black = ribbon != nullptr && ribbon->has_b && !ribbon->has_k;
  if (plan.width == 0 || plan.height == 0) return plan;

  // The card's last row takes no dye and no resin.
  const size_t w = static_cast<size_t>(plan.width), h = static_cast<size_t>(plan.height);
  WhitenLastRow(workspace->images.rgbColor.get(), w, h);
  WhitenLastRow(workspace->images.rgbResin.get(), w, h);
  return plan;
}

// 'HalftonedWhole()' - True when the slot's plane is halftoned in one piece: resin black with
// noise.
bool HalftonedWhole(const SeparationPlan& plan, int slot) {
  return slot == kSlotK && !plan.dye_black && plan.dither != kDitherThreshold;
}

// 'SeparationScratchSize()' - Bytes of scratch one separation task needs for rows of width pixels.
size_t SeparationScratchSize(int32_t width) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  const size_t neighbourhood = w * (2 * sizeof(int32_t) + 3 * sizeof(uint16_t) + 1 + kPixelBytes);
  return std::max(neighbourhood, w * kPixelBytes) + 64;
}

// 'SeparateRows()' - Fill rows first to end - 1 of one slot's plane from the work images.
void SeparateRows(const SeparationPlan& plan, PrnWorkspace* workspace, int slot, int32_t first,
                  int32_t end, uint8_t* scratch) {
  uint8_t* plane = Plane(workspace, slot);
  if (plane == nullptr || plan.width == 0 || end <= first) return;
  const Rows rows = RowsOf(plan, &workspace->images);
  const size_t a = static_cast<size_t>(first), b = static_cast<size_t>(end);
  const bool dye_slot = slot == kSlotY || slot == kSlotM || slot == kSlotC;
  const WorkImages& images = workspace->images;

  if (dye_slot) {
    // The three dye planes go together; the monochrome path leaves them empty.
    if (slot != kSlotY && Plane(workspace, kSlotY) != nullptr) return;
    if (plan.monochrome) {
      for (int s : {kSlotY, kSlotM, kSlotC}) ClearRows(Plane(workspace, s), rows, a, b);
    } else {
      SeparateDyeRows(plan, workspace, a, b);
    }
  } else if (slot == kSlotO) {
    SeparateMaskRows(plan, images.rgbOverlay.get(), 0x00, plane, a, b);
  } else if (slot == kSlotF) {
    if (plan.monochrome)
      ClearRows(plane, rows, a, b);
    else
      SeparateMaskRows(plan, images.rgbFluorescent.get(), 0xFF, plane, a, b);
  } else if (slot == kSlotB && !plan.dye_black) {
    // The dye black of BYMCKO comes from the under-colour step alone.
    ClearRows(plane, rows, a, b);
  } else if (slot == kSlotK && plan.dither == kDitherRandom) {
    HalftoneRandomly(plan, workspace);
  } else if (slot == kSlotK && plan.dither != kDitherThreshold) {
    HalftoneNeighbourhood(plan, workspace, scratch);
  } else {
    SeparateBlackRows(plan, workspace, slot, a, b, scratch);
  }
}

// 'SeparateColours()' - Fill the page's planes from its work images and turn them by 180
// degrees: every plane that reaches the job, in bands of rows side by side on the conversion
// threads (the black plane of a halftoning with noise in one piece).
void SeparateColours(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                     int32_t height) {
  const SeparationPlan plan = PlanSeparation(config, workspace, width, height);
  if (plan.width == 0 || plan.height == 0) return;
  const std::vector<RowBand> bands = PageBands(plan.height);
  struct Piece {
    int slot;
    RowBand rows;
    ByteBuffer scratch;
  };
  std::vector<Piece> pieces;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (!PlaneReachesJob(config, workspace->planes, slot)) continue;
    // The dye planes are filled together, with the yellow one.
    if ((slot == kSlotM || slot == kSlotC) && Plane(workspace, kSlotY) != nullptr) continue;
    if (HalftonedWhole(plan, slot)) {
      pieces.push_back({slot, {0, plan.height}, nullptr});
    } else {
      for (const RowBand& band : bands) pieces.push_back({slot, band, nullptr});
    }
  }
  // The black planes recognise repeated rows with a scratch row each.
  for (Piece& piece : pieces)
    if (piece.slot == kSlotK || piece.slot == kSlotB)
      piece.scratch = AllocBuffer(SeparationScratchSize(plan.width));
  RunTasks(pieces.size(), [&](size_t i) {
    const Piece& piece = pieces[i];
    SeparateRows(plan, workspace, piece.slot, piece.rows.first, piece.rows.end,
                 piece.scratch.get());
  });
}
