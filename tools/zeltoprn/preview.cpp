// preview.cpp - Turns decoded planes into pictures: grey panels and the composed card side.
//
// Colour separation turns every plane by 180 degrees, so the planes as stored show the card
// upside down; the upright pictures turn them back.
#include "preview.h"

#include <algorithm>

#include "job_summary.h"
#include "png_file.h"

namespace {

struct Tint {
  int r, g, b;
  int alpha;  // 0 to 255 at the panel's full amount
};

// Clear overlay: a light blue veil. Fluorescent: violet, as it glows under a UV lamp.
constexpr Tint kOverlayTint = {64, 160, 255, 40};
constexpr Tint kFluorescentTint = {170, 40, 255, 140};

// 'Absorb()' - Colour value c absorbed by a dye or resin of amount v (0 nothing, 255 all of it).
inline int Absorb(int c, int v) {
  return c * (255 - v) / 255;
}

// 'Blend()' - Colour value c moved toward tint by weight (0 to 255 x 255).
inline int Blend(int c, int tint, int weight) {  // weight 0 to 255 x 255
  return c + (tint - c) * weight / (255 * 255);
}

// 'Decoded()' - The job's decoded plane of a panel, or nullptr.
const PrnPlane* Decoded(const PrnJob& job, uint8_t panel) {
  const PrnPlane* plane = FindPlane(job, panel);
  return plane && plane->decoded ? plane : nullptr;
}

// 'Darken()' - Take the panel's dye out of the chosen colour channels of the picture.
void Darken(std::vector<uint8_t>* rgb, const PrnPlane* plane, bool r, bool g, bool b) {
  if (!plane) return;
  const size_t count = plane->pixels.size();
  uint8_t* out = rgb->data();
  for (size_t i = 0; i < count; ++i, out += 3) {
    const int v = plane->pixels[i];
    if (!v) continue;
    if (r) out[0] = static_cast<uint8_t>(Absorb(out[0], v));
    if (g) out[1] = static_cast<uint8_t>(Absorb(out[1], v));
    if (b) out[2] = static_cast<uint8_t>(Absorb(out[2], v));
  }
}

// 'CoverWithResin()' - Paint resin black over the picture wherever the K plane has any amount.
//
// Resin black is transferred whole or not at all: the printer's heat compensation lowers solid
// resin to well below 255, but any amount above 0 lays down full black.
void CoverWithResin(std::vector<uint8_t>* rgb, const PrnPlane* plane) {
  if (!plane) return;
  const size_t count = plane->pixels.size();
  uint8_t* out = rgb->data();
  for (size_t i = 0; i < count; ++i, out += 3) {
    if (plane->pixels[i]) out[0] = out[1] = out[2] = 0;
  }
}

// 'Veil()' - Lay the tint of an overlay-like panel over the picture, as strong as the panel.
void Veil(std::vector<uint8_t>* rgb, const PrnPlane* plane, const Tint& tint) {
  if (!plane) return;
  const size_t count = plane->pixels.size();
  uint8_t* out = rgb->data();
  for (size_t i = 0; i < count; ++i, out += 3) {
    const int weight = tint.alpha * plane->pixels[i];
    if (!weight) continue;
    out[0] = static_cast<uint8_t>(Blend(out[0], tint.r, weight));
    out[1] = static_cast<uint8_t>(Blend(out[1], tint.g, weight));
    out[2] = static_cast<uint8_t>(Blend(out[2], tint.b, weight));
  }
}

// 'TurnHalf()' - Turn a picture by 180 degrees: the planes are stored that way round.
void TurnHalf(Picture* picture) {
  const size_t bytes = picture->channels;
  const size_t count = picture->pixels.size() / bytes;
  if (count < 2) return;
  auto& pixels = picture->pixels;
  for (size_t i = 0, j = count - 1; i < j; ++i, --j) {
    std::swap_ranges(pixels.begin() + i * bytes, pixels.begin() + (i + 1) * bytes,
                     pixels.begin() + j * bytes);
  }
}

// 'TurnQuarterClockwise()' - Turn an upright portrait card back to its landscape design.
//
// The RIP turned the design onto the card (the PPD's LandscapeOrientation Plus90): the design's
// top runs up the card's left edge, so the card's bottom left corner is the design's top left. Held
// that way the card shows its stripe at the top and its chip at the left.
void TurnQuarterClockwise(Picture* picture) {
  const uint32_t width = picture->width, height = picture->height;
  const size_t bytes = picture->channels;
  std::vector<uint8_t> turned(picture->pixels.size());
  // Card pixel (x, y) becomes pixel (height - 1 - y, x) of the height x width design.
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* from = &picture->pixels[(size_t{y} * width + x) * bytes];
      std::copy(from, from + bytes, &turned[(size_t{x} * height + (height - 1 - y)) * bytes]);
    }
  }
  picture->pixels = std::move(turned);
  picture->width = height;
  picture->height = width;
}

// 'Upright()' - The picture turned back to the page's upright view, landscape when asked.
Picture Upright(Picture picture, const PreviewOptions& options) {
  TurnHalf(&picture);
  if (options.landscape) TurnQuarterClockwise(&picture);
  return picture;
}

}  // namespace

// 'ComposeCard()' - The card side as the ribbon's panels lay it down, upright.
Picture ComposeCard(const PrnJob& job, const PreviewOptions& options) {
  Picture card{job.columns, job.rows, 3,
               std::vector<uint8_t>(size_t{job.rows} * job.columns * 3, 255)};
  std::vector<uint8_t>* rgb = &card.pixels;
  Darken(rgb, Decoded(job, kPanelY), false, false, true);  // yellow takes blue
  Darken(rgb, Decoded(job, kPanelM), false, true, false);  // magenta takes green
  Darken(rgb, Decoded(job, kPanelC), true, false, false);  // cyan takes red
  Darken(rgb, Decoded(job, kPanelB), true, true, true);    // dye black
  CoverWithResin(rgb, Decoded(job, kPanelK));              // resin black covers what is below
  if (options.overlay) {
    Veil(rgb, Decoded(job, kPanelF), kFluorescentTint);
    Veil(rgb, Decoded(job, kPanelO), kOverlayTint);
  }
  return Upright(std::move(card), options);
}

// 'PanelPicture()' - A panel as grey, as stored or turned upright.
Picture PanelPicture(const PrnJob& job, const PrnPlane& plane, bool upright,
                     const PreviewOptions& options) {
  Picture grey{job.columns, job.rows, 1, std::vector<uint8_t>(plane.pixels.size())};
  std::transform(plane.pixels.begin(), plane.pixels.end(), grey.pixels.begin(),
                 [](uint8_t v) { return static_cast<uint8_t>(255 - v); });
  return upright ? Upright(std::move(grey), options) : grey;
}

// 'WritePreviews()' - Write the pictures of one job into dir and name each file on report.
bool WritePreviews(const PrnJob& job, size_t index, const std::string& dir,
                   const PreviewOptions& options, FILE* report, std::string* error) {
  const std::string prefix = dir + "/job" + std::to_string(index);
  if (job.planes.empty()) {
    std::fprintf(report, "job %zu: magnetic encoding only, nothing to draw\n", index);
    return true;
  }
  if (job.rows == 0 || job.columns == 0) {
    std::fprintf(report, "job %zu: planes of %u x %u pixels, nothing to draw\n", index, job.rows,
                 job.columns);
    return true;
  }
  for (const PrnPlane& plane : job.planes) {
    if (!plane.decoded) {
      std::fprintf(report, "job %zu: %s plane of %u x %u pixels is too large to draw\n", index,
                   PrnPanelName(plane.panel), job.columns, job.rows);
      return true;
    }
  }
  auto write = [&](const std::string& path, const Picture& picture) {
    std::string why;
    if (!WritePng(path, picture.width, picture.height, picture.channels, picture.pixels.data(),
                  &why)) {
      *error = path + ": " + why;
      return false;
    }
    std::fprintf(report, "%s\n", path.c_str());
    return true;
  };
  for (const PrnPlane& plane : job.planes) {
    const std::string name = prefix + "-" + PrnPanelName(plane.panel);
    if (!write(name + ".png", PanelPicture(job, plane, false, options))) return false;
    if (!write(name + "-upright.png", PanelPicture(job, plane, true, options))) return false;
  }
  return write(prefix + "-card-" + SideName(job) + ".png", ComposeCard(job, options));
}
