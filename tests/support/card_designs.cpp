// card_designs.cpp - Documents with a known design, and the card sides measured.
#include "card_designs.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "test_support.h"

namespace cd {
namespace {

const Rgb kMirrorColour = {255, 0, 255};
// The ground is pale enough to tell from every mark, dark enough to be printed.
const Rgb kGround = {255, 255, 150};

// 'DesignPostScript()' - A PostScript program that draws the design on pages of the given size
// in points, one page per marker colour.
std::string DesignPostScript(const Document& d) {
  std::ostringstream ps;
  ps.setf(std::ios::fixed);
  ps.precision(4);
  ps << "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 " << std::ceil(d.width_pt) << " "
     << std::ceil(d.height_pt) << "\n%%Pages: " << d.pages << "\n%%EndComments\n"
     << "/pw " << d.width_pt << " def /ph " << d.height_pt << " def\n"
     << "/fx pw " << FrameWidth(d.frame) << " div def /fy ph " << FrameHeight(d.frame)
     << " div def\n"
     // x0 y0 x1 y1 in frame pixels, rows from the top.
     << "/box { /y1 exch def /x1 exch def /y0 exch def /x0 exch def\n"
     << "  x0 fx mul ph y1 fy mul sub x1 x0 sub fx mul y1 y0 sub fy mul rectfill } def\n"
     << "%%EndProlog\n";
  auto colour = [&ps](const Rgb& c) {
    ps << c.r / 255.0 << " " << c.g / 255.0 << " " << c.b / 255.0 << " setrgbcolor\n";
  };
  auto box = [&ps](const Box& b) {
    ps << b.left << " " << b.top << " " << b.right << " " << b.bottom << " box\n";
  };
  for (int page = 0; page < d.pages; ++page) {
    ps << "%%Page: " << page + 1 << " " << page + 1 << "\n"
       << "<< /PageSize [pw ph] >> setpagedevice\n";
    colour(kGround);
    box({0, 0, FrameWidth(d.frame), FrameHeight(d.frame)});
    colour(kMarkerColours[page % 3]);
    box(Marker(d.frame));
    colour(kMirrorColour);
    box(MirrorMark(d.frame));
    ps << "showpage\n";
  }
  ps << "%%EOF\n";
  return ps.str();
}

}  // namespace

// 'Empty()' - Whether a box holds no pixel.
bool Empty(const Box& b) {
  return b.right <= b.left || b.bottom <= b.top;
}

// 'FrameWidth()', 'FrameHeight()' - The size of a design frame in pixels.
int FrameWidth(Frame f) {
  return f == Frame::kPortrait ? kCardColumns : kCardRows;
}
int FrameHeight(Frame f) {
  return f == Frame::kPortrait ? kCardRows : kCardColumns;
}

// 'Near()' - Whether a colour is within a tolerance of another on every channel.
bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// 'Include()' - Grow a bounding box by one pixel.
void Include(Box* box, int x, int y) {
  if (Empty(*box)) {
    *box = {x, y, x + 1, y + 1};
    return;
  }
  box->left = std::min(box->left, x);
  box->top = std::min(box->top, y);
  box->right = std::max(box->right, x + 1);
  box->bottom = std::max(box->bottom, y + 1);
}

// 'Ghostscript()' - Run gs on a file with the output device, resolution and extra arguments.
bool Ghostscript(const std::string& device, int dpi, const std::string& in, const std::string& out,
                 const std::vector<std::string>& extra, std::string* error) {
  zt::Launch gs;
  gs.program = "/usr/bin/gs";
  gs.args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-o", out};
  if (dpi > 0) gs.args.push_back("-r" + std::to_string(dpi));
  gs.args.insert(gs.args.end(), extra.begin(), extra.end());
  gs.args.push_back(in);
  zt::RunResult run = zt::Run(gs);
  if (run.exit_status != 0) *error = "gs " + device + " failed: " + run.err;
  return run.exit_status == 0;
}

// 'Side::Side()' - The decoded planes of one card side.
Side::Side(const PrnJob& job) : job_(job) {
  for (const PrnPlane& plane : job.planes) {
    if (plane.decoded) planes_.push_back(&plane);
  }
}

// 'Side::Offset()' - Where the upright pixel is in a plane.
size_t Side::Offset(int x, int y) const {
  return static_cast<size_t>(job_.rows - 1 - y) * job_.columns + (job_.columns - 1 - x);
}

// 'Side::Value()' - What a panel puts on the pixel, 0 to 255.
int Side::Value(uint8_t panel, int x, int y) const {
  for (const PrnPlane* plane : planes_) {
    if (plane->panel == panel) return plane->pixels[Offset(x, y)];
  }
  return 0;
}

// 'Side::Printed()' - Whether any panel puts something on the pixel.
bool Side::Printed(int x, int y) const {
  for (const PrnPlane* plane : planes_) {
    if (plane->pixels[Offset(x, y)] != 0) return true;
  }
  return false;
}

// 'Side::Inked()' - Whether a dye or resin panel prints on the pixel.
bool Side::Inked(int x, int y) const {
  return Value(kPanelY, x, y) || Value(kPanelM, x, y) || Value(kPanelC, x, y) ||
         Value(kPanelK, x, y) || Value(kPanelB, x, y);
}

// 'Side::Colour()' - The colour the dyes make on the pixel.
Rgb Side::Colour(int x, int y) const {
  return {255 - Value(kPanelC, x, y), 255 - Value(kPanelM, x, y), 255 - Value(kPanelY, x, y)};
}

// 'Side::Find()' - The bounding box of the pixels of a colour.
Box Side::Find(const Rgb& colour) const {
  Box found = {0, 0, 0, 0};
  for (int y = 0; y < rows(); ++y) {
    for (int x = 0; x < columns(); ++x) {
      if (Near(Colour(x, y), colour)) Include(&found, x, y);
    }
  }
  return found;
}

// 'Side::Count()' - How many pixels of the box (cut to the side) a test marks.
template <typename Test>
int Side::Count(const Box& box, Test test) const {
  int n = 0;
  for (int y = std::max(0, box.top); y < std::min(rows(), box.bottom); ++y) {
    for (int x = std::max(0, box.left); x < std::min(columns(), box.right); ++x) {
      n += test(x, y) ? 1 : 0;
    }
  }
  return n;
}

// 'Side::PrintedIn()' - How many pixels of the box any panel prints on, the overlay included.
int Side::PrintedIn(const Box& box) const {
  return Count(box, [this](int x, int y) { return Printed(x, y); });
}

// 'Side::InkedIn()' - How many pixels of the box get dye or resin.
int Side::InkedIn(const Box& box) const {
  return Count(box, [this](int x, int y) { return Inked(x, y); });
}

// 'Side::Marker()' - Which page marker the side shows.
std::string Side::Marker() const {
  for (int i = 0; i < 3; ++i) {
    if (!Empty(Find(kMarkerColours[i]))) return kMarkerNames[i];
  }
  return "-";
}

// 'Close()' - Whether two boxes agree edge by edge.
bool Close(const Box& a, const Box& b, int tolerance) {
  if (Empty(a) || Empty(b)) return Empty(a) && Empty(b);
  return std::abs(a.left - b.left) <= tolerance && std::abs(a.top - b.top) <= tolerance &&
         std::abs(a.right - b.right) <= tolerance && std::abs(a.bottom - b.bottom) <= tolerance;
}

// 'ToString()' - A box as text for failure messages and reports.
std::string ToString(const Box& b) {
  if (Empty(b)) return "[]";
  return "[" + std::to_string(b.left) + "," + std::to_string(b.top) + " - " +
         std::to_string(b.right) + "," + std::to_string(b.bottom) + ")";
}

// 'Marker()', 'MirrorMark()' - The design's corner marks in its frame.
Box Marker(Frame) {
  return {0, 0, 100, 100};
}
Box MirrorMark(Frame frame) {
  return {FrameWidth(frame) - 60, 0, FrameWidth(frame), 60};
}

// 'OnCard()' - A box of a card-filling design on the portrait card.
Box OnCard(Frame frame, const Box& b) {
  if (frame == Frame::kPortrait) return b;
  return {b.top, kCardRows - b.right, b.bottom, kCardRows - b.left};
}

// 'MakeDocument()' - Draw the design and convert it into the document's kind.
std::string MakeDocument(const std::string& dir, const Document& d, std::string* error) {
  const std::string path = dir + "/" + d.name;
  if (access(path.c_str(), R_OK) == 0) return path;
  const std::string ext = d.name.substr(d.name.rfind('.') + 1);
  const std::string ps = path + ".design.ps";
  zt::WriteFile(ps, DesignPostScript(d));
  bool ok = false;
  if (ext == "pdf") ok = Ghostscript("pdfwrite", 0, ps, path, {}, error);
  if (ext == "png") ok = Ghostscript("png16m", d.dpi, ps, path, {}, error);
  if (ext == "jpg") ok = Ghostscript("jpeg", d.dpi, ps, path, {"-dJPEGQ=95"}, error);
  if (!ok && error->empty()) *error = "no way to make " + d.name;
  return ok ? path : "";
}

// 'RenderPwgRaster()' - A PDF as 8-bit sRGB PWG raster pages at 300 dpi.
bool RenderPwgRaster(const std::string& pdf, const std::string& pwg, std::string* error) {
  return Ghostscript("pwgraster", 300, pdf, pwg, {"-dcupsColorSpace=19", "-dcupsBitsPerColor=8"},
                     error);
}

// 'ToString()' - A side's measures as one line.
std::string ToString(const SideGeometry& s) {
  return std::string(1, s.side) + " " + std::to_string(s.columns) + "x" + std::to_string(s.rows) +
         " marker " + s.marker + " " + ToString(s.marker_box) + " mirror " +
         ToString(s.mirror_box) + " extent " + ToString(s.extent);
}

// 'MeasureSides()' - Find the marks and the extent of every side.
std::vector<SideGeometry> MeasureSides(const std::vector<PrnJob>& jobs) {
  std::vector<SideGeometry> sides;
  for (const PrnJob& job : jobs) {
    SideGeometry s;
    s.side = (job.job_flags & kPrnFlagFrontSide)  ? 'F'
             : (job.job_flags & kPrnFlagBackSide) ? 'B'
                                                  : 'S';
    s.columns = job.columns;
    s.rows = job.rows;
    const Side side(job);
    Box markers[3];
    for (int y = 0; y < job.rows; ++y) {
      for (int x = 0; x < job.columns; ++x) {
        if (!side.Inked(x, y)) continue;
        Include(&s.extent, x, y);
        const Rgb c = side.Colour(x, y);
        if (Near(c, kMirrorColour)) Include(&s.mirror_box, x, y);
        for (int i = 0; i < 3; ++i) {
          if (Near(c, kMarkerColours[i])) Include(&markers[i], x, y);
        }
      }
    }
    s.marker = "-";
    for (int i = 0; i < 3 && s.marker == "-"; ++i) {
      if (!Empty(markers[i])) {
        s.marker = kMarkerNames[i];
        s.marker_box = markers[i];
      }
    }
    sides.push_back(s);
  }
  return sides;
}

// 'MeasureStream()' - Read the jobs of a stream and measure them.
bool MeasureStream(const std::string& bytes, std::vector<SideGeometry>* sides, std::string* error) {
  std::vector<PrnJob> jobs;
  PrnError prn_error;
  if (!ReadPrnStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &jobs,
                     &prn_error)) {
    *error = "at byte " + std::to_string(prn_error.offset) + ": " + prn_error.reason;
    return false;
  }
  *sides = MeasureSides(jobs);
  return true;
}

// 'Order()' - Side and marker of every side.
std::string Order(const std::vector<SideGeometry>& sides) {
  std::string order;
  for (const SideGeometry& s : sides)
    order += (order.empty() ? "" : " ") + std::string(1, s.side) + ":" + s.marker;
  return order;
}

// 'CompareSides()' - What differs between the cards of two front ends.
std::string CompareSides(const std::vector<SideGeometry>& expected,
                         const std::vector<SideGeometry>& actual, int tolerance) {
  if (Order(expected) != Order(actual))
    return "order " + Order(actual) + ", expected " + Order(expected);
  std::string differences;
  for (size_t i = 0; i < expected.size(); ++i) {
    const SideGeometry& e = expected[i];
    const SideGeometry& a = actual[i];
    if (e.columns != a.columns || e.rows != a.rows ||
        !Close(e.marker_box, a.marker_box, tolerance) ||
        !Close(e.mirror_box, a.mirror_box, tolerance) || !Close(e.extent, a.extent, tolerance)) {
      differences +=
          "side " + std::to_string(i + 1) + ": " + ToString(a) + ", expected " + ToString(e) + "\n";
    }
  }
  return differences;
}

}  // namespace cd
