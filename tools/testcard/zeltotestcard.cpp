// zeltotestcard.cpp - Draws a card test image and writes it as a 24-bit RGB CUPS raster.
//
// The card shows what a print run needs to judge: colour bars of the dye panels and their
// mixes, grey and single-colour ramps for the tone curves, fine lines one to four pixels apart
// for registration, and a block of text-like shapes in pure black that the driver prints with
// the resin panel. Every page is the same card except for a row of small squares in the lower
// right corner that counts the page, so the fronts and backs of a two-sided job can be told
// apart.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kResolution = 300;
constexpr unsigned kCardLong = 1016;  // 3.37 inch at 300 dpi
constexpr unsigned kCardShort = 648;  // 2.13 inch at 300 dpi
constexpr int kMaxPages = 1000;
constexpr long kMinColourBand = 16;  // two pixels per colour bar

constexpr const char* kUsage =
    "Usage: zeltotestcard [--output FILE] [--landscape | --portrait | --on-card] [--pages N]\n"
    "                     [--colour-band WIDTH]\n"
    "\n"
    "Draws a card test image (colour bars, grey and colour ramps, fine lines and a block of\n"
    "black text-like shapes) and writes it as a CUPS raster stream: 24-bit chunky RGB, 8 bits\n"
    "per colour, 300 dpi, one page per card side.\n"
    "\n"
    "  -o, --output FILE  write the raster to FILE (default: standard output)\n"
    "  -l, --landscape    a landscape card, 1016 x 648 pixels, page header Orientation 1\n"
    "                     (the default)\n"
    "  -p, --portrait     a portrait card, 648 x 1016 pixels, page header Orientation 0\n"
    "  -c, --on-card      the landscape card laid on the portrait card page as the RIPs\n"
    "                     lay a landscape document: 648 x 1016 pixels, Orientation 0, the\n"
    "                     design's top along the card's left edge\n"
    "  -n, --pages N      write N pages, 1 to 1000 (default 1); page k carries k small\n"
    "                     squares in its lower right corner\n"
    "  -b, --colour-band WIDTH\n"
    "                     draw the colour bars and ramps only in a band WIDTH pixels wide\n"
    "                     (16 to 1016) in the middle of the card, white beside it; the\n"
    "                     default is the card's whole width. On a landscape card the width\n"
    "                     runs along the long side, of which the half colour panels of an\n"
    "                     hYMCKO ribbon (450 rows) cover only part: a band of 440 fits\n"
    "  -h, --help         show this text\n"
    "\n"
    "Example: zeltotestcard --pages 2 --output card.ras\n";

// How the card is laid out in the raster.
enum class Layout { kLandscape, kPortrait, kOnCard };

struct Options {
  std::string output;  // empty: standard output
  Layout layout = Layout::kLandscape;
  int pages = 1;
  unsigned colour_band = 0;  // 0: the colour content spans the card's width
};

// The columns [x0, x1) that the colour bars and ramps take.
struct Band {
  unsigned x0, x1;
};

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kBlack = {0, 0, 0};

// The card as rows of 3-byte pixels, top row first.
class Canvas {
 public:
  // 'Canvas()' - A white card of width x height pixels.
  Canvas(unsigned width, unsigned height)
      : width_(width), height_(height), pixels_(3ull * width * height, 255) {}

  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  const uint8_t* Row(unsigned y) const { return pixels_.data() + 3ull * width_ * y; }

  // 'Set()' - Paint one pixel; a pixel off the card is left alone.
  void Set(unsigned x, unsigned y, Rgb c) {
    if (x >= width_ || y >= height_) return;
    uint8_t* p = pixels_.data() + 3ull * (static_cast<size_t>(width_) * y + x);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  // 'Fill()' - Fill the rectangle [x0, x1) x [y0, y1), clipped to the card.
  void Fill(unsigned x0, unsigned y0, unsigned x1, unsigned y1, Rgb c) {
    for (unsigned y = y0; y < y1 && y < height_; ++y) {
      for (unsigned x = x0; x < x1 && x < width_; ++x) Set(x, y, c);
    }
  }

 private:
  unsigned width_, height_;
  std::vector<uint8_t> pixels_;
};

// 'DrawColourBars()' - Draw eight bars: white, the three dye colours, their mixes and black.
void DrawColourBars(Canvas& card, Band band, unsigned y0, unsigned y1) {
  const Rgb bars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                      {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  const unsigned count = sizeof(bars) / sizeof(bars[0]);
  const unsigned width = band.x1 - band.x0;
  for (unsigned i = 0; i < count; ++i)
    card.Fill(band.x0 + width * i / count, y0, band.x0 + width * (i + 1) / count, y1, bars[i]);
}

// 'DrawRamps()' - Draw a grey ramp from black to white, and a red, a green and a blue one.
void DrawRamps(Canvas& card, Band band, unsigned y0, unsigned y1) {
  const unsigned grey_end = y0 + (y1 - y0) / 2;
  const unsigned strip = (y1 - grey_end) / 3;
  const unsigned last = band.x1 - band.x0 - 1;
  for (unsigned x = band.x0; x < band.x1; ++x) {
    const uint8_t level = static_cast<uint8_t>(255u * (x - band.x0) / last);
    const Rgb ramps[] = {{level, level, level}, {level, 0, 0}, {0, level, 0}, {0, 0, level}};
    for (unsigned y = y0; y < grey_end; ++y) card.Set(x, y, ramps[0]);
    for (unsigned i = 0; i < 3; ++i) {
      for (unsigned y = grey_end + i * strip; y < grey_end + (i + 1) * strip; ++y)
        card.Set(x, y, ramps[1 + i]);
    }
  }
}

// 'DrawFineLines()' - Draw groups of black lines one to four pixels wide and apart: upright on the
// left half, lying on the right half.
void DrawFineLines(Canvas& card, unsigned y0, unsigned y1) {
  const unsigned half = card.width() / 2;
  const unsigned group_width = half / 4;
  for (unsigned pitch = 1; pitch <= 4; ++pitch) {
    const unsigned gx0 = (pitch - 1) * group_width;
    for (unsigned x = gx0 + 4; x + 4 < gx0 + group_width; ++x) {
      if ((x - gx0) / pitch % 2 == 0) card.Fill(x, y0 + 4, x + 1, y1 - 4, kBlack);
    }
  }
  const unsigned group_height = (y1 - y0) / 4;
  for (unsigned pitch = 1; pitch <= 4; ++pitch) {
    const unsigned gy0 = y0 + (pitch - 1) * group_height;
    for (unsigned y = gy0 + 2; y + 2 < gy0 + group_height; ++y) {
      if ((y - gy0) / pitch % 2 == 0) card.Fill(half + 8, y, card.width() - 8, y + 1, kBlack);
    }
  }
}

// 'DrawTextBlock()' - Draw lines of "words" made of letter-sized black blocks, with ascenders and
// descenders, as a name and address would stand on an ID card.
void DrawTextBlock(Canvas& card, unsigned y0, unsigned y1) {
  const unsigned margin = card.width() / 20;
  const unsigned line_height = 30, x_height = 14, letter = 11, gap = 3, space = 12;
  uint32_t seed = 12345;  // a fixed sequence: every card is the same
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (unsigned base = y0 + line_height; base + 8 < y1; base += line_height) {
    unsigned x = margin;
    while (true) {
      const unsigned word = 2 + next(8);
      if (x + word * (letter + gap) > card.width() - margin) break;
      for (unsigned i = 0; i < word; ++i) {
        unsigned top = base - x_height;
        unsigned bottom = base;
        const unsigned kind = next(6);
        if (kind == 0) top = base - x_height - 7;  // ascender
        if (kind == 1) bottom = base + 6;          // descender
        card.Fill(x, top, x + letter, bottom, kBlack);
        x += letter + gap;
      }
      x += space;
    }
  }
}

// 'DrawPageMark()' - Draw k small squares in the lower right corner for page k.
void DrawPageMark(Canvas& card, int page) {
  const unsigned size = 10, pitch = 16;
  for (int i = 0; i < page && i < 40; ++i) {
    const unsigned x1 = card.width() - 6 - pitch * static_cast<unsigned>(i % 20);
    const unsigned y1 = card.height() - 6 - pitch * static_cast<unsigned>(i / 20);
    card.Fill(x1 - size, y1 - size, x1, y1, kBlack);
  }
}

// 'DrawCard()' - Draw the whole test card of one page: bars, ramps, lines, text and a frame.
Canvas DrawCard(unsigned width, unsigned height, unsigned colour_band, int page) {
  Canvas card(width, height);
  const unsigned h = height;
  // The colour content in the middle of the card when a band is asked for: an hYMCKO ribbon's
  // half colour panels cover only that much of the card.
  Band band = {0, width};
  if (colour_band != 0 && colour_band < width) {
    band.x0 = (width - colour_band) / 2;
    band.x1 = band.x0 + colour_band;
  }
  DrawColourBars(card, band, 0, h * 22 / 100);
  DrawRamps(card, band, h * 24 / 100, h * 44 / 100);
  DrawFineLines(card, h * 46 / 100, h * 64 / 100);
  DrawTextBlock(card, h * 66 / 100, h);
  DrawPageMark(card, page);
  // A one-pixel frame marks the card edge.
  card.Fill(0, 0, width, 1, kBlack);
  card.Fill(0, h - 1, width, h, kBlack);
  card.Fill(0, 0, 1, h, kBlack);
  card.Fill(width - 1, 0, width, h, kBlack);
  return card;
}

// 'ParseOptions()' - Read the command line into options; false on anything it does not know.
bool ParseOptions(int argc, char* argv[], Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "-h" || arg == "--help") {
      fputs(kUsage, stdout);
      exit(0);
    } else if (arg == "-o" || arg == "--output") {
      const char* path = value();
      if (path == nullptr) return false;
      options->output = path;
    } else if (arg == "-l" || arg == "--landscape") {
      options->layout = Layout::kLandscape;
    } else if (arg == "-p" || arg == "--portrait") {
      options->layout = Layout::kPortrait;
    } else if (arg == "-c" || arg == "--on-card") {
      options->layout = Layout::kOnCard;
    } else if (arg == "-n" || arg == "--pages") {
      const char* count = value();
      char* end = nullptr;
      long pages = count != nullptr ? strtol(count, &end, 10) : 0;
      if (count == nullptr || *end != '\0' || pages < 1 || pages > kMaxPages) return false;
      options->pages = static_cast<int>(pages);
    } else if (arg == "-b" || arg == "--colour-band") {
      const char* count = value();
      char* end = nullptr;
      long band = count != nullptr ? strtol(count, &end, 10) : 0;
      if (count == nullptr || *end != '\0' || band < kMinColourBand || band > kCardLong)
        return false;
      options->colour_band = static_cast<unsigned>(band);
    } else {
      return false;
    }
  }
  return true;
}

// 'OntoPortraitCard()' - Turn a landscape design onto the portrait card as the RIPs do for a
// landscape page: the design's top left corner lands at the card's bottom left.
Canvas OntoPortraitCard(const Canvas& design, unsigned width, unsigned height) {
  Canvas card(height, width);
  for (unsigned y = 0; y < width; ++y) {
    for (unsigned x = 0; x < height; ++x) {
      const uint8_t* pixel = design.Row(x) + 3 * static_cast<size_t>(width - 1 - y);
      card.Set(x, y, {pixel[0], pixel[1], pixel[2]});
    }
  }
  return card;
}

// 'CardHeader()' - The page header of a card raster at 300 dpi, 24-bit RGB.
cups_page_header2_t CardHeader(unsigned width, unsigned height, bool portrait) {
  cups_page_header2_t header;
  memset(&header, 0, sizeof(header));
  strcpy(header.MediaClass, "PwgRaster");
  strcpy(header.cupsPageSizeName, portrait ? "CardPortrait" : "Card");
  header.HWResolution[0] = header.HWResolution[1] = kResolution;
  header.PageSize[0] = width * 72 / kResolution;
  header.PageSize[1] = height * 72 / kResolution;
  header.cupsPageSize[0] = static_cast<float>(width) * 72.0f / kResolution;
  header.cupsPageSize[1] = static_cast<float>(height) * 72.0f / kResolution;
  header.ImagingBoundingBox[2] = header.PageSize[0];
  header.ImagingBoundingBox[3] = header.PageSize[1];
  header.NumCopies = 1;
  header.Orientation = portrait ? CUPS_ORIENT_0 : CUPS_ORIENT_90;
  header.cupsWidth = width;
  header.cupsHeight = height;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = 24;
  header.cupsBytesPerLine = 3 * width;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsColorSpace = CUPS_CSPACE_RGB;
  header.cupsNumColors = 3;
  return header;
}

}  // namespace

// 'main()' - Write the test card raster of the asked layout and page count.
int main(int argc, char* argv[]) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fputs(kUsage, stderr);
    return 2;
  }
  // The design is drawn landscape unless asked for portrait; on the card it is then turned.
  const bool portrait = options.layout == Layout::kPortrait;
  const unsigned width = portrait ? kCardShort : kCardLong;
  const unsigned height = portrait ? kCardLong : kCardShort;
  const bool on_card = options.layout == Layout::kOnCard;
  const unsigned raster_width = on_card ? height : width;
  const unsigned raster_height = on_card ? width : height;

  int fd = STDOUT_FILENO;
  if (!options.output.empty()) {
    fd = open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      fprintf(stderr, "zeltotestcard: cannot write %s\n", options.output.c_str());
      return 1;
    }
  }
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
  bool ok = raster != nullptr;
  for (int page = 1; ok && page <= options.pages; ++page) {
    Canvas card = DrawCard(width, height, options.colour_band, page);
    if (on_card) card = OntoPortraitCard(card, width, height);
    cups_page_header2_t header = CardHeader(raster_width, raster_height, portrait || on_card);
    ok = cupsRasterWriteHeader2(raster, &header) != 0;
    for (unsigned y = 0; ok && y < raster_height; ++y) {
      ok = cupsRasterWritePixels(raster, const_cast<uint8_t*>(card.Row(y)), 3 * raster_width) ==
           3 * raster_width;
    }
  }
  if (raster != nullptr) cupsRasterClose(raster);
  if (fd != STDOUT_FILENO && close(fd) != 0) ok = false;
  if (!ok) {
    fprintf(stderr, "zeltotestcard: writing the raster failed\n");
    if (!options.output.empty()) unlink(options.output.c_str());
    return 1;
  }
  return 0;
}
