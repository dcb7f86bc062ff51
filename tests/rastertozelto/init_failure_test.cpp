// init_failure_test.cpp - The raster filter run in this process, so that the page's buffers can
// be made to run out: a page whose configuration cannot be built ends the job cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "buffer.h"
#include "raster_filter.h"
#include "test_support.h"

namespace {

struct InProcessRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Points file descriptor fd at path until destroyed, then gives it back.
class Redirect {
 public:
  // 'Redirect()' - Point fd at the file path, keeping the descriptor it had.
  Redirect(int fd, const std::string& path) : fd_(fd), saved_(dup(fd)) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(file, 0) << path;
    if (file >= 0) {
      dup2(file, fd);
      close(file);
    }
  }
  // '~Redirect()' - Give fd back the descriptor it had.
  ~Redirect() {
    dup2(saved_, fd_);
    close(saved_);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int fd_;
  int saved_;
};

// 'RunFilterFailingAllocation()' - Run the filter's entry as cupsd starts the program, on the
// raster file, with the n-th buffer request from its start refused (0: none).
InProcessRun RunFilterFailingAllocation(const std::string& options, const std::string& raster,
                                        int n) {
  const std::string dir = zt::TempDir();
  const std::string ppd = dir + "/queue.ppd";
  zt::WritePpd(ppd);
  setenv("PPD", ppd.c_str(), 1);
  std::vector<std::string> args = {"card", "1", "tester", "card job", "1", options, raster};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  InProcessRun run;
  std::fflush(stdout);
  std::fflush(stderr);
  {
    Redirect out(STDOUT_FILENO, dir + "/out");
    Redirect err(STDERR_FILENO, dir + "/err");
    FailNthAllocationForTest(n);
    run.status = RunRasterFilter(static_cast<int>(args.size()), argv.data());
    FailNthAllocationForTest(0);
    std::fflush(stdout);
    std::fflush(stderr);
  }
  unsetenv("PPD");
  run.out = zt::ReadFile(dir + "/out");
  run.err = zt::ReadFile(dir + "/err");
  return run;
}

// 'EndsWith()' - Whether text ends with end.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The configuration holds the page's five buffers, the four bitmaps and the PRN job buffer, and
// they are the first the filter asks for: whichever of them is refused, the page is not read, the
// job ends with the failure and the finishing line, and nothing reaches the printer.
TEST(InitFailure, ARefusedPageBufferEndsTheJob) {
  const std::string raster = zt::TempDir() + "/job.ras";
  zt::WriteRaster(raster, {zt::SolidPage(24, 16, 0, 90, 200), zt::SolidPage(24, 16, 0, 0, 0)});
  // The first page's colour bitmap, which its rows are read into, and its job buffer, taken once
  // the rows are read (the second request is the rows' own read buffer).
  for (int n : {1, 3}) {
    const InProcessRun run = RunFilterFailingAllocation("ZeltoSide=Front", raster, n);
    EXPECT_EQ(run.status, 1) << "buffer " << n;
    EXPECT_EQ(run.err.rfind("NOTICE: rastertozelto: Started ...\n", 0), 0u) << run.err;
    EXPECT_TRUE(EndsWith(run.err,
                         "\nERROR: rastertozelto: Fail to init zelto configuration\n"
                         "DEBUG: rastertozelto: Finished ...\n"))
        << "buffer " << n << ":\n"
        << run.err;
    EXPECT_EQ(run.err.find("Orientation="), std::string::npos) << "buffer " << n;
    EXPECT_TRUE(run.out.empty()) << "buffer " << n;
  }
  // With every buffer granted the same job prints both cards.
  const InProcessRun good = RunFilterFailingAllocation("ZeltoSide=Front", raster, 0);
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_NE(good.err.find("NOTICE: printing 2-1 ... ...\n"), std::string::npos) << good.err;
  EXPECT_FALSE(good.out.empty());
}

}  // namespace
