// bad_input_test.cpp - Hostile input through the built filters: each case ends with its clear
// message and status, nothing on standard output but the jobs of the pages before the fault,
// and no message line that cupsd would split (and so read part of as a message of its own).
#include <cups/raster.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command_harness.h"
#include "prn_reader.h"
#include "run_checks.h"
#include "test_support.h"

namespace {

using zt::HasLine;
using zt::HasLineStarting;
using zt::WholeJobs;

// cupsd reads a message line of at most 2,047 bytes, its newline included; a longer line is cut
// and the rest taken as the next line, whose start would then be read as a message prefix.
constexpr size_t kCupsdLineMax = 2047;
constexpr size_t kRasterSyncBytes = 4;
const char* const kReadFailure = "ERROR: rastertozelto: Fail to read raster data";

// 'ExpectOrderlyRun()' - Check what every run must show, whatever its input: no sanitizer report,
// no crash, and only message lines that cupsd takes whole.
void ExpectOrderlyRun(const zt::RunResult& result, const std::string& name) {
  EXPECT_FALSE(result.timed_out) << name;
  EXPECT_EQ(result.term_signal, 0) << name;
  EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 1)
      << name << ": exit status " << result.exit_status << "\n"
      << result.err.substr(0, 4000);
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << name;
  EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << name;
  EXPECT_TRUE(result.err.empty() || result.err.back() == '\n') << name;
  size_t start = 0;
  while (start < result.err.size()) {
    size_t end = result.err.find('\n', start);
    if (end == std::string::npos) end = result.err.size() - 1;
    EXPECT_LE(end + 1 - start, kCupsdLineMax) << name << ": line at byte " << start;
    start = end + 1;
  }
}

// 'TestPpd()' - A test PPD of a one-sided queue, in a fresh directory.
std::string TestPpd() {
  std::string path = zt::TempDir() + "/queue.ppd";
  zt::WritePpd(path, {{"ZeltoSide", "Front"}});
  return path;
}

// 'Page()' - A small page of one colour.
zt::RasterPage Page(uint32_t width = 16, uint32_t height = 12) {
  return zt::SolidPage(width, height, 200, 40, 90);
}

// 'WithHeaderField()' - A one-page stream, its cups_page_header2_t field at offset replaced.
std::string WithHeaderField(std::string stream, size_t offset, uint32_t value) {
  memcpy(stream.data() + kRasterSyncBytes + offset, &value, sizeof(value));
  return stream;
}

struct RasterCase {
  std::string name;
  std::string stream;
  std::string options;
  int status;
  std::string error;  // the ERROR line expected, or "" for none
  size_t jobs;        // whole PRN jobs on standard output
  // Texts that must not reach the log (card data: a track text, as given or decoded).
  std::vector<std::string> hidden = {};
};

// 'RasterCases()' - The broken and unusual raster streams, and what the filter must do.
std::vector<RasterCase> RasterCases() {
  const std::string one = zt::RasterBytes({Page()});
  const std::string two = zt::RasterBytes({Page(), Page()});
  zt::RasterPage depth8 = Page(), depth48 = Page(), depth1 = Page(), narrow = Page(), wide = Page(),
                 no_copies = Page(), negative_copies = Page(), width0 = Page(), grey = Page(),
                 cmyk = Page(), banded = Page();
  depth8.bits_per_pixel = 8;
  depth8.bytes_per_line = 16;
  grey.bits_per_pixel = 8;
  grey.bytes_per_line = 16;
  grey.color_space = 18;  // CUPS_CSPACE_SW
  cmyk.bits_per_pixel = 32;
  cmyk.bytes_per_line = 64;
  cmyk.color_space = 6;    // CUPS_CSPACE_CMYK
  banded.color_order = 1;  // CUPS_ORDER_BANDED
  depth48.bits_per_pixel = 48;
  depth48.bits_per_color = 16;
  depth48.bytes_per_line = 96;
  depth1.bits_per_pixel = 1;
  depth1.bits_per_color = 1;
  depth1.bytes_per_line = 2;
  narrow.bytes_per_line = 30;  // less than 3 x width
  wide.bytes_per_line = 96;    // more than 3 x width
  no_copies.num_copies = 0;
  negative_copies.num_copies = 0xFFFFFFFF;  // -1 as the signed number of copies
  width0.width = 0;
  width0.bytes_per_line = 48;
  const std::string too_large = "ERROR: rastertozelto: Page 1 is too large";
  const std::string takes = "; the driver takes 8-bit chunky RGB or 8-bit grey";
  const std::string page1 = "ERROR: rastertozelto: Page 1 is ";
  return {
      // Cut streams: a header cut short reads as the end of the job.
      {"cut in the first header", one.substr(0, 900), "", 0, "", 0},
      {"cut in the second header", two.substr(0, one.size() + 900), "", 0, "", 1},
      {"cut in a row of the first page", one.substr(0, one.size() - 7), "", 1, kReadFailure, 0},
      {"cut in a row of the second page", two.substr(0, two.size() - 30), "", 1, kReadFailure, 1},
      {"cut right after the header", one.substr(0, kRasterSyncBytes + 1796), "", 1, kReadFailure,
       0},
      // Geometry. libcups itself refuses headers of height 0 or 0 bytes per line: no page.
      {"height 0", WithHeaderField(one, offsetof(cups_page_header2_t, cupsHeight), 0), "", 0, "",
       0},
      {"cupsBytesPerLine 0",
       WithHeaderField(one, offsetof(cups_page_header2_t, cupsBytesPerLine), 0), "", 0, "", 0},
      {"width 0", zt::RasterBytes({width0}), "", 1, page1 + "0 pixels wide" + takes, 0},
      {"huge width", WithHeaderField(one, offsetof(cups_page_header2_t, cupsWidth), 70000), "", 1,
       too_large, 0},
      {"huge height", WithHeaderField(one, offsetof(cups_page_header2_t, cupsHeight), 70000), "", 1,
       too_large, 0},
      {"width and height past 32 bits",
       WithHeaderField(WithHeaderField(one, offsetof(cups_page_header2_t, cupsWidth), 0xFFFFFFFF),
                       offsetof(cups_page_header2_t, cupsHeight), 0xFFFFFFFF),
       "", 1, too_large, 0},
      {"more pixels than the bitmap", zt::RasterBytes({Page(1100, 1000)}).substr(0, 5000), "", 1,
       too_large, 0},
      // The border: 8-bit chunky RGB with rows of 3 bytes a pixel, or 8-bit grey; every other
      // page is refused with what it is, before anything is read of it.
      {"cupsBytesPerLine below 3 x width", zt::RasterBytes({narrow}), "", 1,
       page1 + "8-bit RGB, chunky, rows of 30 bytes for 16 pixels" + takes, 0},
      {"cupsBytesPerLine above 3 x width", zt::RasterBytes({Page(), wide}), "", 1,
       "ERROR: rastertozelto: Page 2 is 8-bit RGB, chunky, rows of 96 bytes for 16 pixels" + takes,
       1},
      {"cupsBytesPerLine of 1.5 GB",
       WithHeaderField(one, offsetof(cups_page_header2_t, cupsBytesPerLine), 0x60000000), "", 1,
       page1 + "8-bit RGB, chunky, rows of 1610612736 bytes for 16 pixels" + takes, 0},
      // The header's Orientation is a plain number: any value but 0 is printed as landscape.
      {"Orientation far outside its values",
       WithHeaderField(one, offsetof(cups_page_header2_t, Orientation), 1667318384), "", 0, "", 1},
      {"8-bit grey", zt::RasterBytes({grey}), "", 0, "", 1},
      {"RGB of 8 bits per pixel", zt::RasterBytes({depth8}), "", 1,
       page1 + "8-bit RGB, chunky, 8 bits a pixel" + takes, 0},
      {"48 bits per pixel", zt::RasterBytes({depth48}), "", 1, page1 + "16-bit RGB, chunky" + takes,
       0},
      {"1 bit per pixel", zt::RasterBytes({depth1}), "", 1, page1 + "1-bit RGB, chunky" + takes, 0},
      {"CMYK", zt::RasterBytes({cmyk}), "", 1, page1 + "8-bit CMYK, chunky" + takes, 0},
      {"banded RGB", zt::RasterBytes({banded}), "", 1, page1 + "8-bit RGB, banded" + takes, 0},
      // Copies: none are written for 0 or a negative count, and the job goes on.
      {"NumCopies 0", zt::RasterBytes({no_copies, Page()}), "", 0, "", 1},
      {"NumCopies negative", zt::RasterBytes({negative_copies, Page()}), "", 0, "", 1},
      // Options far longer than the 1,024-byte fields. A track text longer than its track
      // refuses the job at the first character that does not fit.
      {"track text of 5,000 bytes",
       one,
       "Track1=" + std::string(5000, 'A'),
       1,
       "ERROR: rastertozelto: Track1 refused at character 80 of the option value: more than the "
       "79 characters track 1 holds",
       0,
       {"AAAA"}},
      {"track text of 3,000 escapes",
       one,
       "Track2=" +
           [] {
             std::string value;
             for (int i = 0; i < 3000; ++i) value += "%35";
             return value;
           }(),
       1,
       "ERROR: rastertozelto: Track2 refused at character 121 of the option value: more than the "
       "40 characters track 2 holds",
       0,
       {"%35%35", "5555"}},
      {"option value of 100,000 bytes", one, "ZeltoRibbon=" + std::string(100000, 'K'), 0, "", 1},
      {"option value of 5,000 escapes", one,
       "ZeltoMain=" +
           [] {
             std::string value;
             for (int i = 0; i < 5000; ++i) value += "%3";
             return value;
           }(),
       0, "", 1},
  };
}

TEST(BadInput, RasterStreamsHeadersAndOptions) {
  const std::string ppd = TestPpd();
  for (const RasterCase& c : RasterCases()) {
    zt::RunResult result = zt::RunRasterFilter(c.options, ppd, c.stream);
    ExpectOrderlyRun(result, c.name);
    EXPECT_EQ(result.exit_status, c.status) << c.name << "\n" << result.err.substr(0, 3000);
    if (c.error.empty()) {
      EXPECT_FALSE(HasLineStarting(result, "ERROR: ")) << c.name << "\n" << result.err;
    } else {
      EXPECT_TRUE(HasLineStarting(result, c.error)) << c.name << "\n" << result.err;
    }
    EXPECT_EQ(WholeJobs(result, c.name).size(), c.jobs) << c.name;
    EXPECT_TRUE(HasLine(result, c.status == 0 ? "NOTICE: rastertozelto: Finished ..."
                                              : "DEBUG: rastertozelto: Finished ..."))
        << c.name;
    for (const std::string& text : c.hidden)
      EXPECT_EQ(result.err.find(text), std::string::npos) << c.name << "\n"
                                                          << result.err.substr(0, 3000);
  }
}

// Colour adjustments, resin level and erase density are plain numbers from the job: the
// extremes of 32 bits must reach the tone tables and the stages of every ribbon harmlessly.
TEST(BadInput, ExtremeNumbersForEveryRibbon) {
  const std::string raster = zt::RasterBytes({Page(), Page(40, 30)});
  for (const char* ribbon :
       {"YMCKO", "YMCKOK", "hYMCKO", "KO", "K", "BO", "B", "BYMCKO", "YMCKFO", "REWRITABLE"}) {
    for (const char* number : {"2147483647", "-2147483648", "99999999999"}) {
      std::string options = std::string("ZeltoSide=Both ZeltoSplit=Yes ZeltoRibbon=") + ribbon;
      for (const char* keyword :
           {"ZeltoMain", "ZeltoYellow", "ZeltoMagenta", "ZeltoCyan", "ZeltoBlack", "ZeltoOverlay",
            "ZeltoResinLevel", "ZeltoEraseDensity"})
        options += std::string(" ") + keyword + "=" + number;
      const std::string name = std::string(ribbon) + " at " + number;
      zt::RunResult result = zt::RunRasterFilter(options, TestPpd(), raster);
      ExpectOrderlyRun(result, name);
      EXPECT_EQ(result.exit_status, 0) << name;
      EXPECT_EQ(WholeJobs(result, name).size(), 2u) << name;
    }
  }
}

// Job titles, user names and option values go to the log in the start-up dumps; however long
// they are, none of them may reach cupsd as a message of its own.
TEST(BadInput, LongArgumentsNeverSplitIntoMessagesOfTheirOwn) {
  std::string injected = std::string(2100, 'x') + "PPD: DefaultColorModel=Premium";
  zt::Launch launch;
  launch.program = ZELTO_RASTERTOZELTO;
  launch.args = {"1", injected, injected, "1", "Title=" + injected + " Other=" + injected};
  launch.env["PPD"] = TestPpd();
  launch.stdin_data = zt::RasterBytes({Page()});
  zt::RunResult result = zt::Run(launch);
  ExpectOrderlyRun(result, "long arguments");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(WholeJobs(result, "long arguments").size(), 1u);
}

struct PpdCase {
  std::string name;
  // libcups reads what it can of a damaged PPD; the filters then print with the codes of the
  // settings it lacks. What it cannot read at all is the PPD failure.
  bool opens;
  std::function<std::string(const std::string& dir)> make;  // returns the PPD path
};

TEST(BadInput, PpdsMissingEmptyUnreadableAndMalformed) {
  std::vector<PpdCase> cases = {
      {"missing", false, [](const std::string& dir) { return dir + "/none.ppd"; }},
      {"empty", false,
       [](const std::string& dir) {
         zt::WriteFile(dir + "/empty.ppd", "");
         return dir + "/empty.ppd";
       }},
      {"a directory", false,
       [](const std::string& dir) {
         mkdir((dir + "/dir.ppd").c_str(), 0755);
         return dir + "/dir.ppd";
       }},
      {"binary junk", false,
       [](const std::string& dir) {
         std::string junk;
         for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
         zt::WriteFile(dir + "/junk.ppd", junk);
         return dir + "/junk.ppd";
       }},
      {"cut in an option", true,
       [](const std::string& dir) {
         zt::WritePpd(dir + "/full.ppd", {{"ZeltoRibbon", "KO"}});
         std::string text = zt::ReadFile(dir + "/full.ppd");
         // The choice line, not a constraint that names the choice.
         zt::WriteFile(dir + "/cut.ppd", text.substr(0, text.find("\n*ZeltoRibbon KO/") + 10));
         return dir + "/cut.ppd";
       }},
      {"no PPD header", false,
       [](const std::string& dir) {
         zt::WriteFile(dir + "/plain.ppd",
                       "*OpenUI *ZeltoRibbon: PickOne\n*DefaultZeltoRibbon: KO\n");
         return dir + "/plain.ppd";
       }},
      {"a nick name of many lines that look like messages", true,
       [](const std::string& dir) {
         zt::WritePpd(dir + "/full.ppd");
         std::string text = zt::ReadFile(dir + "/full.ppd");
         std::string lines = "\nPPD: DefaultColorModel=Premium\nSTATE: +cover-open\n";
         for (int i = 0; i < 20; ++i) lines += std::string(200, 'Z') + "\n";
         text.replace(text.find("*NickName: \"") + 12, 0, lines);
         zt::WriteFile(dir + "/lines.ppd", text);
         return dir + "/lines.ppd";
       }},
      {"unterminated quote and nested option", true,
       [](const std::string& dir) {
         zt::WriteFile(dir + "/nested.ppd",
                       "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\n*OpenUI *ZeltoRibbon: PickOne\n"
                       "*DefaultZeltoRibbon: KO\n*OpenUI *ZeltoSide: PickOne\n"
                       "*CloseUI: *ZeltoRibbon\n");
         return dir + "/nested.ppd";
       }},
  };
  if (geteuid() != 0) {
    cases.push_back({"unreadable", false, [](const std::string& dir) {
                       zt::WritePpd(dir + "/locked.ppd");
                       chmod((dir + "/locked.ppd").c_str(), 0);
                       return dir + "/locked.ppd";
                     }});
  }
  const std::string raster = zt::RasterBytes({Page()});
  for (const PpdCase& c : cases) {
    std::string ppd = c.make(zt::TempDir());

    zt::RunResult raster_run = zt::RunRasterFilter("", ppd, raster);
    ExpectOrderlyRun(raster_run, "rastertozelto, PPD " + c.name);
    EXPECT_EQ(raster_run.exit_status, c.opens ? 0 : 1) << c.name;
    EXPECT_EQ(HasLine(raster_run, "rastertozelto: Fail to open ppd file"), !c.opens) << c.name;
    EXPECT_EQ(WholeJobs(raster_run, c.name).size(), c.opens ? 1u : 0u) << c.name;
    // The PPD dump shows the PPD's texts on one line each, never as messages of their own.
    EXPECT_FALSE(HasLineStarting(raster_run, "PPD: ")) << c.name;
    EXPECT_FALSE(HasLineStarting(raster_run, "STATE: ")) << c.name;

    zt::CommandJob job;
    job.commands = "#CUPS-COMMAND\nReportLevels\nPrintSelfTestPage\n";
    job.ppd = ppd;
    job.answers = {zt::HangUp()};
    zt::CommandRun command_run = zt::RunCommandFilter(job);
    ExpectOrderlyRun(command_run.result, "zeltocommand, PPD " + c.name);
    EXPECT_EQ(command_run.result.exit_status, 0) << c.name;
    EXPECT_EQ(HasLine(command_run.result, "ERROR: zeltocommand: Fail to open ppd file"), !c.opens)
        << c.name;
    EXPECT_EQ(command_run.requests, c.opens ? 2 : 0) << c.name;
  }
}

TEST(BadInput, CommandFilesWithBinaryBytesAndVeryLongLines) {
  std::string binary = "#CUPS-COMMAND\n";
  for (int i = 0; i < 2048; ++i) binary += static_cast<char>((i * 131) & 0xFF);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"binary bytes", binary + "\nClean\n"},
      {"nul bytes in a command", std::string("#CUPS-COMMAND\nClean\0ReportLevels\n", 34)},
      {"a line of 5,000 bytes", "#CUPS-COMMAND\n" + std::string(5000, 'C') + "\nClean\n"},
      {"a line of 1,000,000 bytes without end", "#CUPS-COMMAND\n" + std::string(1000000, 'D')},
      {"a directive of 1,023 bytes then words",
       "#CUPS-COMMAND\n" + std::string(1023, 'E') + " " + std::string(3000, 'F') + "\n"},
  };
  for (const auto& [name, commands] : files) {
    zt::CommandJob job;
    job.commands = commands;
    job.ppd = zt::TestPpd();
    zt::CommandRun run = zt::RunCommandFilter(job);
    ExpectOrderlyRun(run.result, name);
    EXPECT_EQ(run.result.exit_status, 0) << name;
    EXPECT_TRUE(HasLineStarting(run.result, "ERROR: zeltocommand: Invalid command")) << name;
    EXPECT_TRUE(HasLine(run.result, "DEBUG: zeltocommand: Finished ...")) << name;
    EXPECT_EQ(run.requests, 0) << name;
    EXPECT_TRUE(run.result.out.empty()) << name;
  }
}

// 'ReplyOfLength()' - A YMCKO reply, Standard ribbon, 72 % left, cut or zero-padded to length.
std::string ReplyOfLength(size_t length) {
  std::string reply = zt::StatusReplyBytes({});
  reply.resize(length > reply.size() ? length : reply.size(), '\0');
  return reply.substr(0, length);
}

// 'ReportWithReply()' - Run the level report against one reply, after which the printer hangs up.
zt::CommandRun ReportWithReply(const std::string& reply) {
  zt::CommandJob job;
  job.commands = "#CUPS-COMMAND\nReportLevels\n";
  job.ppd = zt::TestPpd();
  // The printer answers the first request and then hangs up, so no attempt waits.
  job.answers = {zt::Answer(reply), zt::HangUp()};
  return zt::RunCommandFilter(job);
}

TEST(BadInput, StatusRepliesOfEveryLengthUpTo300Bytes) {
  for (size_t length = 0; length <= 300; ++length) {
    zt::CommandRun run = ReportWithReply(ReplyOfLength(length));
    const std::string name = "reply of " + std::to_string(length) + " bytes";
    ExpectOrderlyRun(run.result, name);
    ASSERT_EQ(run.result.exit_status, 0) << name;
    if (length < 20) {
      EXPECT_TRUE(HasLine(run.result, "ERROR: CupsZeltoCmdReportLevels(): I can't get status(" +
                                          std::to_string(length) + ")."))
          << name << "\n"
          << run.result.err;
      EXPECT_FALSE(HasLineStarting(run.result, "ATTR: ")) << name;
    } else {
      EXPECT_TRUE(HasLine(run.result, "ATTR: marker-levels=72,72,72,72,72")) << name;
      EXPECT_TRUE(HasLine(run.result, "STATE: -Error")) << name;
      EXPECT_FALSE(HasLineStarting(run.result, "ERROR: ")) << name;
    }
    // A reply of 0 bytes is no reply: the request goes out again. Any other is not retried.
    EXPECT_EQ(run.requests, length == 0 ? 2 : 1) << name;
  }
}

TEST(BadInput, StatusRepliesWithForeignMagicOrUnknownRibbons) {
  std::vector<std::pair<std::string, std::string>> foreign;
  for (const char* magic : {"cc", "CX", "XC", "\0\0"}) {
    std::string reply = ReplyOfLength(64);
    reply.replace(0, 2, magic, 2);
    foreign.push_back({"magic " + std::string(magic, 2), reply});
  }
  for (const auto& [name, reply] : foreign) {
    zt::CommandRun run = ReportWithReply(reply);
    ExpectOrderlyRun(run.result, name);
    EXPECT_TRUE(HasLine(run.result, "ERROR: CupsZeltoCmdReportLevels(): I can't get status(64)."))
        << name;
    EXPECT_FALSE(HasLineStarting(run.result, "ATTR: ")) << name;
  }
  for (int code = 10; code <= 31; ++code) {
    for (uint8_t model : {0x00, 0x20, 0xC0}) {
      zt::ReplyFields fields;
      fields.ribbon_info = static_cast<uint8_t>(code | model);
      zt::CommandRun run = ReportWithReply(zt::StatusReplyBytes(fields));
      const std::string name = "ribbon code " + std::to_string(code);
      ExpectOrderlyRun(run.result, name);
      EXPECT_EQ(run.result.exit_status, 0) << name;
      EXPECT_TRUE(HasLine(run.result,
                          "NOTICE: CupsZeltoCmdReportLevels(): ribbon= " + std::to_string(code) +
                              ", type= " + ((model & 0x20) ? "Standard" : "Premium")))
          << name;
      EXPECT_TRUE(HasLine(run.result, "ERROR: CupsZeltoCmdReportLevels(): Invalid data.")) << name;
      for (const char* prefix : {"ATTR: ", "PPD: ", "STATE: "})
        EXPECT_FALSE(HasLineStarting(run.result, prefix)) << name;
    }
  }
}

}  // namespace
