// card_designs.h - Documents with a known design, made at test time with ghostscript, and the
// card sides a printer received, measured the way a person looks at the card.
//
// Every design carries a coloured marker in its top left corner (red on page 1, green on page
// 2, blue on page 3), a magenta mark in its top right corner, so that a turn and a mirror both
// show, and a pale yellow ground over the whole page, whose extent is where the picture landed
// on the card.
#pragma once

#include <string>
#include <vector>

#include "prn_reader.h"

namespace cd {

// The card as the printer takes it: 648 pixels a row, short edge first, 1016 rows, 300 dpi.
constexpr int kCardColumns = 648;
constexpr int kCardRows = 1016;

// A rectangle in pixels, right and bottom exclusive, rows counted from the top.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
};
bool Empty(const Box& b);
// Every edge of the two boxes within tolerance pixels, or both empty.
bool Close(const Box& a, const Box& b, int tolerance);
std::string ToString(const Box& b);

// A design is laid out in its own frame of pixels: portrait 648 x 1016 or landscape 1016 x 648,
// the card either way up. On a page of another size every element scales with the page.
enum class Frame { kPortrait, kLandscape };
// The size of a design frame in pixels.
int FrameWidth(Frame frame);
int FrameHeight(Frame frame);

// A colour as a person sees it, 0 to 255 a channel.
struct Rgb {
  int r, g, b;
};
// The page markers: red on page 1, green on page 2, blue on page 3, and their names.
inline constexpr Rgb kMarkerColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
inline constexpr const char* kMarkerNames[] = {"red", "green", "blue"};
// Whether a colour is within a tolerance of another on every channel.
bool Near(const Rgb& a, const Rgb& b, int tolerance = 90);
// Grows a bounding box by one pixel.
void Include(Box* box, int x, int y);

// The marker in the frame's top left corner and the mark in its top right corner.
Box Marker(Frame frame);
Box MirrorMark(Frame frame);

// Where a box of a design that fills the card lies on the portrait card: a landscape design is
// laid with its top edge along the card's left edge (the queue's PPD: Plus90), so that held
// landscape the card shows the stripe at the top and the chip at the left.
Box OnCard(Frame frame, const Box& b);

struct Document {
  std::string name;  // file name; its extension (pdf, png, jpg) says the kind
  Frame frame;
  double width_pt, height_pt;  // the page, or the picture's natural size
  int pages = 1;
  int dpi = 300;  // pictures: pixels per inch of the file
};

// Writes the document into dir unless it is there; its path, or "" with *error set.
std::string MakeDocument(const std::string& dir, const Document& document, std::string* error);

// Renders a PDF's pages with ghostscript at 300 dpi into a PWG raster of 8-bit sRGB, each page
// at its own size, as a client that rasterises itself sends it; false with *error set.
bool RenderPwgRaster(const std::string& pdf, const std::string& pwg, std::string* error);

// Runs ghostscript on a file with the output device, resolution (none when 0) and extra
// arguments; false with *error set.
bool Ghostscript(const std::string& device, int dpi, const std::string& in, const std::string& out,
                 const std::vector<std::string>& extra, std::string* error);

// One card side as a person holds it: the printer lays every plane down turned by 180 degrees,
// so the upright pixel (x, y) is plane pixel (columns - 1 - x, rows - 1 - y). The side refers
// to the job's planes and lives no longer than the job.
class Side {
 public:
  explicit Side(const PrnJob& job);
  // The side's size.
  int columns() const { return job_.columns; }
  int rows() const { return job_.rows; }
  // What a panel puts on the upright pixel, 0 to 255.
  int Value(uint8_t panel, int x, int y) const;
  // Whether any panel puts something on the pixel, the overlay included.
  bool Printed(int x, int y) const;
  // Whether a dye or resin panel prints on the pixel; the overlay does not count.
  bool Inked(int x, int y) const;
  // The colour the dyes make on the pixel.
  Rgb Colour(int x, int y) const;
  // The bounding box of the pixels of a colour; empty when there is none.
  Box Find(const Rgb& colour) const;
  // How many pixels of the box (cut to the side) are printed, or inked.
  int PrintedIn(const Box& box) const;
  int InkedIn(const Box& box) const;
  // Which page marker the side shows: "red", "green", "blue", or "-" for none.
  std::string Marker() const;

 private:
  size_t Offset(int x, int y) const;
  template <typename Test>
  int Count(const Box& box, Test test) const;

  const PrnJob& job_;
  std::vector<const PrnPlane*> planes_;
};

// One card side as a person holds it upright, measured.
struct SideGeometry {
  char side = 'S';  // 'F' front of a two-sided card, 'B' its back, 'S' a one-sided card
  int columns = 0;  // the side's size
  int rows = 0;
  std::string marker;  // "red", "green", "blue" or "-": which page's marker the side shows
  Box marker_box;      // where that marker is
  Box mirror_box;      // where the magenta mark is
  Box extent;          // every pixel any dye or resin panel prints on
};
std::string ToString(const SideGeometry& side);

// Measures every side of the PRN jobs.
std::vector<SideGeometry> MeasureSides(const std::vector<PrnJob>& jobs);
// Reads a stream of PRN jobs and measures its sides; false with *error when the stream is not
// a valid one.
bool MeasureStream(const std::string& bytes, std::vector<SideGeometry>* sides, std::string* error);

// The sides' order as "F:red B:green ...".
std::string Order(const std::vector<SideGeometry>& sides);

// "" when the sides of two front ends are the same cards (size, order, markers, marks and
// extent within tolerance pixels), else what differs.
std::string CompareSides(const std::vector<SideGeometry>& expected,
                         const std::vector<SideGeometry>& actual, int tolerance);

}  // namespace cd
