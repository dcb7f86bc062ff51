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
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "card_designs.h"
#include "cupsd_harness.h"
#include "png_read.h"
#include "prn_reader.h"
#include "ribbons.h"
#include "server_process.h"
#include "test_support.h"

namespace {

using cd::Box;
using cd::Close;
using cd::Empty;
using cd::Frame;
using cd::FrameHeight;
using cd::FrameWidth;
using cd::Include;
using cd::kCardColumns;
using cd::kCardRows;
using cd::kMarkerColours;
using cd::Near;
using cd::OnCard;
using cd::Rgb;
using cd::Side;
using cd::ToString;

// The RIPs round the page to whole points: a box lands within this many pixels of its place.
constexpr int kRipTolerance = 3;

// --- Designs ---------------------------------------------------------------------------------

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

// 'Grown()' - A box made larger by some pixels on every side.
Box Grown(const Box& b, int by) {
  return {b.left - by, b.top - by, b.right + by, b.bottom + by};
}
// 'ChipBox()' - The design's solid black box over the chip, 20 pixels larger than the chip on
// every side.
Box ChipBox(Frame f) {
  return Grown(f == Frame::kPortrait ? kChipPortrait : kChipLandscape, 20);
}
// 'BandBox()' - The design's black band across the stripe.
Box BandBox(Frame f) {
  return f == Frame::kPortrait ? Box{0, 400, kCardColumns, 480} : Box{500, 0, 580, kCardColumns};
}

// 'DesignPostScript()' - A PostScript program that draws the design on pages of the given size
// in points, one page per marker colour.
std::string DesignPostScript(Frame frame, double width_pt, double height_pt, int pages) {
  std::ostringstream ps;
  ps.setf(std::ios::fixed);
  ps.precision(4);
  ps << "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 " << std::ceil(width_pt) << " " << std::ceil(height_pt)
     << "\n%%Pages: " << pages << "\n%%EndComments\n"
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
  int dpi = 300;  // pictures: pixels per inch of the file (1016 x 648 pixels for the card)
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
    // 640 x 480 pixels at 72 dpi, like a logo from the web: fewer pixels than the card, a
    // natural size much larger.
    {"logo.jpg", Frame::kLandscape, 640, 480, 1, 72},
    // A quarter of the card, and twice the card.
    {"landscape-small.png", Frame::kLandscape, 60.96, 38.88},
    {"landscape-large.png", Frame::kLandscape, 487.68, 311.04},
    {"portrait-large.jpg", Frame::kPortrait, 311.04, 487.68},
};

// 'FindDocument()' - The document of the suite with this file name, or nullptr.
const Document* FindDocument(const std::string& name) {
  for (const Document& d : kDocuments) {
    if (name == d.name) return &d;
  }
  return nullptr;
}

// 'Extension()' - A file name's extension, which says the document's kind.
std::string Extension(const std::string& name) {
  return name.substr(name.rfind('.') + 1);
}

// 'MakeDocument()' - Write the document into dir, unless it is there; its path, or "".
std::string MakeDocument(const std::string& dir, const Document& d, std::string* error) {
  std::string path = dir + "/" + d.name;
  if (access(path.c_str(), R_OK) == 0) return path;
  std::string ext = Extension(d.name);
  std::string ps = path + ".design.ps";
  zt::WriteFile(ps, DesignPostScript(d.frame, d.width_pt, d.height_pt, d.pages));
  bool ok = true;
  if (ext == "ps") {
    zt::WriteFile(path, zt::ReadFile(ps));
  } else if (ext == "pdf") {
    ok = cd::Ghostscript("pdfwrite", 0, ps, path, {}, error);
  } else if (ext == "png") {
    ok = cd::Ghostscript("png16m", d.dpi, ps, path, {}, error);
  } else if (ext == "jpg") {
    ok = cd::Ghostscript("jpeg", d.dpi, ps, path, {"-dJPEGQ=95"}, error);
  }
  return ok ? path : "";
}

// --- What the RIP sent and what the printer received -----------------------------------------

// A page the RIP sent to rastertozelto: its header and where the page-1 marker is on it.
struct RasterPage {
  cups_page_header2_t header;
  Box marker;  // in the raster's own pixels

  // Where the raster's rows belong on the card: the picture's place that the header gives in
  // points from the bottom left of the card page.
  int Left() const { return static_cast<int>(std::lround(header.cupsImagingBBox[0] * 300 / 72)); }
  // 'Top()' - The card row of the raster's first row.
  int Top() const {
    return static_cast<int>(
        std::lround((header.cupsPageSize[1] - header.cupsImagingBBox[3]) * 300 / 72));
  }
  // 'MarkerOnCard()' - The raster's marker moved to its place on the card, cut to the card.
  Box MarkerOnCard() const {
    if (Empty(marker)) return marker;
    Box b = {std::max(0, marker.left + Left()), std::max(0, marker.top + Top()),
             std::min(kCardColumns, marker.right + Left()),
             std::min(kCardRows, marker.bottom + Top())};
    return Empty(b) ? Box{0, 0, 0, 0} : b;
  }
  // 'PlaceOnCard()' - The part of the card the raster covers.
  Box PlaceOnCard() const {
    return {Left(), Top(), Left() + static_cast<int>(header.cupsWidth),
            Top() + static_cast<int>(header.cupsHeight)};
  }
};

// 'ReadRaster()' - The pages of a raster the probe kept, with their markers.
std::vector<RasterPage> ReadRaster(const std::string& path) {
  std::vector<RasterPage> pages;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return pages;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  RasterPage page{};
  while (raster && cupsRasterReadHeader2(raster, &page.header)) {
    std::vector<uint8_t> row(page.header.cupsBytesPerLine);
    page.marker = {0, 0, 0, 0};
    bool complete = true;
    for (unsigned y = 0; y < page.header.cupsHeight && complete; ++y) {
      complete = cupsRasterReadPixels(raster, row.data(), page.header.cupsBytesPerLine) ==
                 page.header.cupsBytesPerLine;
      for (unsigned x = 0; complete && 3 * x + 2 < row.size() && x < page.header.cupsWidth; ++x) {
        if (Near({row[3 * x], row[3 * x + 1], row[3 * x + 2]}, kMarkerColours[0])) {
          Include(&page.marker, static_cast<int>(x), static_cast<int>(y));
        }
      }
    }
    if (!complete) break;
    pages.push_back(page);
  }
  if (raster) cupsRasterClose(raster);
  close(fd);
  return pages;
}

// 'Describe()' - What a page header says about the page's size and place.
std::string Describe(const cups_page_header2_t& h) {
  char text[320];
  snprintf(text, sizeof(text),
           "raster %ux%u, page %ux%u pt (%.2fx%.2f), cupsImagingBBox %.2f %.2f %.2f %.2f, "
           "Orientation %d, NumCopies %u, PageSizeName %s",
           h.cupsWidth, h.cupsHeight, h.PageSize[0], h.PageSize[1], h.cupsPageSize[0],
           h.cupsPageSize[1], h.cupsImagingBBox[0], h.cupsImagingBBox[1], h.cupsImagingBBox[2],
           h.cupsImagingBBox[3], h.Orientation, h.NumCopies, h.cupsPageSizeName);
  return text;
}

// 'SideName()' - "F" front of a two-sided card, "B" its back, "S" a one-sided card.
std::string SideName(const PrnJob& job) {
  if (job.job_flags & kPrnFlagFrontSide) return "F";
  if (job.job_flags & kPrnFlagBackSide) return "B";
  return "S";
}

// 'ParseAttributes()' - Ipptool's attribute lines ("    name (type) = value") as name ->
// value, with the status-code of the response.
std::map<std::string, std::string> ParseAttributes(const std::string& text) {
  std::map<std::string, std::string> attributes = zt::IpptoolAttributes(text);
  // "        status-code = successful-ok (successful-ok)" has no type.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t status = line.find("status-code = ");
    if (status != std::string::npos) attributes["status-code"] = line.substr(status + 14);
  }
  return attributes;
}

// A Get-Job-Attributes request for every attribute, in the name of $requester.
const char kGetJobTest[] =
    "{\n  NAME \"Get-Job-Attributes\"\n  OPERATION Get-Job-Attributes\n"
    "  GROUP operation-attributes-tag\n  ATTR charset attributes-charset utf-8\n"
    "  ATTR naturalLanguage attributes-natural-language en\n  ATTR uri printer-uri $uri\n"
    "  ATTR integer job-id $job\n  ATTR name requesting-user-name $requester\n"
    "  ATTR keyword requested-attributes all\n  STATUS successful-ok\n}\n";

// --- The suite -------------------------------------------------------------------------------

// A job of a table and what came of it.
struct Job {
  std::vector<std::string> args;  // lp's arguments, the document last
  std::string queue;              // "" spreads the jobs over the fixture's queues
  std::string user;               // "" submits as the caller
  int id = 0;
  e2e::JobState state;
  std::vector<RasterPage> raster;  // what the RIP sent to rastertozelto
  std::vector<PrnJob> sides;       // what the printer received
  bool prn_valid = false;
  std::string log;  // cupsd's log lines of the job

  // 'Name()' - The job's lp arguments as one line.
  std::string Name() const {
    std::string name;
    for (const std::string& arg : args) name += (name.empty() ? "" : " ") + arg;
    return name;
  }
  // 'Order()' - Side and marker of every page job received ("F:red B:green").
  std::string Order() const {
    std::string order;
    for (const PrnJob& side : sides) {
      order += (order.empty() ? "" : " ") + SideName(side) + ":" + Side(side).Marker();
    }
    return order;
  }
  // 'Raster()' - The headers the RIP sent, for failure messages.
  std::string Raster() const {
    std::string text;
    for (const RasterPage& page : raster) text += "\n  " + Describe(page.header);
    return text;
  }
};

class RealDocuments : public testing::Test {
 protected:
  // 'SetUp()' - One server with the fixture's queues for the whole test.
  void SetUp() override {
    std::string why = e2e::CupsServer::Unavailable();
    if (!why.empty()) GTEST_SKIP() << "no CUPS scheduler to test with: " << why;
    StartServer({});
  }

  // 'TearDown()' - Stop the server, showing its log when the test failed.
  void TearDown() override {
    if (HasFailure() && !server_.root().empty()) {
      std::cerr << "cupsd's log:\n" << server_.ErrorLogTail() << "\n";
    }
    server_.Stop();
  }

  // 'StartServer()' - Start the server with the fixture's queues, which run their jobs side by
  // side.
  void StartServer(const e2e::ServerSettings& settings) {
    std::string error;
    ASSERT_TRUE(server_.Start(&error, settings)) << error;
    for (int i = 0; i < kQueues; ++i) AddQueue(Queue(i), {});
    docs_ = server_.root() + "/docs";
    mkdir(docs_.c_str(), 0755);
  }

  // 'AddQueue()' - Add a queue with an emulator of its own.
  void AddQueue(const std::string& queue, const std::vector<std::string>& options,
                const e2e::QueueSettings& settings = {}) {
    std::string error;
    ASSERT_TRUE(server_.AddQueue(queue, options, &error, settings))
        << error << server_.ErrorLogTail();
  }

  static constexpr int kQueues = 4;
  // 'Queue()' - The name of one of the fixture's queues.
  static std::string Queue(int i) { return "card" + std::to_string(i); }

  // 'Doc()' - The path of a document of the suite, made on first use.
  std::string Doc(const std::string& name) {
    if (name == "note.txt") {
      std::string path = docs_ + "/note.txt";
      zt::WriteFile(path, "TOP LEFT\nsecond line\n");
      return path;
    }
    if (name == "testprint") return "/usr/share/cups/data/testprint";  // the CUPS test page
    const Document* d = FindDocument(name);
    EXPECT_NE(d, nullptr) << name;
    if (!d) return "";
    std::string error;
    std::string path = MakeDocument(docs_, *d, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }

  // 'CommandFile()' - A CUPS command file with these commands.
  std::string CommandFile(const std::string& commands) {
    std::string path = docs_ + "/commands-" + std::to_string(++files_) + ".txt";
    zt::WriteFile(path, "#CUPS-COMMAND\n" + commands);
    return path;
  }

  // 'Run()' - Submit every job at once, spread over the queues, wait for them all and collect
  // what the RIP sent and the printer received.
  void Run(std::vector<Job>* jobs) {
    for (size_t i = 0; i < jobs->size(); ++i) {
      Job& job = (*jobs)[i];
      if (job.queue.empty()) job.queue = Queue(static_cast<int>(i % kQueues));
      std::string error;
      job.id = server_.Submit(job.queue, job.args, &error, job.user);
      EXPECT_GT(job.id, 0) << job.Name() << ": " << error;
    }
    for (Job& job : *jobs) {
      if (job.id <= 0) continue;
      job.state = server_.WaitJob(job.id);
      std::string dir = server_.EmulatorDir(job.queue);
      std::string id = std::to_string(job.id);
      job.raster = ReadRaster(dir + "/raster-" + id + ".ras");
      PrnError error;
      std::string prn = dir + "/job-" + id + ".prn";
      job.prn_valid = access(prn.c_str(), R_OK) == 0 && ReadPrnFile(prn, &job.sides, &error);
      job.log = server_.JobLog(job.id);
    }
  }

  // 'RunOne()' - Run one job and expect it to complete.
  Job RunOne(const std::vector<std::string>& args, const std::string& queue = "") {
    std::vector<Job> jobs(1);
    jobs[0].args = args;
    jobs[0].queue = queue;
    Run(&jobs);
    EXPECT_EQ(jobs[0].state.state, IPP_JSTATE_COMPLETED) << jobs[0].Name();
    return jobs[0];
  }

  // 'JobAttributes()' - A job's attributes as cupsd gives them to the requester over the
  // network, with "status-code".
  std::map<std::string, std::string> JobAttributes(int job, const std::string& requester) {
    std::string test = server_.root() + "/get-job.test";
    zt::WriteFile(test, kGetJobTest);
    std::string uri = "ipp://127.0.0.1:" + std::to_string(server_.port()) + "/printers/card0";
    e2e::ToolResult ipp = server_.Tool("ipptool", {"-tv", "-d", "job=" + std::to_string(job), "-d",
                                                   "requester=" + requester, uri, test});
    std::map<std::string, std::string> attributes = ParseAttributes(ipp.out);
    attributes["ipptool-exit-status"] = std::to_string(ipp.exit_status);
    return attributes;
  }

  // 'PageLogTotal()' - The cards page_log counts for the job: cupsd adds up the filter's PAGE lines
  // and writes the sum as one "total N" line when the job ends.
  int PageLogTotal(int job) {
    std::istringstream log(zt::ReadFile(server_.root() + "/log/page_log"));
    for (std::string line; std::getline(log, line);) {
      std::istringstream fields(line);
      std::string printer, user, id, date, zone, total;
      int cards = -1;
      fields >> printer >> user >> id >> date >> zone >> total >> cards;
      if (id == std::to_string(job) && total == "total") return cards;
    }
    return -1;
  }

  e2e::CupsServer server_;
  std::string docs_;
  int files_ = 0;
};

// --- The card's geometry ---------------------------------------------------------------------

// Every document, with every scaling and orientation option, becomes one card of 648 columns
// and 1016 rows. The RIP's rows lie at the place its page header gives and the rest of the card
// stays white; a design that fills the card has its marker where the design put it, a landscape
// design turned onto the card as cups-filters turns it (top edge along the card's left edge).
TEST_F(RealDocuments, EveryDocumentAndOptionMakesACardInThePrintersGeometry) {
  const Box landscape_marker = OnCard(Frame::kLandscape, kMarker);
  const Box portrait_marker = OnCard(Frame::kPortrait, kMarker);
  const Box none = {0, 0, 0, 0};
  struct Case {
    std::vector<std::string> options;
    std::string doc;
    const Box* marker;  // where the marker must be on the card; nullptr: where the RIP put it
  };
  const Case cases[] = {
      {{}, "landscape.pdf", &landscape_marker},
      {{}, "portrait.pdf", &portrait_marker},
      {{}, "landscape-large.pdf", &landscape_marker},
      {{}, "landscape-small.pdf", nullptr},
      {{"-o", "fit-to-page"}, "landscape-small.pdf", &landscape_marker},
      {{"-o", "print-scaling=fill"}, "landscape-small.pdf", &landscape_marker},
      {{"-o", "print-scaling=none"}, "landscape-large.pdf", &none},
      {{}, "landscape.ps", &landscape_marker},
      {{}, "portrait.ps", &portrait_marker},
      {{}, "landscape.png", &landscape_marker},
      {{}, "portrait.jpg", &portrait_marker},
      {{}, "landscape-large.png", &landscape_marker},
      {{}, "portrait-large.jpg", &portrait_marker},
      {{}, "landscape-small.png", &landscape_marker},
      {{"-o", "print-scaling=none"}, "landscape-small.png", nullptr},
      {{"-o", "ppi=600"}, "landscape-small.png", nullptr},
      {{"-o", "print-scaling=none"}, "landscape-large.png", &none},
      {{}, "logo.jpg", nullptr},
      {{"-o", "scaling=50"}, "logo.jpg", nullptr},
      {{"-o", "scaling=100"}, "logo.jpg", nullptr},
      {{"-o", "fit-to-page"}, "logo.jpg", nullptr},
      {{"-o", "print-scaling=fit"}, "logo.jpg", nullptr},
      {{"-o", "print-scaling=fill"}, "logo.jpg", nullptr},
      {{"-o", "print-scaling=none"}, "logo.jpg", &none},
      {{"-o", "ppi=300"}, "logo.jpg", nullptr},
      {{"-o", "landscape"}, "landscape.pdf", &landscape_marker},
      {{"-o", "landscape"}, "landscape.png", &landscape_marker},
      {{"-o", "orientation-requested=4"}, "landscape.pdf", &landscape_marker},
      {{"-o", "orientation-requested=4"}, "landscape.png", &landscape_marker},
      // Reverse landscape: pdftopdf turns the page the other way, the marker to the top right.
      {{"-o", "orientation-requested=5"}, "landscape.pdf", nullptr},
      {{"-o", "orientation-requested=5"}, "landscape.png", nullptr},
      {{"-o", "landscape"}, "portrait.jpg", nullptr},
      {{"-o", "orientation-requested=4"}, "portrait.pdf", nullptr},
      // The landscape page size is not offered: the queue's portrait card stands.
      {{"-o", "PageSize=Card"}, "landscape.pdf", &landscape_marker},
      {{"-o", "PageSize=Card"}, "landscape.png", &landscape_marker},
      {{}, "testprint", nullptr},
      {{}, "note.txt", nullptr},
      {{"-o", "landscape"}, "note.txt", nullptr},
  };
  std::vector<Job> jobs;
  for (const Case& c : cases) {
    Job job;
    job.args = c.options;
    job.args.push_back(Doc(c.doc));
    jobs.push_back(job);
  }
  Run(&jobs);

  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    SCOPED_TRACE(job.Name() + job.Raster());
    EXPECT_EQ(job.state.state, IPP_JSTATE_COMPLETED) << job.state.reasons;
    ASSERT_TRUE(job.prn_valid);
    ASSERT_EQ(job.sides.size(), 1u);
    ASSERT_EQ(job.raster.size(), 1u);
    const PrnJob& card = job.sides[0];
    EXPECT_EQ(card.columns, kCardColumns);
    EXPECT_EQ(card.rows, kCardRows);
    if (card.columns != kCardColumns || card.rows != kCardRows) continue;

    Side side(card);
    const RasterPage& page = job.raster[0];
    Box marker = side.Find(kMarkerColours[0]);
    // The test page has red shades of its own, which the printer's tone curves move.
    if (cases[i].doc != "testprint") {
      EXPECT_TRUE(Close(marker, page.MarkerOnCard(), kRipTolerance))
          << "marker " << ToString(marker) << ", the RIP's marker on the card "
          << ToString(page.MarkerOnCard());
    }
    if (cases[i].marker) {
      EXPECT_TRUE(Close(marker, *cases[i].marker, kRipTolerance))
          << "marker " << ToString(marker) << ", expected " << ToString(*cases[i].marker);
    }
    // Nothing but the overlay outside the picture's place.
    Box place = Grown(page.PlaceOnCard(), 2);
    int outside = side.InkedIn({0, 0, kCardColumns, kCardRows}) - side.InkedIn(place);
    EXPECT_EQ(outside, 0) << "inked pixels outside " << ToString(place);
    EXPECT_GT(side.InkedIn(place), 0);
  }
}

// The chip of a ZeltoCard and the ISO stripe stay unprinted, and they lie where a full portrait
// card has them, whatever size and place the RIP gave the picture: on a design that fills the
// card the solid box and band around them are printed right up to their edges.
TEST_F(RealDocuments, ChipAndStripeStayUnprintedWhereTheCardHasThem) {
  struct Case {
    std::string media;  // ZeltoFront
    std::string doc;
    std::vector<std::string> options;
    const Frame* fills;  // the design fills the card in this frame; nullptr: it does not
  };
  const Frame landscape = Frame::kLandscape, portrait = Frame::kPortrait;
  std::vector<Case> cases;
  for (const std::string media : {"ZeltoCard", "ISOMS"}) {
    cases.push_back({media, "landscape.pdf", {}, &landscape});
    cases.push_back({media, "portrait.pdf", {}, &portrait});
    cases.push_back({media, "landscape.png", {}, &landscape});
    cases.push_back({media, "portrait.jpg", {}, &portrait});
    cases.push_back({media, "landscape.ps", {}, &landscape});
    cases.push_back({media, "logo.jpg", {}, nullptr});
    cases.push_back({media, "logo.jpg", {"-o", "scaling=50"}, nullptr});
    cases.push_back({media, "logo.jpg", {"-o", "print-scaling=fill"}, nullptr});
    cases.push_back({media, "landscape-small.pdf", {}, nullptr});
  }
  std::vector<Job> jobs;
  for (const Case& c : cases) {
    Job job;
    job.args = c.options;
    job.args.insert(job.args.end(), {"-o", "ZeltoFront=" + c.media, Doc(c.doc)});
    jobs.push_back(job);
  }
  Run(&jobs);

  for (size_t i = 0; i < jobs.size(); ++i) {
    const Case& c = cases[i];
    const Job& job = jobs[i];
    SCOPED_TRACE(job.Name() + job.Raster());
    EXPECT_EQ(job.state.state, IPP_JSTATE_COMPLETED) << job.state.reasons;
    ASSERT_TRUE(job.prn_valid);
    ASSERT_EQ(job.sides.size(), 1u);
    Side side(job.sides[0]);
    ASSERT_EQ(side.columns(), kCardColumns);
    ASSERT_EQ(side.rows(), kCardRows);
    const Box area = c.media == "ZeltoCard" ? kChipPortrait : kStripePortrait;
    EXPECT_EQ(side.PrintedIn(area), 0) << "printed pixels in " << ToString(area);
    EXPECT_GT(side.InkedIn({0, 0, kCardColumns, kCardRows}), 0);
    if (!c.fills) continue;

    // Just outside the area, the design's black is printed.
    std::vector<Box> rims;
    if (c.media == "ZeltoCard") {
      Box chip = area;
      rims = {{chip.left - 6, chip.top, chip.left - 2, chip.bottom},
              {chip.right + 2, chip.top, chip.right + 6, chip.bottom},
              {chip.left, chip.top - 6, chip.right, chip.top - 2},
              {chip.left, chip.bottom + 2, chip.right, chip.bottom + 6}};
    } else {
      Box band = OnCard(*c.fills, BandBox(*c.fills));
      rims = {{area.left - 6, band.top + 4, area.left - 2, band.bottom - 4},
              {area.right + 2, band.top + 4, area.right + 6, band.bottom - 4}};
    }
    for (const Box& rim : rims) {
      int pixels = (rim.right - rim.left) * (rim.bottom - rim.top);
      EXPECT_EQ(side.InkedIn(rim), pixels) << "rim " << ToString(rim);
    }
  }
}

// What a person sees: zeltoprn's picture of a landscape card on a stripe card, turned back with
// --landscape, shows the design as it was laid out, the stripe unprinted across its top.
TEST_F(RealDocuments, PreviewShowsALandscapeCardAsItWasLaidOut) {
  Job job = RunOne({"-o", "ZeltoFront=ISOMS", Doc("landscape.pdf")});
  std::string out = server_.root() + "/preview";
  zt::Launch preview;
  preview.program = ZELTO_ZELTOPRN;
  preview.args = {"preview",
                  "--landscape",
                  "--no-overlay",
                  "-o",
                  out,
                  server_.EmulatorDir(job.queue) + "/job-" + std::to_string(job.id) + ".prn"};
  zt::RunResult run = zt::Run(preview);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  pb::Image card = pb::ReadPng(out + "/job1-card-front.png");
  ASSERT_EQ(card.width, static_cast<uint32_t>(kCardRows));
  ASSERT_EQ(card.height, static_cast<uint32_t>(kCardColumns));
  auto colour = [&card](int x, int y) {
    const uint8_t* p = card.At(x, y);
    return Rgb{p[0], p[1], p[2]};
  };
  // The marker in the top left corner, cut by the stripe (rows 40 to 207); the chip box at the
  // left; the band across the card, cut by the stripe too.
  const Rgb white = {255, 255, 255}, black = {0, 0, 0};
  EXPECT_TRUE(Near(colour(50, 20), kMarkerColours[0]));
  EXPECT_TRUE(Near(colour(50, 60), white, 10));
  EXPECT_TRUE(Near(colour(20, 300), white, 10));
  EXPECT_TRUE(Near(colour(150, 300), black));
  EXPECT_TRUE(Near(colour(540, 100), white, 10));
  EXPECT_TRUE(Near(colour(540, 300), black));
  EXPECT_TRUE(Near(colour(kCardRows - 50, kCardColumns - 50), white, 10));
}

// --- Two-sided cards, copies and the cards cupsd counts --------------------------------------

// Copies of a two-sided card are whole cards, front, back, front, back, the one-sided last card
// of an odd job keeps its copies, and cupsd counts each card as one sheet: one impression per
// card, two per card of a job whose sides is two-sided (cupsd halves those for the sheets);
// page_log has the impressions. pdftopdf leaves the copies to the driver in the page headers,
// collated or not.
TEST_F(RealDocuments, CopiesOfTwoSidedCardsAreWholeCardsAndEachCardCountsAsASheet) {
  struct Case {
    std::vector<std::string> options;
    std::string doc;
    std::string order;  // side:marker of each page job received
    int cards;
    int impressions = 0;  // 0: one per card
  };
  const Case cases[] = {
      {{"-n", "2", "-o", "ZeltoSide=Both"}, "landscape-2.pdf", "F:red B:green F:red B:green", 2},
      {{"-n", "2", "-o", "ZeltoSide=Both"},
       "landscape-3.pdf",
       "F:red B:green F:red B:green S:blue S:blue",
       4},
      {{"-n", "2", "-o", "collate=true", "-o", "ZeltoSide=Both"},
       "landscape-2.pdf",
       "F:red B:green F:red B:green",
       2},
      {{"-n", "2", "-o", "ZeltoSide=Both"}, "portrait-2.pdf", "F:red B:green F:red B:green", 2},
      {{"-n", "3", "-o", "ZeltoSide=Both"}, "landscape.png", "S:red S:red S:red", 3},
      {{"-n", "2"}, "landscape-2.pdf", "S:red S:red S:green S:green", 4},
      // What a print dialog sends for two-sided printing, without ZeltoSide.
      {{"-o", "sides=two-sided-long-edge"}, "landscape-2.pdf", "F:red B:green", 1, 2},
      {{"-n", "2", "-o", "sides=two-sided-long-edge"},
       "landscape-2.pdf",
       "F:red B:green F:red B:green",
       2,
       4},
      // Collated copies of an odd two-sided job: the queue collates, so pdftopdf leaves the
      // copies in the headers instead of sending the pages again (pairing page 3 with page 1).
      {{"-n", "2", "-o", "collate=true", "-o", "ZeltoSide=Both"},
       "landscape-3.pdf",
       "F:red B:green F:red B:green S:blue S:blue",
       4},
      {{"-n", "2", "-o", "collate=true", "-o", "sides=two-sided-long-edge"},
       "landscape-3.pdf",
       "F:red B:green F:red B:green S:blue S:blue",
       4,
       8},
  };
  std::vector<Job> jobs;
  for (const Case& c : cases) {
    Job job;
    job.args = c.options;
    job.args.push_back(Doc(c.doc));
    jobs.push_back(job);
  }
  Run(&jobs);

  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    SCOPED_TRACE(job.Name() + job.Raster());
    EXPECT_EQ(job.state.state, IPP_JSTATE_COMPLETED) << job.state.reasons;
    EXPECT_TRUE(job.prn_valid);
    EXPECT_EQ(job.Order(), cases[i].order);
    const int impressions = cases[i].impressions > 0 ? cases[i].impressions : cases[i].cards;
    EXPECT_EQ(PageLogTotal(job.id), impressions);
    std::map<std::string, std::string> attributes = JobAttributes(job.id, "root");
    EXPECT_EQ(attributes["job-impressions-completed"], std::to_string(impressions));
    EXPECT_EQ(attributes["job-media-sheets-completed"], std::to_string(cases[i].cards));
  }
  // The queue says it prints both sides.
  std::string sides = server_.PrinterAttributes(Queue(0))["sides-supported"];
  EXPECT_NE(sides.find("two-sided-long-edge"), std::string::npos) << sides;
}

// --- Option values the queue does not offer --------------------------------------------------

// A value the queue's PPD does not offer is dropped with a warning that names the option and
// the value, and the queue's default stands.
TEST_F(RealDocuments, OptionValuesTheQueueDoesNotOfferLeaveItsDefault) {
  AddQueue("ko", {"-o", "ZeltoRibbon=KO"});
  std::vector<Job> jobs(5);
  jobs[0].args = {"-o", "ZeltoRibbon=ko", Doc("landscape.pdf")};
  jobs[0].queue = "ko";
  jobs[1].args = {"-o", "ZeltoResinExtraction=BlackDots", Doc("landscape.pdf")};
  jobs[2].args = {"-o", "ZeltoResinExtraction=BlackDots", "-o", "ZeltoResinLevel=abc",
                  Doc("landscape.pdf")};
  jobs[3].args = {"-o", "ZeltoResinExtraction=BlackDots", "-o", "ZeltoResinLevel=0",
                  Doc("landscape.pdf")};
  jobs[4].args = {"-o", "ZeltoRibbon=YMCK0", Doc("landscape.pdf")};
  Run(&jobs);
  for (const Job& job : jobs) {
    EXPECT_EQ(job.state.state, IPP_JSTATE_COMPLETED) << job.Name();
    ASSERT_TRUE(job.prn_valid) << job.Name();
    ASSERT_EQ(job.sides.size(), 1u) << job.Name();
  }

  // The KO queue prints a KO card, the YMCKO queue a YMCKO card.
  EXPECT_EQ(jobs[0].sides[0].panel_mask, 0x18);
  EXPECT_EQ(jobs[4].sides[0].panel_mask, 0x1F);
  // The queue's resin level stands: resin black where the design is black, not a black card.
  const PrnPlane* resin = FindPlane(jobs[1].sides[0], kPanelK);
  ASSERT_NE(resin, nullptr);
  EXPECT_GT(resin->inked_pixels, 0u);
  EXPECT_LT(resin->inked_pixels, uint64_t{kCardColumns} * kCardRows / 3);
  for (size_t i : {2, 3}) {
    const PrnPlane* plane = FindPlane(jobs[i].sides[0], kPanelK);
    ASSERT_NE(plane, nullptr) << jobs[i].Name();
    EXPECT_EQ(plane->inked_pixels, resin->inked_pixels) << jobs[i].Name();
  }

  const std::pair<size_t, std::vector<std::string>> warnings[] = {{0, {"ZeltoRibbon", "ko"}},
                                                                  {2, {"ZeltoResinLevel", "abc"}},
                                                                  {3, {"ZeltoResinLevel", "0"}},
                                                                  {4, {"ZeltoRibbon", "YMCK0"}}};
  for (const auto& [i, words] : warnings) {
    bool found = false;
    std::istringstream log(jobs[i].log);
    for (std::string line; std::getline(log, line) && !found;) {
      if (line.find("WARNING") == std::string::npos && line.rfind("W ", 0) != 0) continue;
      found = true;
      for (const std::string& word : words) found = found && line.find(word) != std::string::npos;
    }
    EXPECT_TRUE(found) << jobs[i].Name() << ": no warning naming " << words[0] << " and "
                       << words[1] << " in\n"
                       << jobs[i].log;
  }
}

// --- Magnetic tracks -------------------------------------------------------------------------

// A track text is encoded exactly as decoded from its percent escapes, or the job is refused
// before anything reaches the printer, with an error that names the track but not its text.
TEST_F(RealDocuments, TrackTextsAreEncodedExactlyOrTheJobIsRefused) {
  const std::string number = "4111111111111111";
  std::vector<Job> jobs(5);
  jobs[0].args = {"-o", "Track1=%25B" + number + "^DOE/JOHN^2612?", "-o",
                  "Track2=;" + number + "=2612?", Doc("landscape.pdf")};
  jobs[1].args = {"-o", "Track1=%B" + number + "^DOE/JOHN^2612?", Doc("landscape.pdf")};
  jobs[2].args = {"-o", "Track1=" + std::string(5000, '7'), Doc("landscape.pdf")};
  jobs[3].args = {"-o", "Track1=%ZZbad%", "-o", "ZeltoEncodingOnly=Yes", Doc("landscape.pdf")};
  // Track 2 holds digits and a few signs only.
  jobs[4].args = {"-o", "Track2=;" + number + "=DOE?", Doc("landscape.pdf")};
  Run(&jobs);

  // Encoded exactly, and the card printed.
  ASSERT_EQ(jobs[0].state.state, IPP_JSTATE_COMPLETED) << jobs[0].state.reasons;
  ASSERT_TRUE(jobs[0].prn_valid);
  ASSERT_EQ(jobs[0].sides.size(), 1u);
  const PrnJob& card = jobs[0].sides[0];
  ASSERT_EQ(card.tracks.size(), 2u);
  EXPECT_EQ(card.tracks[0].track, 1);
  EXPECT_EQ(card.tracks[0].text, "%B" + number + "^DOE/JOHN^2612?");
  EXPECT_EQ(card.tracks[1].track, 2);
  EXPECT_EQ(card.tracks[1].text, ";" + number + "=2612?");
  EXPECT_EQ(card.panel_mask, 0x1F);

  for (size_t i = 1; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    SCOPED_TRACE(job.Name().substr(0, 80));
    EXPECT_NE(job.state.state, IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(job.sides.empty()) << job.Order();
    // The filter's own lines about the job; cupsd's debug lines repeat the options.
    std::string errors;
    std::istringstream log(job.log);
    for (std::string line; std::getline(log, line);) {
      if (line.rfind("E ", 0) == 0) errors += line + "\n";
    }
    EXPECT_NE(errors.find(i == 4 ? "2" : "1"), std::string::npos) << job.log;
    EXPECT_EQ(errors.find(number), std::string::npos) << errors;
    EXPECT_EQ(errors.find("DOE"), std::string::npos) << errors;
    if (i == 1) {
      EXPECT_NE(errors.find("%25"), std::string::npos) << errors;
    }
  }
}

// The README's way to print a text note: 18 lines of 53 characters on one landscape card.
TEST_F(RealDocuments, TextNoteWithTheReadmesOptionsFitsOneCard) {
  std::string note;
  for (int line = 10; line <= 27; ++line)
    note += "Line " + std::to_string(line) + ": " + std::string(44, 'x') + "\n";
  const std::string path = docs_ + "/note-18.txt";
  zt::WriteFile(path, note);
  const Job job = RunOne({"-o", "landscape", "-o", "cpi=17", "-o", "lpi=10", "-o", "page-left=9",
                          "-o", "page-right=9", "-o", "page-top=9", "-o", "page-bottom=9", path});
  ASSERT_TRUE(job.prn_valid) << job.log;
  EXPECT_EQ(job.sides.size(), 1u) << job.Order();
}

// A refused job stops (cupsd stops a job whose filter fails, whatever the queue's error
// policy), and the queue shows the reason, not the filter's last progress line.
TEST_F(RealDocuments, RefusedJobLeavesItsReasonAsThePrintersMessage) {
  std::vector<Job> jobs(1);
  jobs[0].args = {"-o", "Track1=%ZZbad%", Doc("portrait.pdf")};
  jobs[0].queue = Queue(1);
  Run(&jobs);
  EXPECT_EQ(jobs[0].state.state, IPP_JSTATE_STOPPED) << jobs[0].state.reasons;
  const e2e::ToolResult lpstat = server_.Tool("lpstat", {"-p", Queue(1)});
  EXPECT_NE(lpstat.out.find("rastertozelto: Track1 refused at character"), std::string::npos)
      << lpstat.out;
  EXPECT_EQ(lpstat.out.find("Finished"), std::string::npos) << lpstat.out;
}

// --- The queue's attributes ------------------------------------------------------------------

// 'HasReason()' - Whether a printer-state-reasons value holds the reason.
bool HasReason(const std::string& reasons, const std::string& reason) {
  return ("," + reasons + ",").find("," + reason + ",") != std::string::npos;
}

// The supply levels stay percentages, and a report of a rewritable card leaves no marker of
// the ribbon reported before it.
TEST_F(RealDocuments, ReportedLevelsArePercentagesOfTheRibbonNowLoaded) {
  struct Step {
    e2e::PrinterReply reply;
    const char* names;
    const char* levels;
  };
  const Step steps[] = {
      {{0x20, 10, 5000, 0x04, 0x00, 0, false},
       "Yellow,Magenta,Cyan,K(Black),Overlay",
       "100,100,100,100,100"},
      // No ribbon, so no level: one marker that says so, none of the ribbon before.
      {{0x29, 100, 0, 0x04, 0x00, 0, false}, "Rewritable card (no ribbon)", "-1"},
      {{0x23, 100, 250, 0x04, 0x00, 0, false}, "K(Black),Overlay", "25,25"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.names);
    server_.SetReply(Queue(0), step.reply);
    RunOne({"-o", "document-format=application/vnd.cups-command", CommandFile("ReportLevels\n")},
           Queue(0));
    std::map<std::string, std::string> attributes = server_.PrinterAttributes(Queue(0));
    EXPECT_EQ(attributes["marker-names"], step.names);
    EXPECT_EQ(attributes["marker-levels"], step.levels);
    EXPECT_EQ(attributes["print-color-mode-default"], "color");
  }
}

// A printer that does not answer is reported offline (offline-report, which cupsd leaves to
// the filters of a USB queue), until a report gets an answer again.
TEST_F(RealDocuments, SilentPrinterIsReportedOfflineUntilItAnswers) {
  e2e::QueueSettings usb;
  usb.usb_uri = true;
  AddQueue("usbcard", {}, usb);
  e2e::PrinterReply silent;
  silent.silent = true;
  server_.SetReply("usbcard", silent);
  std::vector<Job> jobs(1);
  jobs[0].args = {"-o", "document-format=application/vnd.cups-command",
                  CommandFile("ReportLevels\n")};
  jobs[0].queue = "usbcard";
  Run(&jobs);
  std::string log =
      zt::ReadFile(server_.EmulatorDir("usbcard") + "/job-" + std::to_string(jobs[0].id) + ".log");
  EXPECT_NE(log.find("status-request ignored"), std::string::npos) << log;
  EXPECT_TRUE(
      HasReason(server_.PrinterAttributes("usbcard")["printer-state-reasons"], "offline-report"));

  server_.SetReply("usbcard", {});
  RunOne({"-o", "document-format=application/vnd.cups-command", CommandFile("ReportLevels\n")},
         "usbcard");
  std::map<std::string, std::string> attributes = server_.PrinterAttributes("usbcard");
  EXPECT_FALSE(HasReason(attributes["printer-state-reasons"], "offline-report"))
      << attributes["printer-state-reasons"];
  EXPECT_EQ(attributes["marker-levels"], "100,100,100,100,100");
}

// The queue stays a colour queue when cupsd reads its PPD again: after a report rewrites the
// PPD's defaults, after lpadmin changes one, and after cupsd restarts. Jobs then ask for colour.
TEST_F(RealDocuments, ColourQueueStaysColourThroughPpdRewritesAndRestarts) {
  auto colour_mode = [this]() {
    return server_.PrinterAttributes(Queue(0))["print-color-mode-default"];
  };
  EXPECT_EQ(colour_mode(), "color");

  server_.SetReply(Queue(0), {0x03, 100, 800, 0x04, 0x00, 0, false});  // KO, Premium
  RunOne({"-o", "document-format=application/vnd.cups-command", CommandFile("ReportLevels\n")},
         Queue(0));
  e2e::ToolResult options = server_.Tool("lpoptions", {"-p", Queue(0), "-l"});
  EXPECT_NE(options.out.find("*KO "), std::string::npos) << options.out;
  EXPECT_EQ(colour_mode(), "color") << "after the report rewrote the PPD";

  EXPECT_EQ(server_.Tool("lpadmin", {"-p", Queue(0), "-o", "ZeltoRibbon=YMCKO"}).exit_status, 0);
  EXPECT_EQ(colour_mode(), "color") << "after lpadmin changed a PPD default";

  std::string error;
  ASSERT_TRUE(server_.Restart(&error)) << error;
  EXPECT_EQ(colour_mode(), "color") << "after cupsd restarted";

  Job job = RunOne({Doc("landscape.pdf")}, Queue(0));
  std::string job_options =
      zt::ReadFile(server_.EmulatorDir(Queue(0)) + "/options-" + std::to_string(job.id) + ".txt");
  EXPECT_NE(job_options.find("print-color-mode=color"), std::string::npos) << job_options;
  ASSERT_EQ(job.sides.size(), 1u);
  EXPECT_EQ(job.sides[0].panel_mask, 0x1F);
}

// --- Track texts on the server ---------------------------------------------------------------

// The settings the README gives: the track options are private values of the job.
const char kPrivatePolicy[] =
    "  JobPrivateAccess default\n  JobPrivateValues default Track1 Track2 Track3 JIS\n";

class PrivateTracks : public RealDocuments {
 protected:
  // 'SetUp()' - Each test starts its server with the settings it tries.
  void SetUp() override {
    std::string why = e2e::CupsServer::Unavailable();
    if (!why.empty()) GTEST_SKIP() << "no CUPS scheduler to test with: " << why;
  }

  // 'HeldTrackJob()' - Alice's card job with a track, held until released.
  int HeldTrackJob() {
    std::string error;
    int job = server_.Submit(Queue(0),
                             {"-H", "hold", "-t", "badge of alice", "-o", "Track1=" + kSecret, "-o",
                              "ZeltoEncodingOnly=Yes", Doc("landscape.pdf")},
                             &error, "alice");
    EXPECT_GT(job, 0) << error;
    return job;
  }
  // 'Release()' - Let Alice's held job print.
  void Release(int job) {
    EXPECT_EQ(
        server_.Tool("lp", {"-i", std::to_string(job), "-H", "resume"}, 30, "alice").exit_status,
        0);
  }
  // 'SpoolFilesWithSecret()' - Every file of the spool that holds the track text.
  std::string SpoolFilesWithSecret() {
    std::string found;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(server_.root() + "/spool", ec)) {
      if (entry.is_regular_file() &&
          zt::ReadFile(entry.path()).find(kSecret) != std::string::npos) {
        found += entry.path().string() + " ";
      }
    }
    return found;
  }

  const std::string kSecret = "B4111111111111111";
};

// Another user asks for the job's attributes, as anyone may without authentication: the track
// text and the job's name are not among them, while the job waits and after it completed. Its
// owner still sees them.
TEST_F(PrivateTracks, AnotherUserCannotReadTheTrackTexts) {
  e2e::ServerSettings settings;
  settings.policy = kPrivatePolicy;
  StartServer(settings);
  int job = HeldTrackJob();
  for (const char* when : {"held", "completed"}) {
    SCOPED_TRACE(when);
    if (std::string(when) == "completed") {
      Release(job);
      EXPECT_EQ(server_.WaitJob(job).state, IPP_JSTATE_COMPLETED);
    }
    std::map<std::string, std::string> bob = JobAttributes(job, "bob");
    EXPECT_EQ(bob["status-code"], "successful-ok (successful-ok)");
    EXPECT_EQ(bob.count("Track1"), 0u) << bob["Track1"];
    EXPECT_EQ(bob.count("job-name"), 0u) << bob["job-name"];
    std::map<std::string, std::string> alice = JobAttributes(job, "alice");
    EXPECT_EQ(alice["Track1"], kSecret);
    EXPECT_EQ(alice["job-name"], "badge of alice");
  }
}

// Without a job history the control file, the only place on the disk that holds the track
// text, goes when the job ends.
TEST_F(PrivateTracks, WithoutJobHistoryNoTrackTextStaysOnTheDisk) {
  e2e::ServerSettings settings;
  settings.policy = kPrivatePolicy;
  settings.directives = "PreserveJobHistory No\nPreserveJobFiles No\nDirtyCleanInterval 0\n";
  StartServer(settings);
  int job = HeldTrackJob();
  // cupsd keeps the job's options in its control file while the job waits.
  for (int i = 0; i < 50 && SpoolFilesWithSecret().empty(); ++i) usleep(100000);
  EXPECT_FALSE(SpoolFilesWithSecret().empty());
  Release(job);
  for (int i = 0; i < 100 && !SpoolFilesWithSecret().empty(); ++i) usleep(100000);
  EXPECT_EQ(SpoolFilesWithSecret(), "");
  EXPECT_EQ(JobAttributes(job, "alice")["status-code"].rfind("client-error-not-found", 0), 0u);
  std::vector<PrnJob> sides;
  PrnError error;
  ASSERT_TRUE(ReadPrnFile(server_.EmulatorDir(Queue(0)) + "/job-" + std::to_string(job) + ".prn",
                          &sides, &error));
  ASSERT_EQ(sides.size(), 1u);
  ASSERT_EQ(sides[0].tracks.size(), 1u);
  EXPECT_EQ(sides[0].tracks[0].text, kSecret);
}

// With the README's policy for reading job attributes, cupsd asks who is asking: a local user
// is known by the local socket's peer credentials and cannot pass for the job's owner by giving
// the owner's name, and a request over the network that does not authenticate is refused.
TEST_F(PrivateTracks, WithAuthenticationAnotherUserCannotPassForTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the clients as other local users";
  for (const char* user : {"daemon", "nobody"}) {
    if (!getpwnam(user)) GTEST_SKIP() << "no local user " << user;
  }
  e2e::ServerSettings settings;
  settings.directives = "DefaultAuthType Basic\n";
  settings.policy = std::string(kPrivatePolicy) +
                    "  <Limit Get-Job-Attributes>\n    AuthType Default\n"
                    "    Require user @OWNER @SYSTEM\n    Order deny,allow\n  </Limit>\n"
                    "  <Limit Get-Jobs>\n    AuthType Default\n    Require valid-user\n"
                    "    Order deny,allow\n  </Limit>\n";
  settings.local_socket = true;
  StartServer(settings);
  std::string socket = server_.LocalSocket();
  std::string error;
  int job = server_.Submit(
      Queue(0), {"-H", "hold", "-o", "Track1=" + kSecret, Doc("landscape.pdf")}, &error, "daemon");
  ASSERT_GT(job, 0) << error;
  std::string test = server_.root() + "/get-job.test";
  zt::WriteFile(test, kGetJobTest);
  chmod(test.c_str(), 0644);
  std::string host = socket;
  for (size_t at = 0; (at = host.find('/', at)) != std::string::npos; at += 3) {
    host.replace(at, 1, "%2F");
  }
  // Both users give the owner's name.
  auto as_user = [&](const std::string& user) {
    zt::Launch run;
    run.program = "/usr/sbin/runuser";
    run.args = {"-u",
                user,
                "--",
                "ipptool",
                "-tv",
                "-d",
                "job=" + std::to_string(job),
                "-d",
                "requester=daemon",
                "ipp://" + host + "/printers/card0",
                test};
    run.env["HOME"] = "/tmp";
    return ParseAttributes(zt::Run(run).out);
  };
  std::map<std::string, std::string> owner = as_user("daemon");
  EXPECT_EQ(owner["status-code"], "successful-ok (successful-ok)");
  EXPECT_EQ(owner["Track1"], kSecret);
  std::map<std::string, std::string> other = as_user("nobody");
  EXPECT_EQ(other["status-code"], "client-error-forbidden (Forbidden)");
  EXPECT_EQ(other.count("Track1"), 0u);
  // Over the network without a password.
  std::map<std::string, std::string> remote = JobAttributes(job, "daemon");
  EXPECT_EQ(remote["status-code"], "client-error-not-authenticated (Unauthorized)");
  EXPECT_EQ(remote.count("Track1"), 0u);
  server_.Tool("cancel", {std::to_string(job)}, 30, "daemon");
}

}  // namespace
