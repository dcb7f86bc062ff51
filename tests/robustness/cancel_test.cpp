// cancel_test.cpp - cupsd cancels a job with SIGTERM: the filters end promptly, every PRN job
// already on standard output is whole, and the run ends with status 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "prn_reader.h"
#include "run_checks.h"
#include "test_support.h"

namespace {

using zt::HasLine;
using zt::WholeJobs;

const char* const kCanceled = "NOTICE: rastertozelto: Canceled ...";
// A canceled run has failed: its last line leaves the cancel message standing.
const char* const kFinished = "DEBUG: rastertozelto: Finished ...";

// 'CardPage()' - A card-size page: its PRN job is far larger than a pipe holds, so the signal finds
// the filter inside the write of a job.
zt::RasterPage CardPage(uint32_t copies) {
  zt::RasterPage page = zt::SolidPage(1016, 648, 30, 120, 200);
  page.num_copies = copies;
  return page;
}

// 'CancelAfterFirstOutput()' - Run rastertozelto on the pages and send SIGTERM once the first bytes
// of output are there; the run, and the seconds from the signal to the end in *after.
zt::RunResult CancelAfterFirstOutput(const std::vector<zt::RasterPage>& pages, double* after) {
  std::string ppd = zt::TempDir() + "/queue.ppd";
  zt::WritePpd(ppd, {{"ZeltoSide", "Front"}});
  std::string raster = zt::TempDir() + "/job.ras";
  zt::WriteRaster(raster, pages);
  zt::Launch launch;
  launch.program = ZELTO_RASTERTOZELTO;
  launch.argv0 = "card";
  launch.args = {"1", "tester", "canceled job", "1", "", raster};
  launch.env["PPD"] = ppd;
  launch.timeout_seconds = 60;
  double signalled = -1;
  launch.watch = [&](pid_t pid, const std::string& out, double seconds) {
    if (signalled < 0 && !out.empty()) {
      kill(pid, SIGTERM);
      signalled = seconds;
    }
  };
  zt::RunResult run = zt::Run(launch);
  EXPECT_GE(signalled, 0) << "the filter wrote nothing";
  *after = run.seconds - signalled;
  return run;
}

TEST(Cancel, RasterFilterEndsWithTheJobsItWroteWhole) {
  double after = 0;
  zt::RunResult run = CancelAfterFirstOutput(
      {CardPage(2), CardPage(2), CardPage(2), CardPage(2), CardPage(2), CardPage(2)}, &after);
  EXPECT_EQ(run.term_signal, 0) << "killed instead of ending";
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_LT(after, 5.0);
  EXPECT_TRUE(HasLine(run, kCanceled)) << run.err;
  EXPECT_TRUE(HasLine(run, kFinished));
  std::vector<PrnJob> jobs = WholeJobs(run);
  EXPECT_GE(jobs.size(), 1u);
  EXPECT_LT(jobs.size(), 12u) << "the cancel was not taken";
}

// A header may ask for any number of copies; the job then runs until cupsd cancels it.
TEST(Cancel, HugeNumCopiesStopsAtTheCancel) {
  double after = 0;
  zt::RunResult run = CancelAfterFirstOutput({CardPage(0x7FFFFFFF)}, &after);
  EXPECT_EQ(run.term_signal, 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_LT(after, 5.0);
  EXPECT_TRUE(HasLine(run, kCanceled));
  EXPECT_GE(WholeJobs(run).size(), 1u);
}

TEST(Cancel, CommandFilterStopsWaitingForThePrinterAndRunsNoFurtherCommand) {
  std::string ppd = zt::TempDir() + "/queue.ppd";
  zt::WritePpd(ppd);
  zt::Launch launch;
  launch.program = ZELTO_ZELTOCOMMAND;
  launch.argv0 = "card";
  launch.args = {"1", "tester", "levels", "1", ""};
  launch.env["PPD"] = ppd;
  launch.stdin_data = "#CUPS-COMMAND\nReportLevels\nReportLevels\n";
  launch.backchannel = true;  // held open, the printer never answers
  double signalled = -1;
  launch.watch = [&](pid_t pid, const std::string& out, double seconds) {
    if (signalled < 0 && out.size() >= 11 && seconds > 0.3) {
      kill(pid, SIGTERM);
      signalled = seconds;
    }
  };
  zt::RunResult run = zt::Run(launch);
  ASSERT_GE(signalled, 0);
  EXPECT_EQ(run.term_signal, 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_LT(run.seconds - signalled, 2.0) << "waited out the printer's timeout";
  EXPECT_EQ(run.out.size(), 11u) << "a further status request was sent";
  EXPECT_TRUE(HasLine(run, "NOTICE: zeltocommand: Canceled ...")) << run.err;
  EXPECT_TRUE(HasLine(run, "DEBUG: zeltocommand: Finished ..."));
}

// cupsd cancels every filter of the job at once: the one before ours ends and the raster
// stream stops in the middle of a page. That is the cancel, not a broken stream.
TEST(Cancel, RasterStreamEndingAtTheCancelIsNoReadError) {
  std::string ppd = zt::TempDir() + "/queue.ppd";
  zt::WritePpd(ppd, {{"ZeltoSide", "Front"}});
  std::string stream = zt::RasterBytes({zt::SolidPage(16, 12, 0, 0, 0), CardPage(1)});
  zt::Launch launch;
  launch.program = ZELTO_RASTERTOZELTO;
  launch.argv0 = "card";
  launch.args = {"1", "tester", "canceled job", "1", ""};
  launch.env["PPD"] = ppd;
  launch.stdin_data = stream.substr(0, stream.size() / 2);
  launch.hold_input_seconds = 1.0;
  bool signalled = false;
  launch.watch = [&](pid_t pid, const std::string& out, double seconds) {
    // Page 1 is out and the filter waits for the rest of page 2.
    if (!signalled && !out.empty() && seconds > 0.3) {
      kill(pid, SIGTERM);
      signalled = true;
    }
  };
  zt::RunResult run = zt::Run(launch);
  ASSERT_TRUE(signalled);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(WholeJobs(run).size(), 1u);
  EXPECT_TRUE(HasLine(run, kCanceled)) << run.err;
  EXPECT_FALSE(HasLine(run, "ERROR: rastertozelto: Fail to read raster data"));
}

// The self-test card goes out in one write of megabytes; a cancel in the middle of it must
// neither cut it nor let the next card start.
TEST(Cancel, CommandFilterSendsTheSelfTestCardWholeOrNotAtAll) {
  std::string data_dir = zt::TempDir();
  mkdir((data_dir + "/data").c_str(), 0755);
  std::string card(3 << 20, '\0');
  for (size_t i = 0; i < card.size(); ++i) card[i] = static_cast<char>(i * 31 % 251);
  zt::WriteFile(data_dir + "/data/cardprinter_zelto_s_0.prn", card);
  std::string ppd = zt::TempDir() + "/queue.ppd";
  zt::WritePpd(ppd);
  zt::Launch launch;
  launch.program = ZELTO_ZELTOCOMMAND;
  launch.argv0 = "card";
  launch.args = {"1", "tester", "self test", "1", ""};
  launch.env["PPD"] = ppd;
  launch.env["CUPS_DATADIR"] = data_dir;
  launch.stdin_data = "#CUPS-COMMAND\nPrintSelfTestPage\nPrintSelfTestPage\n";
  bool signalled = false;
  launch.watch = [&](pid_t pid, const std::string& out, double) {
    if (!signalled && !out.empty()) {
      kill(pid, SIGTERM);
      signalled = true;
    }
  };
  zt::RunResult run = zt::Run(launch);
  ASSERT_TRUE(signalled);
  EXPECT_EQ(run.term_signal, 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out.size(), card.size());
  EXPECT_TRUE(run.out == card) << "the card was not sent whole";
  EXPECT_TRUE(HasLine(run, "NOTICE: zeltocommand: Canceled ..."));
}

}  // namespace
