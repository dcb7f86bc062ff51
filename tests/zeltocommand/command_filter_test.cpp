// command_filter_test.cpp - The command loop of zeltocommand: arguments, command file, PPD.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command_harness.h"

namespace zt {
namespace {

// Runs the zeltocommand filter on small command files and checks what the loop logs, what it sends
// to the printer and how it exits. JobWith() builds a job that can succeed, with a PPD, a data
// directory from SelfTestDataDir() and canned status replies, and a test changes just the part it
// is about. RunCommandFilter() then yields standard error, standard output and the exit status.
// LoopLines() narrows the log to the loop's own lines, so that report lines don't disturb exact
// comparisons. The argument count test launches the program directly instead.
const char kStarted[] = "NOTICE: zeltocommand: Started ...";
const char kFinished[] = "NOTICE: zeltocommand: Finished ...";
// After an ERROR line the last line is a debug line, so that the queue keeps showing the reason.
const char kFinishedAfterError[] = "DEBUG: zeltocommand: Finished ...";
const char kSelfTestBytes[] = "self-test card";

// 'SelfTestDataDir()' - A data directory holding the YMCKO self-test file.
std::string SelfTestDataDir() {
  std::string dir = TempDir();
  std::string data = dir + "/data";
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value.
  EXPECT_EQ(mkdir(data.c_str(), 0755), 0);
  // The name stands for the Standard colour model (s) and ribbon code 0; a job that picks another
  // ribbon or model would not find a card here.
  WriteFile(data + "/cardprinter_zelto_s_0.prn", kSelfTestBytes);
  return dir;
}

// 'JobWith()' - A command job with the test PPD, the self-test data and two status replies ready.
CommandJob JobWith(const std::string& commands) {
  CommandJob job;
  job.commands = commands;
  job.ppd = TestPpd();
  job.env["CUPS_DATADIR"] = SelfTestDataDir();
  // Two replies cover the longest job here, which runs ReportLevels twice; a test with more
  // reports needs more answers.
  job.answers = {Answer(StatusReplyBytes({})), Answer(StatusReplyBytes({}))};
  return job;
}

// 'LoopLines()' - The lines of standard error that belong to the command loop itself.
std::vector<std::string> LoopLines(const RunResult& result) {
  std::vector<std::string> lines;
  for (const std::string& line : result.ErrLines()) {
    // Searched for anywhere in the line, because a level such as "NOTICE: " or "ERROR: " comes
    // first.
    if (line.find("zeltocommand: ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// 'Count()' - How often line appears among lines.
int Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

TEST(CommandLoop, CommentsAndBlankLinesAreSkippedAndEachCommandIsNamed) {
  CommandRun run = RunCommandFilter(JobWith("#CUPS-COMMAND\n\n# a comment\n   \nReportLevels\n"));
  std::vector<std::string> expected = {kStarted, "NOTICE: zeltocommand: config: ReportLevels",
                                       kFinished};
  EXPECT_EQ(LoopLines(run.result), expected);
  // One ReportLevels gives 13 report lines, so two give the 26 expected further down.
  EXPECT_EQ(ReportLines(run.result).size(), 13u);
  EXPECT_EQ(run.result.out, StatusRequestBytes());
  EXPECT_EQ(run.result.exit_status, 0);
}

TEST(CommandLoop, CommandsMatchWhateverTheirCase) {
  CommandRun run = RunCommandFilter(JobWith("reportlevels\nPRINTSELFTESTPAGE\n"));
  std::vector<std::string> expected = {kStarted, "NOTICE: zeltocommand: config: reportlevels",
                                       "NOTICE: zeltocommand: config: PRINTSELFTESTPAGE",
                                       kFinished};
  // The log repeats each name as the command file spells it, not in one fixed spelling.
  EXPECT_EQ(LoopLines(run.result), expected);
  EXPECT_EQ(run.result.out, StatusRequestBytes() + kSelfTestBytes);
}

TEST(CommandLoop, WordsAfterTheCommandAreIgnored) {
  CommandRun run = RunCommandFilter(JobWith("PrintSelfTestPage now please\n"));
  std::vector<std::string> lines = LoopLines(run.result);
  // Count() compares whole lines, so a notice that also held "now please" would count as 0.
  EXPECT_EQ(Count(lines, "NOTICE: zeltocommand: config: PrintSelfTestPage"), 1);
  EXPECT_EQ(run.result.out, kSelfTestBytes);
}

TEST(CommandLoop, UnknownCommandIsReportedAndTheLoopGoesOn) {
  CommandRun run = RunCommandFilter(JobWith("Clean\nPrintSelfTestPage\n"));
  std::vector<std::string> expected = {kStarted, "NOTICE: zeltocommand: config: Clean",
                                       "ERROR: zeltocommand: Invalid command\"Clean\"",
                                       "NOTICE: zeltocommand: config: PrintSelfTestPage",
                                       kFinishedAfterError};
  EXPECT_EQ(LoopLines(run.result), expected);
  EXPECT_EQ(run.result.out, kSelfTestBytes);
  // An unknown command changes the closing line to DEBUG but leaves the exit status at 0.
  EXPECT_EQ(run.result.exit_status, 0);
}

TEST(CommandLoop, CommandsRunInFileOrderAsOftenAsTheyAppear) {
  CommandRun run = RunCommandFilter(JobWith("ReportLevels\nPrintSelfTestPage\nReportLevels\n"));
  // Output is one stream, so request, card, request in this sequence proves the order as well as
  // the number of runs.
  EXPECT_EQ(run.result.out, StatusRequestBytes() + kSelfTestBytes + StatusRequestBytes());
  std::vector<std::string> report = ReportLines(run.result);
  EXPECT_EQ(report.size(), 26u);
  EXPECT_EQ(Count(report, "ATTR: marker-levels=72,72,72,72,72"), 2);
}

TEST(CommandLoop, EmptyCommandFileOnlyStartsAndFinishes) {
  for (const std::string& commands : {std::string(), std::string("#CUPS-COMMAND\n")}) {
    CommandRun run = RunCommandFilter(JobWith(commands));
    // Compares all of standard error, not just LoopLines(), so any extra message fails the test.
    EXPECT_EQ(run.result.ErrLines(), (std::vector<std::string>{kStarted, kFinished}));
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.exit_status, 0);
  }
}

TEST(CommandLoop, CommandFileCanBeNamedByArgumentSix) {
  // The job's own commands stay empty, so the card in the output can only come from the named
  // file.
  CommandJob job = JobWith("");
  std::string path = TempDir() + "/commands";
  WriteFile(path, "#CUPS-COMMAND\nPrintSelfTestPage\n");
  job.file = path;
  CommandRun run = RunCommandFilter(job);
  EXPECT_EQ(run.result.out, kSelfTestBytes);
  EXPECT_EQ(run.result.exit_status, 0);
}

TEST(CommandLoop, MissingCommandFileFailsAfterAPause) {
  CommandJob job = JobWith("");
  std::string path = TempDir() + "/no-such-file";
  job.file = path;
  CommandRun run = RunCommandFilter(job);
  EXPECT_EQ(run.result.ErrLines(),
            (std::vector<std::string>{kStarted, "ERROR: zeltocommand: Fail to open " + path}));
  EXPECT_EQ(run.result.exit_status, 1);
  // Only a lower bound is checked, so a slow machine can't fail the test.
  EXPECT_GE(run.result.seconds, 0.9);
}

TEST(CommandLoop, WithoutAPpdNoCommandRuns) {
  // Two cases: no PPD given at all, and a path at which no file exists.
  for (std::optional<std::string> ppd :
       {std::optional<std::string>(), std::optional<std::string>(TempDir() + "/missing.ppd")}) {
    CommandJob job = JobWith("ReportLevels\nPrintSelfTestPage\n");
    job.ppd = ppd;
    CommandRun run = RunCommandFilter(job);
    EXPECT_EQ(run.result.ErrLines(),
              (std::vector<std::string>{kStarted, "ERROR: zeltocommand: Fail to open ppd file",
                                        kFinishedAfterError}));
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.exit_status, 0);
  }
}

TEST(CommandLoop, WrongArgumentCountFailsWithoutFinishing) {
  // CUPS runs a filter with five or six arguments; 4 and 7 lie just outside that range.
  for (size_t count : {0u, 4u, 7u}) {
    Launch launch;
    launch.program = ZELTO_ZELTOCOMMAND;
    for (size_t i = 0; i < count; ++i) launch.args.push_back("1");
    // The PPD and the command are good, which leaves the argument count as the only reason to
    // fail.
    launch.env["PPD"] = TestPpd();
    launch.stdin_data = "ReportLevels\n";
    RunResult result = zt::Run(launch);
    EXPECT_EQ(result.ErrLines(), (std::vector<std::string>{
                                     kStarted, "ERROR: zeltocommand: Wrong number of arguments"}))
        << count;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exit_status, 1);
  }
}

}  // namespace
}  // namespace zt
