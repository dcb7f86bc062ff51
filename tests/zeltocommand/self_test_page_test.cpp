// self_test_page_test.cpp - "PrintSelfTestPage": which file is sent, and how much of it.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "command_harness.h"
#include "self_test.h"

namespace zt {
namespace {

const char* const kRibbonNames[] = {"YMCKO", "YMCKOK", "hYMCKO", "KO",     "K",
                                    "BO",    "B",      "BYMCKO", "YMCKFO", "REWRITABLE"};

// 'FileName()' - The self-test file name of the model and ribbon code.
std::string FileName(char model, int ribbon) {
  return std::string("cardprinter_zelto_") + model + "_" + std::to_string(ribbon) + ".prn";
}

// 'FullDataDir()' - A data directory with all twenty self-test files, each holding its own name.
std::string FullDataDir() {
  std::string dir = TempDir();
  EXPECT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
  for (char model : {'s', 'p'}) {
    for (int ribbon = 0; ribbon < 10; ++ribbon) {
      WriteFile(dir + "/data/" + FileName(model, ribbon), FileName(model, ribbon));
    }
  }
  return dir;
}

struct SelfTestRun {
  RunResult result;
  std::string notice;  // the "NOTICE: prn= " line, empty when there is none
};

// 'PrintSelfTest()' - Run the self-test command: the filter's result and its prn= notice.
SelfTestRun PrintSelfTest(const std::string& options,
                          const std::vector<std::pair<std::string, std::string>>& ppd_defaults,
                          std::optional<std::string> data_dir,
                          const std::string& commands = "PrintSelfTestPage\n") {
  CommandJob job;
  job.commands = commands;
  job.options = options;
  job.ppd = TestPpd(ppd_defaults);
  job.env["CUPS_DATADIR"] = data_dir;
  SelfTestRun run;
  run.result = RunCommandFilter(job).result;
  for (const std::string& line : run.result.ErrLines()) {
    if (line.rfind("NOTICE: prn= ", 0) == 0) run.notice = line;
  }
  return run;
}

TEST(SelfTestPage, EachRibbonAndColourModelPicksItsOwnFile) {
  std::string dir = FullDataDir();
  for (int ribbon = 0; ribbon < 10; ++ribbon) {
    for (const char* model : {"Standard", "Premium"}) {
      std::string name = FileName(model[0] == 'P' ? 'p' : 's', ribbon);
      SelfTestRun run = PrintSelfTest(
          std::string("ZeltoRibbon=") + kRibbonNames[ribbon] + " ColorModel=" + model, {}, dir);
      EXPECT_EQ(run.notice, "NOTICE: prn= " + dir + "/data/" + name);
      EXPECT_EQ(run.result.out, name);
    }
  }
}

TEST(SelfTestPage, JobOptionWinsOverThePpdDefault) {
  std::string dir = FullDataDir();
  struct Case {
    std::string options;
    std::vector<std::pair<std::string, std::string>> ppd;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"ZeltoRibbon=YMCKFO", {{"ColorModel", "Premium"}}, "cardprinter_zelto_p_8.prn"},
      {"", {{"ColorModel", "Standard"}}, "cardprinter_zelto_s_0.prn"},
      {"", {{"ZeltoRibbon", "KO"}, {"ColorModel", "Premium"}}, "cardprinter_zelto_p_3.prn"},
      {"ZeltoRibbon=BO", {{"ZeltoRibbon", "KO"}}, "cardprinter_zelto_s_5.prn"},
      {"ColorModel=Standard", {{"ColorModel", "Premium"}}, "cardprinter_zelto_s_0.prn"},
      // Values are compared exactly: a wrong case names no ribbon, which is YMCKO.
      {"ZeltoRibbon=ymcko ColorModel=premium", {}, "cardprinter_zelto_s_0.prn"},
      {"ZeltoRibbon=Unknown", {{"ZeltoRibbon", "K"}}, "cardprinter_zelto_s_0.prn"},
  };
  for (const Case& c : cases) {
    SelfTestRun run = PrintSelfTest(c.options, c.ppd, dir);
    EXPECT_EQ(run.notice, "NOTICE: prn= " + dir + "/data/" + c.file) << c.options;
    EXPECT_EQ(run.result.out, c.file) << c.options;
  }
}

TEST(SelfTestPage, WithoutDataDirectoryTheDistributionPathIsUsed) {
  for (std::optional<std::string> data_dir : {std::optional<std::string>(), {""}}) {
    SelfTestRun run = PrintSelfTest("ZeltoRibbon=KO ColorModel=Premium", {}, data_dir);
    EXPECT_EQ(run.notice, "NOTICE: prn= /usr/share/cups/data/cardprinter_zelto_p_3.prn");
  }
}

TEST(SelfTestPage, MissingOrEmptyFileSendsNothingAndTheLoopGoesOn) {
  std::string dir = TempDir();
  ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
  WriteFile(dir + "/data/cardprinter_zelto_s_4.prn", "");
  ASSERT_EQ(mkdir((dir + "/data/cardprinter_zelto_s_6.prn").c_str(), 0755), 0);
  for (const char* ribbon : {"KO", "K", "B"}) {  // missing, empty, a directory
    SelfTestRun run =
        PrintSelfTest(std::string("ZeltoRibbon=") + ribbon, {}, dir, "PrintSelfTestPage\nClean\n");
    EXPECT_NE(run.notice, "") << ribbon;
    EXPECT_EQ(run.result.out, "") << ribbon;
    std::vector<std::string> lines = run.result.ErrLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "ERROR: zeltocommand: Invalid command\"Clean\"");
    EXPECT_EQ(lines.back(), "DEBUG: zeltocommand: Finished ...");
    EXPECT_EQ(run.result.exit_status, 0);
  }
}

// A printer that cannot take the card (standard output fails, here on /dev/full) ends the job
// with an error and status 1; the commands after it are not run.
TEST(SelfTestPage, FailedWriteToThePrinterFailsTheJob) {
  std::string dir = FullDataDir();
  Launch launch;
  launch.program = ZELTO_ZELTOCOMMAND;
  launch.args = {"7", "tester", "maintenance", "1", "ZeltoRibbon=KO"};
  launch.output_path = "/dev/full";
  launch.env["PPD"] = TestPpd();
  launch.env["CUPS_DATADIR"] = dir;
  launch.stdin_data = "PrintSelfTestPage\nClean\n";
  RunResult result = zt::Run(launch);
  std::vector<std::string> lines = result.ErrLines();
  ASSERT_GE(lines.size(), 2u) << result.err;
  EXPECT_EQ(lines[lines.size() - 2], "ERROR: zeltocommand: Fail to write to the printer");
  EXPECT_EQ(lines.back(), "DEBUG: zeltocommand: Finished ...");
  EXPECT_EQ(result.err.find("Clean"), std::string::npos);
  EXPECT_EQ(result.exit_status, 1);
}

TEST(SelfTestPage, FileLongerThanFiveMebibytesIsCutThere) {
  std::string dir = TempDir();
  ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
  std::string contents(6000000, '\0');
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7 + i / 251);
  WriteFile(dir + "/data/cardprinter_zelto_s_0.prn", contents);
  SelfTestRun run = PrintSelfTest("", {}, dir);
  ASSERT_EQ(run.result.out.size(), 5242880u);
  EXPECT_TRUE(run.result.out == contents.substr(0, 5242880));
}

TEST(SelfTestPage, PathThatDoesNotFitIsNotOpened) {
  // A real file whose path is longer than the driver takes: it must not be opened by a cut name.
  std::string dir = TempDir();
  while (dir.size() < 300) {
    dir += "/long-directory-name";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  }
  ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
  WriteFile(dir + "/data/cardprinter_zelto_s_0.prn", "card");
  SelfTestRun run = PrintSelfTest("", {}, dir);
  EXPECT_EQ(run.notice, "NOTICE: prn= " + dir + "/data/cardprinter_zelto_s_0.prn");
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.exit_status, 0);
}

// The command loop goes on after a self-test card that could not be sent, so the difference
// between a card sent and none is the result alone: called in-process, a file without bytes
// (empty, or a directory that cannot be read) is no card, and nothing goes to the printer.
TEST(SelfTestPage, AFileWithoutBytesIsNoCard) {
  std::string dir = TempDir();
  ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
  WriteFile(dir + "/data/cardprinter_zelto_s_0.prn", "card");
  WriteFile(dir + "/data/cardprinter_zelto_s_4.prn", "");
  ASSERT_EQ(mkdir((dir + "/data/cardprinter_zelto_s_6.prn").c_str(), 0755), 0);
  ASSERT_EQ(setenv("CUPS_DATADIR", dir.c_str(), 1), 0);
  const struct {
    const char* options;
    int result;
    const char* out;
  } cases[] = {
      {"ZeltoRibbon=YMCKO", 1, "card"},
      {"ZeltoRibbon=K", -1, ""},   // empty
      {"ZeltoRibbon=B", -1, ""},   // a directory
      {"ZeltoRibbon=KO", -1, ""},  // missing
  };
  for (const auto& c : cases) {
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(c.options, 0, &options);
    testing::internal::CaptureStdout();
    const int result = CupsZeltoCmdPrintSelfTestPage(count, options, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.options;
    EXPECT_EQ(result, c.result) << c.options;
    cupsFreeOptions(count, options);
  }
  unsetenv("CUPS_DATADIR");
}

}  // namespace
}  // namespace zt
