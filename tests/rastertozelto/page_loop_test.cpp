// page_loop_test.cpp - rastertozelto run the way cupsd runs it: messages, status, PRN jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "page_loop_checks.h"
#include "prn_reader.h"
#include "ribbons.h"
#include "test_support.h"

namespace {

using zt::Jobs;
using zt::kFinished;
using zt::kFinishedAfterFailure;
using zt::kStarted;
using zt::Lines;
using zt::MessagesWithoutDumps;

// 'TestPpd()' - A test PPD with these defaults, in a fresh directory.
std::string TestPpd(const std::vector<std::pair<std::string, std::string>>& defaults = {}) {
  std::string path = zt::TempDir() + "/queue.ppd";
  zt::WritePpd(path, defaults);
  return path;
}

// 'Side()' - The page loop's line about a page's orientation, duplex and side.
std::string Side(const char* orientation, const char* duplex, const char* side) {
  return std::string("NOTICE: Orientation= ") + orientation + ", Duplex= " + duplex +
         ", side= " + side;
}

TEST(PageLoop, WrongArgumentCountEndsAtOnce) {
  // argc counts the program name: 6 or 7 are right.
  for (int argc : {1, 5, 8}) {
    zt::Launch run;
    run.program = ZELTO_RASTERTOZELTO;
    for (int i = 1; i < argc; ++i) run.args.push_back(i == 5 ? "" : "1");
    run.env["PPD"] = TestPpd();
    zt::RunResult result = zt::Run(run);
    EXPECT_EQ(result.exit_status, 1) << "argc " << argc;
    EXPECT_EQ(result.ErrLines(),
              (Lines{kStarted, "ERROR: rastertozelto: Wrong number of arguments"}))
        << "argc " << argc;
    EXPECT_TRUE(result.out.empty());
  }
}

TEST(PageLoop, MissingFileIsReportedAfterAPause) {
  std::string missing = zt::TempDir() + "/no-such.ras";
  zt::RunResult result = zt::RunRasterFilter("", TestPpd(), "", missing);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.ErrLines(), (Lines{kStarted, "ERROR: rastertozelto: Fail to open " + missing}));
  EXPECT_GE(result.seconds, 0.9);
  EXPECT_TRUE(result.out.empty());
}

TEST(PageLoop, WithoutPpdTheDumpsComeThenTheFailure) {
  std::string raster = zt::RasterBytes({zt::SolidPage(8, 8, 0, 0, 0)});
  for (std::optional<std::string> ppd :
       {std::optional<std::string>(), std::optional<std::string>(zt::TempDir() + "/none.ppd")}) {
    zt::RunResult result = zt::RunRasterFilter("ZeltoRibbon=KO", ppd, raster);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(
        result.ErrLines(),
        (Lines{kStarted, "NOTICE: DumpArgs()  6", "NOTICE: argv[0]\t= card", "NOTICE: argv[1]\t= 1",
               "NOTICE: argv[2]\t= tester", "NOTICE: argv[3]\t= card job", "NOTICE: argv[4]\t= 1",
               "NOTICE: argv[5]\t= ZeltoRibbon=KO", "NOTICE: DumpOptions()  1",
               "NOTICE: options[0].name = ZeltoRibbon\t"
               "options[0].value = KO",
               "rastertozelto: Fail to open ppd file", kFinishedAfterFailure}));
    EXPECT_TRUE(result.out.empty());
  }
}

TEST(PageLoop, StreamWithoutPagesIsAnEmptyJob) {
  std::string ppd = TestPpd();
  std::string no_pages = zt::TempDir() + "/empty.ras";
  zt::WriteRaster(no_pages, {});
  std::vector<zt::RunResult> results = {zt::RunRasterFilter("", ppd, ""),
                                        zt::RunRasterFilter("", ppd, "", no_pages),
                                        zt::RunRasterFilter("", ppd, "not a raster stream")};
  for (const zt::RunResult& result : results) {
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(MessagesWithoutDumps(result), (Lines{kStarted, kFinished}));
    // All three dumps were written, the PPD one with its 42 fields.
    size_t ppd_lines = 0;
    for (const std::string& line : result.ErrLines())
      ppd_lines += line.rfind("NOTICE: ppd->", 0) == 0;
    EXPECT_EQ(ppd_lines, 42u);
    EXPECT_TRUE(result.out.empty());
  }
}

TEST(PageLoop, StreamCutInTheFirstPageFailsToRead) {
  std::string raster = zt::RasterBytes({zt::SolidPage(16, 16, 10, 20, 30)});
  zt::RunResult result = zt::RunRasterFilter("", TestPpd(), raster.substr(0, raster.size() - 20));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(
      MessagesWithoutDumps(result),
      (Lines{kStarted, "ERROR: rastertozelto: Fail to read raster data", kFinishedAfterFailure}));
  EXPECT_TRUE(result.out.empty());
}

TEST(PageLoop, OversizePagesAreRefusedBeforeAnyRowIsRead) {
  const struct {
    uint32_t width, height;
    const char* line;
  } cases[] = {
      {1100, 1000,
       "ERROR: rastertozelto: Page 1 is too large: 1100 x 1000 pixels need 3300000 bytes, the "
       "limit is 3145728 bytes and 65535 pixels a side"},
      {70000, 1,
       "ERROR: rastertozelto: Page 1 is too large: 70000 x 1 pixels need 210000 bytes, the limit "
       "is 3145728 bytes and 65535 pixels a side"},
  };
  for (const auto& c : cases) {
    // Only the header is in the stream: the refusal must not wait for rows.
    std::string raster = zt::RasterBytes({zt::SolidPage(c.width, c.height, 0, 0, 0)});
    zt::RunResult result = zt::RunRasterFilter("", TestPpd(), raster.substr(0, 1800));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(MessagesWithoutDumps(result), (Lines{kStarted, c.line, kFinishedAfterFailure}));
    EXPECT_TRUE(result.out.empty());
  }
}

// 'Pages()' - Three cards' worth of pages with the copies of each page in its own header.
std::vector<zt::RasterPage> Pages(std::vector<uint32_t> copies, uint32_t orientation = 0) {
  std::vector<zt::RasterPage> pages;
  for (size_t i = 0; i < copies.size(); ++i) {
    zt::RasterPage page = zt::SolidPage(24, 16, static_cast<uint8_t>(40 * i), 90, 200);
    page.num_copies = copies[i];
    page.orientation = orientation;
    pages.push_back(page);
  }
  return pages;
}

TEST(PageLoop, DuplexJobsPairPagesAsFrontAndBack) {
  const std::string front = Side("PORTRAIT", "BOTH", "FRONT");
  const std::string back = Side("PORTRAIT", "BOTH", "BACK");
  const std::string single = Side("PORTRAIT", "SINGLE", "FRONT");
  const struct {
    int pages;
    Lines messages;
    std::vector<uint8_t> side_flags;  // job_flags & (front | back) of each PRN job
  } cases[] = {
      {1, {single, "NOTICE: printing 1-1 ... ...", "PAGE: 1 1"}, {0}},
      // The front waits for its back, so both side lines come before the card goes out.
      {2,
       {front, back, "NOTICE: printing 1-1 ... ...", "NOTICE: printing 2-1 ... ...", "PAGE: 1 1"},
       {kPrnFlagFrontSide, kPrnFlagBackSide}},
      {3,
       {front, back, "NOTICE: printing 1-1 ... ...", "NOTICE: printing 2-1 ... ...", "PAGE: 1 1",
        single, "NOTICE: printing 3-1 ... ...", "PAGE: 2 1"},
       {kPrnFlagFrontSide, kPrnFlagBackSide, 0}},
  };
  std::string ppd = TestPpd({{"ZeltoSide", "Both"}});
  for (const auto& c : cases) {
    std::vector<uint32_t> copies(c.pages, 1);
    zt::RunResult result = zt::RunRasterFilter("", ppd, zt::RasterBytes(Pages(copies)));
    EXPECT_EQ(result.exit_status, 0) << c.pages << " pages";
    Lines expected = {kStarted};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    expected.push_back(kFinished);
    EXPECT_EQ(MessagesWithoutDumps(result), expected) << c.pages << " pages";
    std::vector<PrnJob> jobs = Jobs(result);
    ASSERT_EQ(jobs.size(), static_cast<size_t>(c.pages));
    for (int page = 0; page < c.pages; ++page) {
      EXPECT_EQ(jobs[page].job_flags & (kPrnFlagFrontSide | kPrnFlagBackSide), c.side_flags[page])
          << "page " << page + 1 << " of " << c.pages;
    }
  }
}

// The conversion runs on the machine's threads, or on one with ZELTO_THREADS=1: a two-sided job
// of busy pictures through the neighbourhood dithering gives the same bytes either way.
TEST(PageLoop, OneConversionThreadOrSeveralGiveTheSameJobs) {
  std::vector<zt::RasterPage> pages;
  uint32_t seed = 12345;
  for (int i = 0; i < 3; ++i) {
    zt::RasterPage page;
    page.width = 320;
    page.height = 240;
    for (uint32_t n = 0; n < 3 * page.width * page.height; ++n) {
      seed = seed * 1103515245u + 12345u;
      page.pixels.push_back(static_cast<uint8_t>(seed >> 16));
    }
    pages.push_back(page);
  }
  const std::string raster = zt::RasterBytes(pages);
  const std::string ppd = TestPpd({{"ZeltoSide", "Both"}, {"ZeltoDithering", "Diffusion"}});
  std::map<std::string, std::string> out;
  for (const char* threads : {"1", "4"}) {
    zt::Launch run;
    run.program = ZELTO_RASTERTOZELTO;
    run.args = {"1", "user", "title", "1", ""};
    run.env["PPD"] = ppd;
    run.env["ZELTO_THREADS"] = threads;
    run.stdin_data = raster;
    const zt::RunResult result = zt::Run(run);
    ASSERT_EQ(result.exit_status, 0) << threads << " threads:\n" << result.err;
    ASSERT_EQ(Jobs(result).size(), 3u) << threads << " threads";
    out[threads] = result.out;
  }
  EXPECT_TRUE(out["1"] == out["4"]) << "the jobs differ";
}

// 'JobBytes()' - The bytes of PRN job i of a run.
std::string JobBytes(const zt::RunResult& result, const std::vector<PrnJob>& jobs, size_t i) {
  size_t end = i + 1 < jobs.size() ? jobs[i + 1].offset : result.out.size();
  return result.out.substr(jobs[i].offset, end - jobs[i].offset);
}

// The copies of a two-sided card go out as whole cards, front, back, front, back, whatever
// number each header asks for; the front's number makes the cards. A one-sided last card keeps
// its own copies. Each job's letter: F front, B back, S one-sided, with the page it comes from.
TEST(PageLoop, TwoSidedCopiesGoOutAsWholeCards) {
  const struct {
    std::vector<uint32_t> copies;
    std::string sides;
    std::vector<int> pages;
    Lines warnings;
  } cases[] = {
      {{2, 2}, "FBFB", {1, 2, 1, 2}, {}},
      {{3, 3, 3}, "FBFBFBSSS", {1, 2, 1, 2, 1, 2, 3, 3, 3}, {}},
      {{1, 1, 2, 2, 1}, "FBFBFBS", {1, 2, 3, 4, 3, 4, 5}, {}},
      {{2, 3},
       "FBFB",
       {1, 2, 1, 2},
       {"WARNING: rastertozelto: Page 1 asks for 2 copies and its back, page 2, for 3; printing 2 "
        "cards as the front asks"}},
      {{3, 1},
       "FBFBFB",
       {1, 2, 1, 2, 1, 2},
       {"WARNING: rastertozelto: Page 1 asks for 3 copies and its back, page 2, for 1; printing 3 "
        "cards as the front asks"}},
      {{0, 2},
       "",
       {},
       {"WARNING: rastertozelto: Page 1 asks for 0 copies and its back, page 2, for 2; printing 0 "
        "cards as the front asks"}},
  };
  std::string ppd = TestPpd({{"ZeltoSide", "Both"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sides);
    zt::RunResult result = zt::RunRasterFilter("", ppd, zt::RasterBytes(Pages(c.copies)));
    EXPECT_EQ(result.exit_status, 0);
    std::vector<PrnJob> jobs = Jobs(result);
    ASSERT_EQ(jobs.size(), c.sides.size());

    // Every job is its page's one conversion, and carries the side its letter says.
    std::map<int, std::string> page_bytes;
    std::string sides;
    for (size_t i = 0; i < jobs.size(); ++i) {
      const uint8_t flags = jobs[i].job_flags & (kPrnFlagFrontSide | kPrnFlagBackSide);
      sides += flags == kPrnFlagFrontSide ? 'F' : flags == kPrnFlagBackSide ? 'B' : 'S';
      const std::string bytes = JobBytes(result, jobs, i);
      auto [known, fresh] = page_bytes.emplace(c.pages[i], bytes);
      EXPECT_TRUE(fresh || known->second == bytes) << "job " << i + 1;
    }
    EXPECT_EQ(sides, c.sides);
    EXPECT_EQ(page_bytes.size(), std::set<int>(c.pages.begin(), c.pages.end()).size());

    // The printing lines name each job's page and copy in the order they go out; a PAGE line
    // follows each whole card.
    Lines printing, expected_printing, warnings;
    std::map<int, int> copy_of_page;
    int cards = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
      expected_printing.push_back("NOTICE: printing " + std::to_string(c.pages[i]) + "-" +
                                  std::to_string(++copy_of_page[c.pages[i]]) + " ... ...");
      if (c.sides[i] != 'F') expected_printing.push_back("PAGE: " + std::to_string(++cards) + " 1");
    }
    for (const std::string& line : MessagesWithoutDumps(result)) {
      if (line.rfind("NOTICE: printing", 0) == 0 || line.rfind("PAGE: ", 0) == 0)
        printing.push_back(line);
      if (line.rfind("WARNING: ", 0) == 0) warnings.push_back(line);
    }
    EXPECT_EQ(printing, expected_printing);
    EXPECT_EQ(warnings, c.warnings);
  }
}

// A printer that stops taking data ends the job with the reason and status 1, whether the
// backend went away (EPIPE, which would kill the filter with SIGPIPE) or the device fails.
TEST(PageLoop, AFailedWriteToThePrinterEndsTheJob) {
  const struct {
    bool closed;
    const char* path;
    const char* error;
  } cases[] = {
      {true, "", "ERROR: rastertozelto: Fail to write to the printer: Broken pipe"},
      {false, "/dev/full",
       "ERROR: rastertozelto: Fail to write to the printer: No space left on "
       "device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    zt::Launch launch;
    launch.program = ZELTO_RASTERTOZELTO;
    launch.argv0 = "card";
    launch.args = {"1", "tester", "card job", "1", "ZeltoSide=Front"};
    launch.env["PPD"] = TestPpd();
    launch.stdin_data = zt::RasterBytes(Pages({2, 1}));
    launch.output_closed = c.closed;
    launch.output_path = c.path;
    zt::RunResult result = zt::Run(launch);
    EXPECT_EQ(result.term_signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(MessagesWithoutDumps(result),
              (Lines{kStarted, Side("PORTRAIT", "SINGLE", "FRONT"), "NOTICE: printing 1-1 ... ...",
                     c.error, kFinishedAfterFailure}));
  }
}

TEST(PageLoop, SingleSidedJobPrintsEveryPageAsAFront) {
  // The header's Orientation 0 is portrait; every other value is a landscape of some kind.
  const char* orientations[] = {"PORTRAIT", "LANSCAPE", "LANSCAPE", "LANSCAPE"};
  for (uint32_t orientation = 0; orientation < 4; ++orientation) {
    zt::RunResult result = zt::RunRasterFilter("ZeltoSide=Front", TestPpd({{"ZeltoSide", "Both"}}),
                                               zt::RasterBytes(Pages({1, 1}, orientation)));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(MessagesWithoutDumps(result),
              (Lines{kStarted, Side(orientations[orientation], "SINGLE", "FRONT"),
                     "NOTICE: printing 1-1 ... ...", "PAGE: 1 1",
                     Side(orientations[orientation], "SINGLE", "FRONT"),
                     "NOTICE: printing 2-1 ... ...", "PAGE: 2 1", kFinished}))
        << "orientation " << orientation;
    for (const PrnJob& job : Jobs(result))
      EXPECT_EQ(job.job_flags & (kPrnFlagFrontSide | kPrnFlagBackSide), 0);
  }
}

TEST(PageLoop, CopiesComeFromEachPagesOwnHeader) {
  // Page 2 asks for none while the page after it asks for two: it must print nothing.
  std::string file = zt::TempDir() + "/job.ras";
  zt::WriteRaster(file, Pages({3, 0, 2}));
  zt::RunResult result = zt::RunRasterFilter("ZeltoSide=Front", TestPpd(), "", file);
  EXPECT_EQ(result.exit_status, 0);
  const std::string single = Side("PORTRAIT", "SINGLE", "FRONT");
  EXPECT_EQ(MessagesWithoutDumps(result),
            (Lines{kStarted, single, "NOTICE: printing 1-1 ... ...", "PAGE: 1 1",
                   "NOTICE: printing 1-2 ... ...", "PAGE: 2 1", "NOTICE: printing 1-3 ... ...",
                   "PAGE: 3 1", single, single, "NOTICE: printing 3-1 ... ...", "PAGE: 4 1",
                   "NOTICE: printing 3-2 ... ...", "PAGE: 5 1", kFinished}));
  std::vector<PrnJob> jobs = Jobs(result);
  ASSERT_EQ(jobs.size(), 5u);
  // Each copy is the same byte sequence.
  auto bytes = [&](size_t i) {
    size_t end = i + 1 < jobs.size() ? jobs[i + 1].offset : result.out.size();
    return result.out.substr(jobs[i].offset, end - jobs[i].offset);
  };
  EXPECT_EQ(bytes(0), bytes(1));
  EXPECT_EQ(bytes(0), bytes(2));
  EXPECT_EQ(bytes(3), bytes(4));
  for (const PrnJob& job : jobs) {
    EXPECT_EQ(job.columns, 24);
    EXPECT_EQ(job.rows, 16);
  }
}

TEST(PageLoop, AFailingPageKeepsTheEarlierPagesWritten) {
  std::string two = zt::RasterBytes(Pages({1, 1}));
  zt::RasterPage oversize = zt::SolidPage(2000, 2000, 0, 0, 0);
  std::vector<zt::RasterPage> with_oversize = Pages({2});
  with_oversize.push_back(oversize);
  const struct {
    std::string stream;
    std::string error;
    size_t jobs;
  } cases[] = {
      {two.substr(0, two.size() - 30), "ERROR: rastertozelto: Fail to read raster data", 1},
      // Page 2's header and a few of its rows.
      {zt::RasterBytes(with_oversize).substr(0, zt::RasterBytes(Pages({2})).size() + 1796 + 500),
       "ERROR: rastertozelto: Page 2 is too large: 2000 x 2000 pixels need 12000000 bytes, the "
       "limit is 3145728 bytes and 65535 pixels a side",
       2},
  };
  for (const auto& c : cases) {
    zt::RunResult result = zt::RunRasterFilter("ZeltoSide=Front", TestPpd(), c.stream);
    EXPECT_EQ(result.exit_status, 1);
    Lines lines = MessagesWithoutDumps(result);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], c.error);
    EXPECT_EQ(lines.back(), kFinishedAfterFailure);
    EXPECT_EQ(Jobs(result).size(), c.jobs);
  }
}

// A page that fits the bitmaps but whose PRN job does not fit the 8 MiB job buffer: 65,535
// rows of noise, each row of each panel with its own record and hardly any repeats to code.
// The conversion fails, the job ends there, and the card printed before it is on standard
// output whole.
TEST(PageLoop, APageWhoseJobOverrunsTheJobBufferFailsToConvert) {
  zt::RasterPage tall;
  tall.width = 16;
  tall.height = 65535;
  uint32_t noise = 1;
  tall.pixels.resize(3 * tall.width * tall.height);
  for (uint8_t& byte : tall.pixels) {
    noise = noise * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(noise >> 16);
  }
  std::vector<zt::RasterPage> pages = Pages({1});
  pages.push_back(tall);
  zt::RunResult result =
      zt::RunRasterFilter("ZeltoRibbon=YMCKFO ZeltoSide=Front", TestPpd(), zt::RasterBytes(pages));
  EXPECT_EQ(result.exit_status, 1);
  const std::string single = Side("PORTRAIT", "SINGLE", "FRONT");
  EXPECT_EQ(MessagesWithoutDumps(result),
            (Lines{kStarted, single, "NOTICE: printing 1-1 ... ...", "PAGE: 1 1", single,
                   "ERROR: rastertozelto: Fail to convert prn file", kFinishedAfterFailure}));
  std::vector<PrnJob> jobs = Jobs(result);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].total_length, result.out.size());
  EXPECT_EQ(jobs[0].columns, 24);
  EXPECT_EQ(jobs[0].rows, 16);
}

// 'Picture()' - A yellow picture of width x height pixels, a red 2 x 2 marker at top left.
zt::RasterPage Picture(uint32_t width, uint32_t height) {
  zt::RasterPage page;
  page.width = width;
  page.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const bool marker = x < 2 && y < 2;
      page.pixels.insert(page.pixels.end(), {255, static_cast<uint8_t>(marker ? 0 : 255), 0});
    }
  }
  return page;
}

// 'InkedPixels()' - Card pixels (column x, row y) where a plane has ink, as the card lies upright.
//
// The planes are stored turned by half.
std::vector<std::pair<int, int>> InkedPixels(const PrnJob& job, uint8_t panel) {
  std::vector<std::pair<int, int>> pixels;
  const PrnPlane* plane = FindPlane(job, panel);
  if (plane == nullptr) return pixels;
  const size_t count = plane->pixels.size();
  for (size_t i = 0; i < count; ++i) {
    if (plane->pixels[count - 1 - i] == 0) continue;
    pixels.emplace_back(static_cast<int>(i % job.columns), static_cast<int>(i / job.columns));
  }
  return pixels;
}

// A page of exactly the bitmaps' 3 MiB (1024 x 1024 pixels) is read, converted and printed
// whole: black all over, it is yellow on every row but the card's last, which takes no dye.
TEST(PageLoop, TheLargestPageThatFitsIsPrintedWhole) {
  std::string raster = zt::RasterBytes({zt::SolidPage(1024, 1024, 0, 0, 0)});
  zt::RunResult result = zt::RunRasterFilter("ZeltoSide=Front", TestPpd(), raster);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(MessagesWithoutDumps(result),
            (Lines{kStarted, Side("PORTRAIT", "SINGLE", "FRONT"), "NOTICE: printing 1-1 ... ...",
                   "PAGE: 1 1", kFinished}));
  std::vector<PrnJob> jobs = Jobs(result);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].columns, 1024);
  EXPECT_EQ(jobs[0].rows, 1024);
  std::vector<std::pair<int, int>> yellow = InkedPixels(jobs[0], kPanelY);
  ASSERT_EQ(yellow.size(), 1024u * 1023u);
  EXPECT_EQ(yellow.back(), std::make_pair(1023, 1022));
}

// imagetoraster sends a picture's area only, with the card as the page size and the picture's
// place in the imaging box: the printer still gets the whole card, white around the picture,
// and the chip and stripe areas stay where they are on every card. The RIP has laid the page
// onto the card, so a landscape Orientation in its header turns nothing. The same raster on a
// page of another size goes out as it is.
TEST(PageLoop, APictureOnTheCardPageIsPlacedOnAWhiteCard) {
  const struct {
    const char* what;
    uint32_t width, height;
    float page_size[2];
    float bbox[4];
    int columns, rows;  // of the PRN job
    int left, top;      // where the picture's top left pixel lands
    uint32_t orientation = 0;
  } cases[] = {
      {"a small picture", 100, 60, {155.53f, 243.85f}, {12, 185.6f, 36, 200}, 648, 1016, 50, 183},
      {"a small picture, header landscape",
       100,
       60,
       {155.53f, 243.85f},
       {12, 185.6f, 36, 200},
       648,
       1016,
       50,
       183,
       1},
      {"a picture larger than the card, centred",
       700,
       1100,
       {155.52f, 243.84f},
       {-6.24f, -10.08f, 161.76f, 253.92f},
       648,
       1016,
       -26,
       -42},
      {"no page size", 100, 60, {0, 0}, {12, 185.6f, 36, 200}, 100, 60, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zt::RasterPage page = Picture(c.width, c.height);
    std::copy(c.page_size, c.page_size + 2, page.page_size);
    std::copy(c.bbox, c.bbox + 4, page.bbox);
    page.orientation = c.orientation;
    zt::RunResult result = zt::RunRasterFilter("ZeltoSide=Front ZeltoFlipFront=Normal", TestPpd(),
                                               zt::RasterBytes({page}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(MessagesWithoutDumps(result)[1], Side("PORTRAIT", "SINGLE", "FRONT"));
    std::vector<PrnJob> jobs = Jobs(result);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].columns, c.columns);
    EXPECT_EQ(jobs[0].rows, c.rows);

    // Yellow covers the part of the picture on the card, nothing else (the card's last row
    // never takes dye); the marker's magenta shows where its corner went.
    const int left = std::max(c.left, 0), top = std::max(c.top, 0);
    const int right = std::min<int>(c.left + c.width, c.columns);
    const int bottom = std::min<int>(c.top + c.height, c.rows - 1);
    std::vector<std::pair<int, int>> yellow = InkedPixels(jobs[0], kPanelY);
    ASSERT_EQ(yellow.size(), static_cast<size_t>((right - left) * (bottom - top)));
    EXPECT_EQ(yellow.front(), std::make_pair(left, top));
    EXPECT_EQ(yellow.back(), std::make_pair(right - 1, bottom - 1));
    std::vector<std::pair<int, int>> marker;
    for (int y = c.top; y < c.top + 2; ++y) {
      for (int x = c.left; x < c.left + 2; ++x) {
        if (x >= 0 && y >= 0) marker.emplace_back(x, y);
      }
    }
    EXPECT_EQ(InkedPixels(jobs[0], kPanelM), marker);
  }
}

// The chip of a chip card lies 81 to 256 rows above the card's bottom edge, wherever the
// picture ends: a 640 x 480 picture fitted to the card (648 x 864 pixels, 76 rows from the top)
// keeps its yellow out of the chip there, not 152 rows higher up.
TEST(PageLoop, ThePictureOfAChipCardLeavesTheCardsChipAreaWhite) {
  zt::RasterPage page = Picture(648, 864);
  page.page_size[0] = 155.53f;
  page.page_size[1] = 243.85f;
  const float bbox[4] = {0, 18.238f, 155.53f, 225.612f};
  std::copy(bbox, bbox + 4, page.bbox);
  zt::RunResult result =
      zt::RunRasterFilter("ZeltoSide=Front ZeltoFlipFront=Normal ZeltoFront=ZeltoCard", TestPpd(),
                          zt::RasterBytes({page}));
  std::vector<PrnJob> jobs = Jobs(result);
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0].rows, 1016);
  std::set<std::pair<int, int>> yellow;
  for (const auto& pixel : InkedPixels(jobs[0], kPanelY)) yellow.insert(pixel);
  for (int y = 76; y < 940; ++y) {
    for (int x : {199, 200, 367, 368}) {
      const bool chip = y >= 1016 - 256 && y < 1016 - 80 && x >= 200 && x <= 367;
      EXPECT_EQ(yellow.count({x, y}), chip ? 0u : 1u) << x << ", " << y;
    }
  }
}

TEST(PageLoop, TrackTextsReachThePrinterButNeverTheLog) {
  zt::RunResult result = zt::RunRasterFilter("Track1=SECRET1 JIS='SECRET 2' ZeltoEncodingOnly=Yes",
                                             TestPpd(), zt::RasterBytes(Pages({1})));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err.find("SECRET"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("NOTICE: argv[5]\t= Track1=********[7] JIS=********[8] "
                            "ZeltoEncodingOnly=Yes\n"),
            std::string::npos)
      << result.err;
  std::vector<PrnJob> jobs = Jobs(result);
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0].tracks.size(), 2u);
  EXPECT_EQ(jobs[0].tracks[0].text, "SECRET1");
  EXPECT_EQ(jobs[0].tracks[1].text, "SECRET 2");
}

}  // namespace
