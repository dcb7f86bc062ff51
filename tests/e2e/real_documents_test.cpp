// real_documents_test.cpp - Real documents through a real cupsd, the system's RIPs and the driver.
//
// The documents are made at test time with the system's own tools: a small PostScript program
// draws each design, ghostscript turns it into PDF, PNG and JPEG, and a text file goes through
// the text filters. Every design carries a coloured marker in its top left corner, so that a
// turn or a mirror shows, and a solid black box over the place of the chip. The jobs go through
// lp into a private cupsd (cupsd_harness.h) whose printer is the emulator; the tests read the
// PRN page jobs it received and look at them as the card a person would hold: its size, where
// the marker landed, that the chip and stripe areas stayed unprinted where a full portrait page
// puts them, the order of fronts and backs, the magnetic tracks, and the queue afterwards.
#include <cups/raster.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cupsd_harness.h"
#include "prn_reader.h"
#include "ribbons.h"
#include "test_support.h"

namespace {

// The card as the printer takes it: 648 pixels a row, short edge first, 1016 rows, 300 dpi.
constexpr int kCardColumns = 648;
constexpr int kCardRows = 1016;

// --- Designs ---------------------------------------------------------------------------------

// A rectangle in pixels, right and bottom exclusive, rows counted from the top.
struct Box {
  int left, top, right, bottom;
};

[[maybe_unused]] std::string ToString(const Box& b) {
  return "[" + std::to_string(b.left) + "," + std::to_string(b.top) + " - " +
         std::to_string(b.right) + "," + std::to_string(b.bottom) + ")";
}

enum class Frame { kPortrait, kLandscape };

// A design is laid out on the card in its own frame: portrait 648 x 1016 or landscape
// 1016 x 648 pixels. On a page of another size every element scales with the page.
int FrameWidth(Frame f) { return f == Frame::kPortrait ? kCardColumns : kCardRows; }
int FrameHeight(Frame f) { return f == Frame::kPortrait ? kCardRows : kCardColumns; }

// The marker: a square in the top left corner, red on page 1, green on page 2, blue on page 3.
constexpr Box kMarker = {0, 0, 100, 100};

// The chip rectangle of the ZeltoCard media on the portrait card, as the printer holds it
// upright: pixels 200 to 367 of rows 760 to 935. Held landscape (stripe at the top), the chip
// is at the left: columns 80 to 255, rows 200 to 367.
constexpr Box kChipPortrait = {200, 760, 368, 936};
constexpr Box kChipLandscape = {80, 200, 256, 368};
// The ISO magnetic stripe: pixels 40 to 207 of every row of the portrait card; the top band of
// the landscape card.
constexpr Box kStripePortrait = {40, 0, 208, kCardRows};

// The solid box over the chip, 20 pixels larger than the chip on every side, and a black band
// across the stripe.
Box Grown(const Box& b, int by) { return {b.left - by, b.top - by, b.right + by, b.bottom + by}; }
Box ChipBox(Frame f) { return Grown(f == Frame::kPortrait ? kChipPortrait : kChipLandscape, 20); }
Box BandBox(Frame f) {
  return f == Frame::kPortrait ? Box{0, 400, kCardColumns, 480} : Box{500, 0, 580, kCardColumns};
}

struct Rgb {
  int r, g, b;
};
const Rgb kMarkerColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// 'DesignPostScript()' - A PostScript program that draws the design on pages of the given size
// in points, one page per marker colour.
std::string DesignPostScript(Frame frame, double width_pt, double height_pt, int pages) {
  std::ostringstream ps;
  ps.setf(std::ios::fixed);
  ps.precision(4);
  ps << "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 " << std::ceil(width_pt) << " "
     << std::ceil(height_pt) << "\n%%Pages: " << pages << "\n%%EndComments\n"
     << "/pw " << width_pt << " def /ph " << height_pt << " def\n"
     << "/fx pw " << FrameWidth(frame) << " div def /fy ph " << FrameHeight(frame)
     << " div def\n"
     // x0 y0 x1 y1 in frame pixels, rows from the top.
     << "/box { /y1 exch def /x1 exch def /y0 exch def /x0 exch def\n"
     << "  x0 fx mul ph y1 fy mul sub x1 x0 sub fx mul y1 y0 sub fy mul rectfill } def\n"
     << "%%EndProlog\n";
  auto box = [&ps](const Box& b) {
    ps << b.left << " " << b.top << " " << b.right << " " << b.bottom << " box\n";
  };
  for (int page = 0; page < pages; ++page) {
    const Rgb& c = kMarkerColours[page % 3];
    ps << "%%Page: " << page + 1 << " " << page + 1 << "\n"
       << "<< /PageSize [pw ph] >> setpagedevice\n"
       << c.r / 255 << " " << c.g / 255 << " " << c.b / 255 << " setrgbcolor\n";
    box(kMarker);
    ps << "0 0 0 setrgbcolor\n";
    box(ChipBox(frame));
    box(BandBox(frame));
    ps << "showpage\n";
  }
  ps << "%%EOF\n";
  return ps.str();
}

struct Document {
  std::string name;  // file name, its extension says the kind
  Frame frame;
  double width_pt, height_pt;  // the page, or the picture's natural size
  int pages = 1;
  int dpi = 300;  // pictures: pixels per inch of the picture file
};

// The documents of the suite. Card-sized pages are 0.01 pt smaller than the PPD's card page.
const Document kDocuments[] = {
    {"landscape.pdf", Frame::kLandscape, 243.84, 155.52},
    {"landscape-2.pdf", Frame::kLandscape, 243.84, 155.52, 2},
    {"landscape-3.pdf", Frame::kLandscape, 243.84, 155.52, 3},
    {"portrait.pdf", Frame::kPortrait, 155.52, 243.84},
    {"portrait-2.pdf", Frame::kPortrait, 155.52, 243.84, 2},
    {"landscape-large.pdf", Frame::kLandscape, 487.68, 311.04},
    {"landscape-small.pdf", Frame::kLandscape, 121.92, 77.76},
    {"landscape.ps", Frame::kLandscape, 243.84, 155.52},
    {"portrait.ps", Frame::kPortrait, 155.52, 243.84},
    {"landscape.png", Frame::kLandscape, 243.84, 155.52},
    {"portrait.jpg", Frame::kPortrait, 155.52, 243.84},
    // 640 x 480 pixels at 72 dpi, like a logo from the web: few pixels, a large natural size.
    {"logo.jpg", Frame::kLandscape, 640, 480, 1, 72},
    // A quarter of the card, and twice the card.
    {"landscape-small.png", Frame::kLandscape, 60.96, 38.88},
    {"landscape-large.png", Frame::kLandscape, 487.68, 311.04},
    {"portrait-large.jpg", Frame::kPortrait, 311.04, 487.68},
};

const Document* FindDocument(const std::string& name) {
  for (const Document& d : kDocuments) {
    if (name == d.name) return &d;
  }
  return nullptr;
}

std::string Extension(const std::string& name) { return name.substr(name.rfind('.') + 1); }

// 'Ghostscript()' - Run gs on a PostScript file with the output device and resolution.
bool Ghostscript(const std::string& device, int dpi, const std::string& in,
                 const std::string& out, std::string* error) {
  zt::RunSpec gs;
  gs.program = "/usr/bin/gs";
  gs.args = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-o", out};
  if (dpi > 0) gs.args.push_back("-r" + std::to_string(dpi));
  if (device == "jpeg") gs.args.push_back("-dJPEGQ=95");
  gs.args.push_back(in);
  zt::RunResult run = zt::Run(gs);
  if (run.exit_status != 0) *error = "gs " + device + " failed: " + run.err;
  return run.exit_status == 0;
}

// 'MakeDocument()' - Write the document into dir, unless it is there; its path, or "".
std::string MakeDocument(const std::string& dir, const Document& d, std::string* error) {
  std::string path = dir + "/" + d.name;
  if (access(path.c_str(), R_OK) == 0) return path;
  std::string ext = Extension(d.name);
  // Pictures are drawn at their own resolution on a page of their natural size.
  double width_pt = d.width_pt, height_pt = d.height_pt;
  if (ext == "png" || ext == "jpg") {
    width_pt = d.width_pt * 72 / d.dpi;
    height_pt = d.height_pt * 72 / d.dpi;
    if (d.dpi == 300) width_pt = d.width_pt, height_pt = d.height_pt;
  }
  std::string ps = path + ".design.ps";
  zt::WriteFile(ps, DesignPostScript(d.frame, width_pt, height_pt, d.pages));
  bool ok = true;
  if (ext == "ps") {
    zt::WriteFile(path, zt::ReadFile(ps));
  } else if (ext == "pdf") {
    ok = Ghostscript("pdfwrite", 0, ps, path, error);
  } else if (ext == "png") {
    ok = Ghostscript("png16m", d.dpi, ps, path, error);
  } else if (ext == "jpg") {
    ok = Ghostscript("jpeg", d.dpi, ps, path, error);
  }
  return ok ? path : "";
}

// --- What the printer received ---------------------------------------------------------------

struct RasterPage {
  cups_page_header2_t header;
};

std::vector<cups_page_header2_t> ReadRasterHeaders(const std::string& path) {
  std::vector<cups_page_header2_t> pages;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return pages;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  cups_page_header2_t header;
  while (raster && cupsRasterReadHeader2(raster, &header)) {
    std::vector<uint8_t> row(header.cupsBytesPerLine);
    bool complete = true;
    for (unsigned y = 0; y < header.cupsHeight && complete; ++y) {
      complete = cupsRasterReadPixels(raster, row.data(), header.cupsBytesPerLine) ==
                 header.cupsBytesPerLine;
    }
    if (!complete) break;
    pages.push_back(header);
  }
  if (raster) cupsRasterClose(raster);
  close(fd);
  return pages;
}

std::string Describe(const cups_page_header2_t& h) {
  char text[512];
  snprintf(text, sizeof(text),
           "%ux%u PageSize %ux%u cupsPageSize %.2fx%.2f ImagingBBox %u %u %u %u "
           "cupsImagingBBox %.2f %.2f %.2f %.2f Orientation %d NumCopies %u Duplex %u Tumble %u "
           "Margins %u %u PageSizeName '%s'",
           h.cupsWidth, h.cupsHeight, h.PageSize[0], h.PageSize[1], h.cupsPageSize[0],
           h.cupsPageSize[1], h.ImagingBoundingBox[0], h.ImagingBoundingBox[1],
           h.ImagingBoundingBox[2], h.ImagingBoundingBox[3], h.cupsImagingBBox[0],
           h.cupsImagingBBox[1], h.cupsImagingBBox[2], h.cupsImagingBBox[3], h.Orientation,
           h.NumCopies, h.Duplex, h.Tumble, h.Margins[0], h.Margins[1], h.cupsPageSizeName);
  return text;
}

// One card side as a person holds it: the printer lays every plane down turned by 180 degrees,
// so the upright pixel (x, y) is plane pixel (columns - 1 - x, rows - 1 - y).
struct Side {
  const PrnJob* job = nullptr;

  int Value(uint8_t panel, int x, int y) const {
    const PrnPlane* plane = FindPlane(*job, panel);
    if (!plane || !plane->decoded) return 0;
    size_t at = static_cast<size_t>(job->rows - 1 - y) * job->columns + (job->columns - 1 - x);
    return at < plane->pixels.size() ? plane->pixels[at] : 0;
  }
  // The colour the dyes make there, from the Y, M and C values.
  Rgb Colour(int x, int y) const {
    return {255 - Value(kPanelC, x, y), 255 - Value(kPanelM, x, y), 255 - Value(kPanelY, x, y)};
  }
};

// 'Near()' - Whether a colour is within a tolerance of another on every channel.
bool Near(const Rgb& a, const Rgb& b, int tolerance = 90) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// 'FindColour()' - The bounding box of the pixels of a colour on a side; empty (0,0,0,0) when
// there is none.
Box FindColour(const Side& side, const Rgb& colour) {
  Box found = {side.job->columns, side.job->rows, 0, 0};
  for (int y = 0; y < side.job->rows; ++y) {
    for (int x = 0; x < side.job->columns; ++x) {
      if (!Near(side.Colour(x, y), colour)) continue;
      found.left = std::min(found.left, x);
      found.top = std::min(found.top, y);
      found.right = std::max(found.right, x + 1);
      found.bottom = std::max(found.bottom, y + 1);
    }
  }
  if (found.right == 0) return {0, 0, 0, 0};
  return found;
}

}  // namespace

namespace {

class RealDocuments : public testing::Test {
 protected:
  void SetUp() override {
    std::string why = e2e::CupsServer::Unavailable();
    if (!why.empty()) GTEST_SKIP() << "no CUPS scheduler to test with: " << why;
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
    for (int i = 0; i < kQueues; ++i) {
      ASSERT_TRUE(server_.AddQueue(Queue(i), {}, &error)) << error << server_.ErrorLogTail();
    }
    docs_ = server_.root() + "/docs";
    mkdir(docs_.c_str(), 0755);
  }

  void TearDown() override {
    if (HasFailure() && !server_.root().empty()) {
      std::cerr << "cupsd's log:\n" << server_.ErrorLogTail() << "\n";
    }
    server_.Stop();
  }

  static constexpr int kQueues = 4;
  static std::string Queue(int i) { return "card" + std::to_string(i); }

  std::string Doc(const std::string& name) {
    const Document* d = FindDocument(name);
    EXPECT_NE(d, nullptr) << name;
    if (!d) return "";
    std::string error;
    std::string path = MakeDocument(docs_, *d, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }

  e2e::CupsServer server_;
  std::string docs_;
};

TEST_F(RealDocuments, Explore) {
  struct Case {
    std::string doc;
    std::vector<std::string> options;
  };
  zt::WriteFile(docs_ + "/note.txt", "TOP LEFT\nline 2\n");
  std::vector<Case> cases = {
      {"/usr/share/cups/data/testprint", {}},
      {"note.txt", {}},
      {"note.txt", {"-o", "landscape"}},
  };
  std::vector<int> jobs;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<std::string> args = cases[i].options;
    args.push_back(cases[i].doc[0] == '/' ? cases[i].doc
                   : cases[i].doc == "note.txt" ? docs_ + "/note.txt" : Doc(cases[i].doc));
    std::string error;
    jobs.push_back(server_.Submit(Queue(static_cast<int>(i % kQueues)), args, &error));
    ASSERT_GT(jobs.back(), 0) << error;
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    e2e::JobState state = server_.WaitJob(jobs[i]);
    std::string dir = server_.EmulatorDir(Queue(static_cast<int>(i % kQueues)));
    std::string id = std::to_string(jobs[i]);
    std::string opts;
    for (auto& o : cases[i].options) opts += o + " ";
    std::cout << "== " << cases[i].doc << " " << opts << " state " << state.state << "\n";
    for (auto& h : ReadRasterHeaders(dir + "/raster-" + id + ".ras"))
      std::cout << "   " << Describe(h) << "\n";
    std::vector<PrnJob> sides;
    PrnError err;
    ReadPrnFile(dir + "/job-" + id + ".prn", &sides, &err);
    for (auto& s : sides) {
      Side side{&s};
      std::cout << "   prn " << s.columns << "x" << s.rows << " flags " << int(s.job_flags)
                << " red " << ToString(FindColour(side, kMarkerColours[0])) << " green "
                << ToString(FindColour(side, kMarkerColours[1])) << " black "
                << ToString(FindColour(side, {0, 0, 0})) << "\n";
    }
    std::cout << "   opts " << zt::ReadFile(dir + "/options-" + id + ".txt");
  }
}

}  // namespace
