// status_report_test.cpp - "ReportLevels" through the built zeltocommand and its back channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command_harness.h"

namespace zt {
namespace {

// Runs the built command filter on a "ReportLevels" job against scripted printer answers and
// compares the lines it reports with the expected ones. Each test fills a ReplyFields, turns it
// into reply bytes, hands the answers over in request order and reads back the report, the bytes
// sent to the printer and the timing. A complete report has 13 lines in a fixed order: two
// notices, four marker attributes, two PPD defaults and five states. Many tests therefore check
// that size first and then pick lines by index, so a new or moved line shifts those indexes
// throughout. Failed reads end in an error and "+offline-report" instead.
const char kReportCommand[] = "#CUPS-COMMAND\nReportLevels\n";

// 'ReportWith()' - Run the level report against these printer answers.
CommandRun ReportWith(std::vector<PrinterAnswer> answers) {
  // One list entry stands for one request, so a test that expects a retry lists two entries, such
  // as Silence() and then Answer().
  CommandJob job;
  job.commands = kReportCommand;
  job.ppd = TestPpd();
  job.answers = std::move(answers);
  return RunCommandFilter(job);
}

// 'StateLines()' - The STATE: lines a report gives, each with its "+" or "-".
std::vector<std::string> StateLines(const std::string& supply, const std::string& media,
                                    const std::string& cover, const std::string& error) {
  // A report that came through also says that the levels on show are current again.
  return {"STATE: " + supply + "marker-supply-empty", "STATE: " + media + "media-empty",
          "STATE: " + cover + "cover-open", "STATE: " + error + "Error", "STATE: -offline-report"};
}

// One row of expected output per ribbon code. The colors, types and names lists are parallel, with
// one entry per marker, so a ribbon with another marker needs an entry in all three. The name
// serves both as the expected DefaultZeltoRibbon value and as the test's name suffix.
struct RibbonCase {
  int code;
  std::string name;
  std::string colors;
  std::string types;
  std::string names;
};

// Every ribbon the printer can report, with its markers as the scheduler must see them.
const RibbonCase kRibbonCases[] = {
    {0, "YMCKO", "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC",
     "transferUnit,transferUnit,transferUnit,transferUnit,transferUnit",
     "Yellow,Magenta,Cyan,K(Black),Overlay"},
    {1, "YMCKOK", "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC,#000000",
     "transferUnit,transferUnit,transferUnit,transferUnit,transferUnit,transferUnit",
     "Yellow,Magenta,Cyan,K(Black),Overlay,K(Black)"},
    {2, "hYMCKO", "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC",
     "transferUnit,transferUnit,transferUnit,transferUnit,transferUnit",
     "Yellow,Magenta,Cyan,K(Black),Overlay"},
    {3, "KO", "#000000,#CCCCCC", "transferUnit,transferUnit", "K(Black),Overlay"},
    {4, "K", "#000000", "transferUnit", "K(Black)"},
    {5, "BO", "#333333,#CCCCCC", "transferUnit,transferUnit", "Black,Overlay"},
    {6, "B", "#000000", "transferUnit", "Black"},
    {7, "BYMCKO", "#333333,#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCCC",
     "transferUnit,transferUnit,transferUnit,transferUnit,transferUnit,transferUnit",
     "Black,Yellow,Magenta,Cyan,K(Black),Overlay"},
    {8, "YMCKFO", "#FFFF00,#FF00FF,#00FFFF,#000000,#CCCCFF,#CCCCCC",
     "transferUnit,transferUnit,transferUnit,transferUnit,transferUnit,transferUnit",
     "Yellow,Magenta,Cyan,K(Black),Fluorescence,Overlay"},
    // cupsd ignores empty marker values, which would leave the last ribbon's markers on show:
    // a rewritable card reports one marker that has no level to give.
    {9, "REWRITABLE", "none", "other", "\"Rewritable card (no ribbon)\""},
};

// 'PrintTo()' - Name a ribbon by its name in the test output.
void PrintTo(const RibbonCase& ribbon, std::ostream* os) {
  *os << ribbon.name;
}

// 'Levels()' - count marker levels of level, comma-separated.
std::string Levels(int count, const std::string& level) {
  std::string levels;
  // The comma goes before every level but the first, so Levels(3, "72") gives "72,72,72" and a
  // count of 0 gives an empty string.
  for (int i = 0; i < count; ++i) levels += (i ? "," : "") + level;
  return levels;
}

// Holds no state of its own; it only carries the RibbonCase, so every ribbon runs as a separate
// test.
class RibbonReport : public testing::TestWithParam<RibbonCase> {};

// Compares the whole report at once, so a missing, extra or reordered line fails here even where
// the index-based tests would not notice it.
TEST_P(RibbonReport, StandardRibbonReportsItsMarkersLevelsAndDefaults) {
  const RibbonCase& ribbon = GetParam();
  ReplyFields fields;
  // The low five bits carry the ribbon code and bit 0x20 marks a Standard ribbon. YMCKFO, code 8,
  // becomes 0x28.
  fields.ribbon_info = static_cast<uint8_t>(0x20 | ribbon.code);
  fields.capacity = 25;
  // The level is remaining * 10 / capacity: 180 * 10 / 25 = 72.
  fields.remaining = 180;  // 72 %
  CommandRun run = ReportWith({Answer(StatusReplyBytes(fields))});

  // Counts markers by the commas between their names: "K(Black),Overlay" has one comma and so two
  // markers. This holds only while no marker name contains a comma itself.
  int markers = static_cast<int>(std::count(ribbon.names.begin(), ribbon.names.end(), ',')) + 1;
  std::vector<std::string> expected = {
      "NOTICE: CupsZeltoCmdReportLevels(): Started ...",
      "NOTICE: CupsZeltoCmdReportLevels(): ribbon= " + std::to_string(ribbon.code) +
          ", type= Standard",
      "ATTR: marker-colors=" + ribbon.colors,
      "ATTR: marker-types=" + ribbon.types,
      "ATTR: marker-names=" + ribbon.names,
      "ATTR: marker-levels=" + Levels(markers, ribbon.code == 9 ? "-1" : "72"),
      "PPD: DefaultZeltoRibbon=" + ribbon.name,
      "PPD: DefaultColorModel=Standard",
  };
  for (const std::string& line : StateLines("-", "-", "-", "-")) expected.push_back(line);
  EXPECT_EQ(ReportLines(run.result), expected);
  // The output must be exactly one status request: a good first answer causes no second one.
  EXPECT_EQ(run.result.out, StatusRequestBytes());
  EXPECT_EQ(run.result.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryRibbon, RibbonReport, testing::ValuesIn(kRibbonCases),
                         [](const testing::TestParamInfo<RibbonCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs each suffix to be unique, which limits what a RibbonCase may be
                           // called.
                           return info.param.name;
                         });

// With bit 0x20 clear the ribbon is Premium. All six markers share the one level, so they drop to
// 0 together, and that raises the supply state.
TEST(StatusReport, PremiumRibbonRunOutSetsSupplyEmpty) {
  ReplyFields fields;
  fields.ribbon_info = 0x08;  // YMCKFO, Premium
  fields.remaining = 0;
  CommandRun run = ReportWith({Answer(StatusReplyBytes(fields))});
  std::vector<std::string> lines = ReportLines(run.result);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[1], "NOTICE: CupsZeltoCmdReportLevels(): ribbon= 8, type= Premium");
  EXPECT_EQ(lines[5], "ATTR: marker-levels=0,0,0,0,0,0");
  EXPECT_EQ(lines[7], "PPD: DefaultColorModel=Premium");
  EXPECT_EQ(lines[8], "STATE: +marker-supply-empty");
}

// The code is 9 with the Standard bit (0x20 | 9 = 0x29). Nothing remaining would mean an empty
// supply for a real ribbon, but here the level stays -1 and the state must be cleared.
TEST(StatusReport, RewritableCardIsNeverOutOfSupply) {
  ReplyFields fields;
  fields.ribbon_info = 0x29;
  fields.remaining = 0;
  CommandRun run = ReportWith({Answer(StatusReplyBytes(fields))});
  std::vector<std::string> lines = ReportLines(run.result);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[5], "ATTR: marker-levels=-1");
  EXPECT_EQ(lines[8], "STATE: -marker-supply-empty");
}

// The division is done in whole numbers and then capped. For capacity 255 and 2549 remaining,
// 25490 / 255 is 99.96, which must come out as 99 and not be rounded up to 100.
TEST(StatusReport, LevelIsTenthsOfCapacityTruncatedAndAtMostOneHundred) {
  struct Case {
    uint8_t capacity;
    uint16_t remaining;
    std::string levels;
  };
  const Case cases[] = {
      {100, 5, "0,0"},        // 50 / 100 drops the remainder
      {10, 1000, "100,100"},  // exactly full
      {10, 1001, "100,100"},  // more than full is still full
      {10, 5000, "100,100"},
      {1, 65535, "100,100"},
      {255, 0xFFFF, "100,100"},
      {255, 2549, "99,99"},
      // No capacity: the printer gives no level, reported as unknown (-2).
      {0, 180, "-2,-2"},
      {0, 0, "-2,-2"},
  };
  for (const Case& c : cases) {
    ReplyFields fields;
    // Two markers keep the expected strings short while still showing that the level is repeated
    // for each marker.
    fields.ribbon_info = 0x23;  // KO, two markers
    fields.capacity = c.capacity;
    fields.remaining = c.remaining;
    CommandRun run = ReportWith({Answer(StatusReplyBytes(fields))});
    std::vector<std::string> lines = ReportLines(run.result);
    ASSERT_EQ(lines.size(), 13u) << run.result.err;
    EXPECT_EQ(lines[5], "ATTR: marker-levels=" + c.levels) << int(c.capacity) << " " << c.remaining;
  }
}

// Media is present when bit 0x04 of the media byte is set, so a clear bit raises media-empty,
// while the cover is open when bit 0x10 of its byte is set. The 0xFB and 0xEF row sets every bit
// except these two, which proves that no neighbouring bit is read. The mask 0xFF804C00 joins bits
// 10, 11, 14 and 23 to 31, so none of them may raise the error state, even together.
TEST(StatusReport, MediaCoverAndErrorBitsSetTheirStates) {
  struct Case {
    uint8_t media_flags;
    uint8_t cover_flags;
    uint32_t error_bits;
    std::vector<std::string> states;
  };
  const Case cases[] = {
      {0x04, 0x00, 0, StateLines("-", "-", "-", "-")},
      {0x00, 0x00, 0, StateLines("-", "+", "-", "-")},
      {0xFB, 0xEF, 0, StateLines("-", "+", "-", "-")},  // every other bit of both bytes
      {0x04, 0x10, 0, StateLines("-", "-", "+", "-")},
      // Bits 10, 11, 14 and 23 to 31 are not errors.
      {0x04, 0x00, 1u << 10, StateLines("-", "-", "-", "-")},
      {0x04, 0x00, 1u << 11, StateLines("-", "-", "-", "-")},
      {0x04, 0x00, 1u << 14, StateLines("-", "-", "-", "-")},
      {0x04, 0x00, 0xFF804C00u, StateLines("-", "-", "-", "-")},
      {0x04, 0x00, 1u << 0, StateLines("-", "-", "-", "+")},
      {0x04, 0x00, 1u << 12, StateLines("-", "-", "-", "+")},
      {0x04, 0x00, 1u << 15, StateLines("-", "-", "-", "+")},
      {0x04, 0x00, 1u << 22, StateLines("-", "-", "-", "+")},
      {0x00, 0x10, 0xFFFFFFFFu, StateLines("-", "+", "+", "+")},
  };
  for (const Case& c : cases) {
    ReplyFields fields;
    fields.media_flags = c.media_flags;
    fields.cover_flags = c.cover_flags;
    fields.error_bits = c.error_bits;
    CommandRun run = ReportWith({Answer(StatusReplyBytes(fields))});
    std::vector<std::string> lines = ReportLines(run.result);
    ASSERT_EQ(lines.size(), 13u) << run.result.err;
    // The states start at index 8, after two notices, four attributes and two PPD lines, and run
    // to the end of the report.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.end()), c.states)
        << std::hex << int(c.media_flags) << " " << int(c.cover_flags) << " " << c.error_bits;
  }
}

// 0xC1 has its two top bits set. Masked with 0x1F it leaves code 1, and since 0x20 is clear the
// type is Premium. A filter that used the whole byte would find no such ribbon.
TEST(StatusReport, HighBitsOfRibbonInfoAreIgnored) {
  ReplyFields fields;
  fields.ribbon_info = 0xC1;  // YMCKOK, Premium
  CommandRun run = ReportWith({Answer(StatusReplyBytes(fields))});
  std::vector<std::string> lines = ReportLines(run.result);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[1], "NOTICE: CupsZeltoCmdReportLevels(): ribbon= 1, type= Premium");
  EXPECT_EQ(lines[6], "PPD: DefaultZeltoRibbon=YMCKOK");
  EXPECT_EQ(lines[7], "PPD: DefaultColorModel=Premium");
}

TEST(StatusReport, UnknownRibbonCodeIsInvalidDataWithoutAttributes) {
  // 0x0A is code 10, the first one past the last known ribbon, and Premium. 0x3F is code 31, the
  // highest five bits can hold, and Standard.
  for (uint8_t info : {0x0A, 0x3F}) {
    ReplyFields fields;
    fields.ribbon_info = info;
    CommandRun run = ReportWith({Answer(StatusReplyBytes(fields))});
    // The report stops at the error: no ATTR, PPD or STATE line follows, not even one for
    // offline-report, because the printer did answer. The job still exits with status 0.
    std::vector<std::string> expected = {
        "NOTICE: CupsZeltoCmdReportLevels(): Started ...",
        "NOTICE: CupsZeltoCmdReportLevels(): ribbon= " + std::to_string(info & 0x1F) +
            ", type= " + ((info & 0x20) ? "Standard" : "Premium"),
        "ERROR: CupsZeltoCmdReportLevels(): Invalid data.",
    };
    EXPECT_EQ(ReportLines(run.result), expected);
    EXPECT_EQ(run.result.exit_status, 0);
  }
}

// A retry is for a printer that sent nothing. Once bytes have arrived, a wrong reply is final, and
// the number in the error is the count of bytes read.
TEST(StatusReport, ShortOrForeignReplyFailsAtOnceWithoutASecondRequest) {
  ReplyFields fields;
  std::string good = StatusReplyBytes(fields);
  std::string foreign = good;
  // Keeps the full 20 bytes and spoils just the second one, so the length check passes and the
  // header check alone has to refuse the reply.
  foreign[1] = 'P';
  struct Case {
    std::string reply;
    std::string error;
  };
  const Case cases[] = {
      {good.substr(0, 19), "ERROR: CupsZeltoCmdReportLevels(): I can't get status(19)."},
      {good.substr(0, 1), "ERROR: CupsZeltoCmdReportLevels(): I can't get status(1)."},
      {foreign, "ERROR: CupsZeltoCmdReportLevels(): I can't get status(20)."},
      {"XX" + good.substr(2), "ERROR: CupsZeltoCmdReportLevels(): I can't get status(20)."},
  };
  for (const Case& c : cases) {
    CommandRun run = ReportWith({Answer(c.reply)});
    std::vector<std::string> expected = {"NOTICE: CupsZeltoCmdReportLevels(): Started ...", c.error,
                                         "STATE: +offline-report"};
    EXPECT_EQ(ReportLines(run.result), expected);
    EXPECT_EQ(run.requests, 1);
    // Well below the 10-second wait, so the filter cannot have waited for the missing byte of a
    // 19-byte reply.
    EXPECT_LT(run.result.seconds, 5);
  }
}

TEST(StatusReport, LongReplyIsReadUpToItsFirst256Bytes) {
  ReplyFields fields;
  // 1020 bytes in all. The valid reply comes first, so the report must match that of a reply
  // without the tail.
  std::string reply = StatusReplyBytes(fields) + std::string(1000, 'C');
  CommandRun run = ReportWith({Answer(reply)});
  std::vector<std::string> lines = ReportLines(run.result);
  ASSERT_EQ(lines.size(), 13u) << run.result.err;
  EXPECT_EQ(lines[5], "ATTR: marker-levels=72,72,72,72,72");
  EXPECT_EQ(run.requests, 1);
}

// What is left of a long reply is not the answer to the next request: the second report
// gives the ribbon of its own reply, not one read from the leftover 'C' bytes.
TEST(StatusReport, SecondReportReadsItsOwnReplyAfterALongOne) {
  ReplyFields first;  // YMCKO, Standard
  ReplyFields second;
  second.ribbon_info = 0x01;  // YMCKOK, Premium
  second.remaining = 100;
  CommandJob job;
  job.commands = "#CUPS-COMMAND\nReportLevels\nReportLevels\n";
  job.ppd = TestPpd();
  // This reply is 320 bytes long, so a read of 256 leaves 64 bytes behind. They must be dropped
  // before the second request, or the second report would take them for its reply.
  job.answers = {Answer(StatusReplyBytes(first) + std::string(300, 'C')),
                 Answer(StatusReplyBytes(second))};
  CommandRun run = RunCommandFilter(job);
  std::vector<std::string> lines = ReportLines(run.result);
  ASSERT_EQ(lines.size(), 26u) << run.result.err;
  EXPECT_EQ(lines[1], "NOTICE: CupsZeltoCmdReportLevels(): ribbon= 0, type= Standard");
  // The second report starts at index 13, so its lines are those of a single report plus 13: 14 is
  // its ribbon, 18 its levels, 19 and 20 its defaults.
  EXPECT_EQ(lines[14], "NOTICE: CupsZeltoCmdReportLevels(): ribbon= 1, type= Premium");
  // 100 * 10 / 25 = 40, given six times for the six markers of YMCKOK. The first report's ribbon
  // would give five levels of 72.
  EXPECT_EQ(lines[18], "ATTR: marker-levels=40,40,40,40,40,40");
  EXPECT_EQ(lines[19], "PPD: DefaultZeltoRibbon=YMCKOK");
  EXPECT_EQ(lines[20], "PPD: DefaultColorModel=Premium");
  EXPECT_EQ(run.requests, 2);
  EXPECT_EQ(run.result.exit_status, 0);
}

// End of file counts as no answer, so the request is repeated, but each read returns at once. The
// error text is the same as for a silent printer; only the short run time tells the two apart.
TEST(StatusReport, ClosedBackChannelFailsWithAReadOfZeroAfterTwoRequests) {
  CommandRun run = ReportWith({HangUp()});
  std::vector<std::string> expected = {"NOTICE: CupsZeltoCmdReportLevels(): Started ...",
                                       "ERROR: CupsZeltoCmdReportLevels(): I can't get status(0).",
                                       "STATE: +offline-report"};
  EXPECT_EQ(ReportLines(run.result), expected);
  EXPECT_EQ(run.result.out, StatusRequestBytes() + StatusRequestBytes());
  EXPECT_LT(run.result.seconds, 5);
}

TEST(StatusReport, NoBackChannelFailsWithAReadError) {
  // Launches the program directly, since this case needs a run without the back channel that the
  // other tests answer through.
  Launch launch;
  launch.program = ZELTO_ZELTOCOMMAND;
  // The usual CUPS filter arguments: job id, user, title, copies and options. With no file name as
  // a sixth argument, the commands are read from standard input.
  launch.args = {"7", "tester", "maintenance", "1", ""};
  launch.env["PPD"] = TestPpd();
  launch.stdin_data = kReportCommand;
  RunResult result = zt::Run(launch);  // descriptor 3 closed
  std::vector<std::string> expected = {"NOTICE: CupsZeltoCmdReportLevels(): Started ...",
                                       "ERROR: CupsZeltoCmdReportLevels(): I can't get status(-1).",
                                       "STATE: +offline-report"};
  EXPECT_EQ(ReportLines(result), expected);
  // A read error (-1) is retried once, just like a read of zero bytes.
  EXPECT_EQ(result.out, StatusRequestBytes() + StatusRequestBytes());
  EXPECT_LT(result.seconds, 5);
}

// The two slow cases: a printer that stays silent for the whole 10-second wait.
TEST(StatusReportSlow, SilentPrinterGetsTwoRequestsTenSecondsApartThenTheError) {
  CommandRun run = ReportWith({Silence(), Silence()});
  std::vector<std::string> expected = {"NOTICE: CupsZeltoCmdReportLevels(): Started ...",
                                       "ERROR: CupsZeltoCmdReportLevels(): I can't get status(0).",
                                       "STATE: +offline-report"};
  EXPECT_EQ(ReportLines(run.result), expected);
  EXPECT_EQ(run.requests, 2);
  ASSERT_EQ(run.request_times.size(), 2u);
  // The second request goes out only when the first wait has run out, which puts the two about 10
  // seconds apart.
  EXPECT_NEAR(run.request_times[1] - run.request_times[0], 10.0, 1.0);
  // Two full waits of 10 seconds each; a third try would take the run to about 30.
  EXPECT_NEAR(run.result.seconds, 20.0, 2.0);
  EXPECT_EQ(run.result.exit_status, 0);
}

// A late answer is as good as a first one: the report is complete, with no error line and no trace
// of the failed first try.
TEST(StatusReportSlow, ReplyToTheSecondRequestGivesTheFullReport) {
  ReplyFields fields;
  CommandRun run = ReportWith({Silence(), Answer(StatusReplyBytes(fields))});
  std::vector<std::string> lines = ReportLines(run.result);
  ASSERT_EQ(lines.size(), 13u) << run.result.err;
  EXPECT_EQ(lines[5], "ATTR: marker-levels=72,72,72,72,72");
  EXPECT_EQ(run.result.out, StatusRequestBytes() + StatusRequestBytes());
  // Only the first wait is spent in full. The second ends as soon as the reply arrives, so the
  // total stays near 10 seconds and not 20.
  EXPECT_NEAR(run.result.seconds, 10.0, 2.0);
}

}  // namespace
}  // namespace zt
