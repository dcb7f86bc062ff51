// same_card_test.cpp - The same documents through the three ways a card reaches the printer:
// the driver's PPD queue of a private cupsd, straight to the printer application, and an
// "everywhere" queue of a private cupsd pointing at the application. Each way must make the
// same cards: the same size, the same order of fronts and backs, the corner marks and the
// design's extent within two pixels, and a device stream that zeltoprn checks as valid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "card_designs.h"
#include "cupsd_harness.h"
#include "test_support.h"

namespace {

using zp::kCompleted;

constexpr int kTolerance = 2;  // pixels

// A document of the suite and how it is printed.
struct Case {
  cd::Document document;
  std::vector<std::string> lp_options;      // for both CUPS queues, -o NAME=VALUE each
  std::vector<std::string> ipp_attributes;  // the same, straight to the application
  // Sent straight to the application too. A client that rasterises a portrait page itself lays
  // it out by orientation-requested, as the application cannot know what it has done: only
  // pages the test client sends as they are, with the orientation they asked for, go straight.
  bool straight = true;
};

const cd::Document kPortraitPdf = {"portrait.pdf", cd::Frame::kPortrait, 155.52, 243.84};
const cd::Document kLandscapePdf = {"landscape.pdf", cd::Frame::kLandscape, 243.84, 155.52};

// 'Oriented()' - A PDF with orientation-requested set.
Case Oriented(const cd::Document& document, int orientation, bool straight) {
  const std::string value = std::to_string(orientation);
  return {document,
          {"orientation-requested=" + value},
          {"enum orientation-requested " + value},
          straight};
}

// The documents: a card-sized portrait picture, card PDFs either way up with every
// orientation-requested, and a two-sided PDF with copies.
const Case kCases[] = {
    {{"portrait.png", cd::Frame::kPortrait, 155.52, 243.84}, {}, {}},
    {kPortraitPdf, {}, {}},
    {kLandscapePdf, {}, {}},
    Oriented(kLandscapePdf, 3, true),
    Oriented(kLandscapePdf, 4, true),
    Oriented(kLandscapePdf, 5, true),
    Oriented(kLandscapePdf, 6, true),
    Oriented(kPortraitPdf, 3, true),
    Oriented(kPortraitPdf, 4, false),
    Oriented(kPortraitPdf, 5, false),
    Oriented(kPortraitPdf, 6, false),
    {{"two-sided.pdf", cd::Frame::kPortrait, 155.52, 243.84, 2},
     {"sides=two-sided-long-edge", "copies=2"},
     {"keyword sides two-sided-long-edge", "integer copies 2"}},
};

// Pictures the application places itself as imagetoraster places them through the queue: a
// card-sized landscape picture at 300 dpi, a photo larger than the card and a logo smaller.
const Case kPictureCases[] = {
    {{"landscape.png", cd::Frame::kLandscape, 243.84, 155.52}, {}, {}},
    // 1600 x 1200 pixels at 72 dpi, as a camera's picture comes.
    {{"photo.jpg", cd::Frame::kLandscape, 1600, 1200, 1, 72}, {}, {}},
    // 200 x 120 pixels at 300 dpi: much smaller than the card.
    {{"logo.png", cd::Frame::kLandscape, 48, 28.8}, {}, {}},
};

// 'PrintTo()' - A case by its document's name in gtest's messages.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.document.name;
}

// 'Format()' - The document format of a file straight to the application.
std::string Format(const std::string& name) {
  const std::string ext = name.substr(name.rfind('.') + 1);
  if (ext == "png") return "image/png";
  if (ext == "jpg") return "image/jpeg";
  return "image/pwg-raster";
}

// 'LpArgs()' - lp's arguments for a case.
std::vector<std::string> LpArgs(const Case& c, const std::string& path) {
  std::vector<std::string> args;
  for (const std::string& option : c.lp_options) {
    args.push_back("-o");
    args.push_back(option);
  }
  args.push_back(path);
  return args;
}

// What one way of printing made of a document.
struct Result {
  bool done = false;
  std::string problem;  // why there are no cards
  std::string check;    // what zeltoprn check says of the device stream; "" when it is valid
  std::vector<cd::SideGeometry> sides;
};

// 'Failed()' - A way that made no cards, and why.
Result Failed(const std::string& problem) {
  Result result;
  result.problem = problem;
  return result;
}

class SameCard : public testing::Test {
 protected:
  // 'SetUpTestSuite()' - One cupsd and one application for the whole suite: the PPD queue,
  // a printer of the application for clients that send to it, and two everywhere queues, each
  // to a printer of its own.
  static void SetUpTestSuite() {
    if (!e2e::CupsServer::Unavailable().empty()) return;
    app_ = new zp::PrinterApp;
    cups_ = new e2e::CupsServer;
    std::string error;
    if (!app_->Start(&error) || !app_->AddPrinter("direct", &error) || !cups_->Start(&error) ||
        !cups_->AddQueue("card", {}, &error)) {
      setup_error_ = new std::string(error);
      return;
    }
    // The test server's backends are the emulator alone; the queue needs CUPS's own ipp backend.
    symlink("/usr/lib/cups/backend/ipp", (cups_->root() + "/sb/backend/ipp").c_str());
    // The PPD cupsd makes from the printer's attributes has no LandscapeOrientation, and its
    // pdftopdf then turns a landscape page the other way than the driver's queue: the queue is
    // given the line, as the README says; a second queue is left as cupsd makes it.
    error = AddEverywhereQueue("everywhere", "relayed", true);
    if (error.empty()) error = AddEverywhereQueue("plain", "plain", false);
    if (!error.empty()) {
      setup_error_ = new std::string(error);
      return;
    }
    docs_ = new std::string(zt::TempDir());
  }

  // 'AddEverywhereQueue()' - An everywhere queue to a printer of its own in the application,
  // with the driver queue's LandscapeOrientation line added when plus90; "" or what failed.
  static std::string AddEverywhereQueue(const std::string& queue, const std::string& printer,
                                        bool plus90) {
    std::string error;
    if (!app_->AddPrinter(printer, &error)) return error;
    const e2e::ToolResult added = cups_->Tool(
        "lpadmin", {"-p", queue, "-E", "-v", app_->PrinterUri(printer), "-m", "everywhere"}, 60);
    if (added.exit_status != 0) return "lpadmin -m everywhere: " + added.out + added.err;
    // cupsd makes the queue's PPD after lpadmin returns; a job sent before goes unconverted.
    bool ready = false;
    for (int tries = 0; tries < 600 && !ready; ++tries) {
      const e2e::ToolResult options = cups_->Tool("lpoptions", {"-p", queue, "-l"}, 10);
      ready = options.exit_status == 0 && options.out.find("PageSize") != std::string::npos;
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ready) return "the everywhere queue " + queue + " never got its PPD";
    if (!plus90) return "";
    const std::string ppd = cups_->root() + "/conf/ppd/" + queue + ".ppd";
    const std::string turned = cups_->root() + "/" + queue + "-plus90.ppd";
    zt::WriteFile(turned, zt::ReadFile(ppd) + "*LandscapeOrientation: Plus90\n");
    const e2e::ToolResult changed = cups_->Tool("lpadmin", {"-p", queue, "-P", turned}, 60);
    return changed.exit_status == 0 ? "" : "lpadmin -P: " + changed.out + changed.err;
  }

  // 'TearDownTestSuite()' - Stop both servers.
  static void TearDownTestSuite() {
    delete cups_;
    delete app_;
    delete setup_error_;
    delete docs_;
    cups_ = nullptr;
    app_ = nullptr;
    setup_error_ = nullptr;
    docs_ = nullptr;
  }

  // 'SetUp()' - Skip without cupsd; fail when the servers did not come up.
  void SetUp() override {
    const std::string why = e2e::CupsServer::Unavailable();
    if (!why.empty()) GTEST_SKIP() << "no CUPS scheduler to test with: " << why;
    ASSERT_EQ(setup_error_, nullptr) << *setup_error_;
  }

  // 'Document()' - The case's document, made on first use.
  static std::string Document(const Case& c) {
    std::string error;
    const std::string path = cd::MakeDocument(*docs_, c.document, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }

  // 'Check()' - Run zeltoprn check on a device stream; "" when it is valid.
  static std::string Check(const std::string& path) {
    zt::Launch check;
    check.program = ZELTO_ZELTOPRN;
    check.args = {"check", path};
    const zt::RunResult run = zt::Run(check);
    return run.exit_status == 0 ? "" : "zeltoprn check " + path + ": " + run.out + run.err;
  }

  // 'ThroughPpdQueue()' - lp to the driver's queue; the cards its printer received.
  static Result ThroughPpdQueue(const Case& c) {
    Result result;
    std::string error;
    const int job = cups_->Submit("card", LpArgs(c, Document(c)), &error);
    if (job <= 0) return Failed(error);
    const e2e::JobState state = cups_->WaitJob(job, 120);
    if (state.state != kCompleted)
      return Failed("job " + std::to_string(job) + " ended " + std::to_string(state.state) + " " +
                    state.reasons + "\n" + cups_->JobLog(job));
    const std::string base = cups_->EmulatorDir("card") + "/job-" + std::to_string(job);
    result.check = Check(base + ".bin");
    result.done = cd::MeasureStream(zt::ReadFile(base + ".prn"), &result.sides, &result.problem);
    return result;
  }

  // 'FromApplication()' - The cards a printer of the application took for its job, read from
  // the part of its device stream that the job added, status requests and all.
  static Result FromApplication(const std::string& printer, int job, size_t stream_before) {
    const zp::JobState state = app_->WaitJob(printer, job, 120);
    if (state.state != kCompleted)
      return Failed("the application's job ended " + std::to_string(state.state) + ": " +
                    state.message);
    Result result;
    const std::string dir = app_->EmulatorDir(printer);
    const std::string stream = zt::ReadFile(dir + "/received.bin");
    const std::string part = dir + "/job-" + std::to_string(job) + ".bin";
    const std::string added = stream.substr(std::min(stream_before, stream.size()));
    zt::WriteFile(part, added);
    result.check = Check(part);
    result.done = cd::MeasureStream(added, &result.sides, &result.problem);
    return result;
  }

  // 'NewestJob()' - The id of the printer's newest job (0 when it has none): the one the
  // everywhere queue's backend left once its job is done, whatever it tried before.
  static int NewestJob(const std::string& printer) {
    const std::string test = *docs_ + "/get-jobs.test";
    zt::WriteFile(test, R"({
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-id
  STATUS successful-ok
}
)");
    const zt::RunResult run = app_->Ipptool({"-tv", app_->PrinterUri(printer), test});
    int newest = 0;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("job-id (integer) = ");
      if (at != std::string::npos) newest = std::max(newest, atoi(line.c_str() + at + 19));
    }
    return newest;
  }

  // 'StreamSize()' - How much the printer's device stream holds now.
  static size_t StreamSize(const std::string& printer) {
    return zt::ReadFile(app_->EmulatorDir(printer) + "/received.bin").size();
  }

  // 'StraightToApplication()' - Print-Job to the application: pictures as they are, a PDF as
  // a client that rasterises it itself sends it.
  static Result StraightToApplication(const Case& c) {
    std::string file = Document(c);
    const std::string format = Format(c.document.name);
    std::string error;
    if (format == "image/pwg-raster") {
      const std::string pwg = file + ".pwg";
      if (!cd::RenderPwgRaster(file, pwg, &error)) return Failed(error);
      file = pwg;
    }
    const size_t stream = StreamSize("direct");
    const int job = app_->PrintJob("direct", file, format, c.ipp_attributes, &error);
    if (job <= 0) return Failed(error);
    return FromApplication("direct", job, stream);
  }

  // 'ThroughEverywhereQueue()' - lp to the everywhere queue, which hands the job on to the
  // application.
  static Result ThroughEverywhereQueue(const Case& c, const std::string& queue = "everywhere",
                                       const std::string& printer = "relayed") {
    std::string error;
    const size_t stream = StreamSize(printer);
    const int job = cups_->Submit(queue, LpArgs(c, Document(c)), &error);
    if (job <= 0) return Failed(error);
    const e2e::JobState state = cups_->WaitJob(job, 120);
    if (state.state != kCompleted)
      return Failed("cupsd's job ended " + std::to_string(state.state) + " " + state.reasons +
                    "\n" + cups_->JobLog(job));
    return FromApplication(printer, NewestJob(printer), stream);
  }

  // 'Expect()' - The cards of one way against those of the PPD queue.
  static void Expect(const char* way, const Result& expected, const Result& actual) {
    ASSERT_TRUE(actual.done) << way << ": " << actual.problem;
    EXPECT_EQ(actual.check, "") << way;
    for (const cd::SideGeometry& side : actual.sides)
      std::cout << "  " << way << ": " << cd::ToString(side) << "\n";
    EXPECT_EQ(cd::CompareSides(expected.sides, actual.sides, kTolerance), "") << way;
  }

  static zp::PrinterApp* app_;
  static e2e::CupsServer* cups_;
  static std::string* setup_error_;
  static std::string* docs_;
};

zp::PrinterApp* SameCard::app_ = nullptr;
e2e::CupsServer* SameCard::cups_ = nullptr;
std::string* SameCard::setup_error_ = nullptr;
std::string* SameCard::docs_ = nullptr;

class SameCardTest : public SameCard, public testing::WithParamInterface<Case> {};

// As cupsd makes it, an everywhere queue turns a landscape PDF clockwise: the design's top
// along the card's right edge, its marker at the card's top right, upside down against the
// chip and stripe of the driver's queue. This is why the README gives the queue its line.
TEST_F(SameCard, EverywhereQueueWithoutTheLineTurnsALandscapePdfTheOtherWay) {
  const Case c = {kLandscapePdf, {}, {}};
  ASSERT_FALSE(Document(c).empty());
  const Result plain = ThroughEverywhereQueue(c, "plain", "plain");
  ASSERT_TRUE(plain.done) << plain.problem;
  ASSERT_EQ(plain.sides.size(), 1u);
  const cd::SideGeometry& side = plain.sides[0];
  std::cout << "  plain everywhere queue: " << cd::ToString(side) << "\n";
  const cd::Box marker = cd::Marker(cd::Frame::kLandscape);
  const cd::Box clockwise = {cd::kCardColumns - marker.bottom, marker.left,
                             cd::kCardColumns - marker.top, marker.right};
  EXPECT_TRUE(cd::Close(side.marker_box, clockwise, 3)) << cd::ToString(side);
}

// A client that turns a landscape page itself turns it as the application asks; that must be
// the turn of the driver's queue and of the application's own turn of a landscape page.
TEST_F(SameCard, ApplicationAsksForTheQueuesLandscapeTurn) {
  // 4: landscape, the page's top along the card's left edge.
  EXPECT_EQ(app_->PrinterAttributes("direct")["landscape-orientation-requested-preferred"], "4");
}

// The PPD queue's cards are the reference: a card-filling design lies on the card as the
// queue's PPD turns it, and the other two ways must give the same cards. The three ways run
// side by side.
TEST_P(SameCardTest, EveryWayMakesTheCardOfThePpdQueue) {
  const Case& c = GetParam();
  ASSERT_FALSE(Document(c).empty());
  auto ppd_run = std::async(std::launch::async, [&c] { return ThroughPpdQueue(c); });
  auto direct_run = std::async(std::launch::async,
                               [&c] { return c.straight ? StraightToApplication(c) : Result{}; });
  auto everywhere_run = std::async(std::launch::async, [&c] { return ThroughEverywhereQueue(c); });
  const Result ppd = ppd_run.get();
  const Result direct = direct_run.get();
  const Result everywhere = everywhere_run.get();

  ASSERT_TRUE(ppd.done) << "the PPD queue: " << ppd.problem;
  EXPECT_EQ(ppd.check, "");
  ASSERT_FALSE(ppd.sides.empty());
  for (const cd::SideGeometry& side : ppd.sides) {
    std::cout << "  PPD queue: " << cd::ToString(side) << "\n";
    EXPECT_EQ(side.columns, cd::kCardColumns);
    EXPECT_EQ(side.rows, cd::kCardRows);
  }
  const cd::Document& d = c.document;
  // Without an orientation asked for, a card-filling design lies as the PPD says.
  bool oriented = false;
  for (const std::string& option : c.lp_options)
    oriented = oriented || option.rfind("orientation-requested", 0) == 0;
  const bool fills_card =
      !oriented && d.dpi == 300 && (d.width_pt == 155.52 || d.width_pt == 243.84);
  if (fills_card) {
    EXPECT_TRUE(cd::Close(ppd.sides[0].marker_box, cd::OnCard(d.frame, cd::Marker(d.frame)), 3))
        << cd::ToString(ppd.sides[0]);
    EXPECT_TRUE(cd::Close(ppd.sides[0].mirror_box, cd::OnCard(d.frame, cd::MirrorMark(d.frame)), 3))
        << cd::ToString(ppd.sides[0]);
  }
  if (c.straight) Expect("straight to the application", ppd, direct);
  Expect("through the everywhere queue", ppd, everywhere);
}

// 'CaseName()' - The test's name from the document's file name.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (char ch : info.param.document.name)
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  for (const std::string& o : info.param.lp_options)
    for (char ch : o) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Documents, SameCardTest, testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Pictures, SameCardTest, testing::ValuesIn(kPictureCases), CaseName);

}  // namespace
