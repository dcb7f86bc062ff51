// memory_test.cpp - Memory that does not grow with the job, and valgrind memcheck runs of both
// filters without an error or a leak.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command_harness.h"
#include "test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // ASan keeps freed memory aside and runs no valgrind
#else
constexpr bool kSanitized = false;
#endif

// 'WriteJob()' - Write a job of pages of alternating colours, compressed, as the PPD's RIP would.
std::string WriteJob(int pages, uint32_t width, uint32_t height) {
  std::string path = zt::TempDir() + "/job.ras";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
  std::vector<uint8_t> row(3 * width);
  for (int page = 0; page < pages; ++page) {
    cups_page_header2_t header = zt::RasterHeader(zt::SolidPage(width, height, 255, 255, 255));
    cupsRasterWriteHeader2(raster, &header);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        row[3 * x] = static_cast<uint8_t>(x + page);
        row[3 * x + 1] = static_cast<uint8_t>(y * 3);
        row[3 * x + 2] = (x / 32 + y / 32 + page) % 2 ? 0 : 255;
      }
      cupsRasterWritePixels(raster, row.data(), row.size());
    }
  }
  cupsRasterClose(raster);
  close(fd);
  return path;
}

// 'PrintJob()' - Run rastertozelto on a raster file with the queue's PPD, its output discarded.
zt::RunResult PrintJob(const std::string& raster, const std::string& options) {
  zt::Launch launch;
  launch.program = ZELTO_RASTERTOZELTO;
  launch.argv0 = "card";
  launch.args = {"1", "tester", "long job", "1", options, raster};
  launch.env["PPD"] = std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd";
  launch.timeout_seconds = 120;
  launch.discard_output = true;
  return zt::Run(launch);
}

TEST(Memory, TwoHundredPagesNeedNoMoreThanTwo) {
  if (kSanitized) GTEST_SKIP() << "peak memory means nothing under AddressSanitizer";
  const std::string options = "ZeltoSide=Both ZeltoRibbon=YMCKO Track1=%41B123";
  zt::RunResult two = PrintJob(WriteJob(2, 508, 324), options);
  zt::RunResult many = PrintJob(WriteJob(200, 508, 324), options);
  ASSERT_EQ(two.exit_status, 0) << two.err;
  ASSERT_EQ(many.exit_status, 0) << many.err;
  RecordProperty("peak_rss_kb_2_pages", static_cast<int>(two.peak_rss_kb));
  RecordProperty("peak_rss_kb_200_pages", static_cast<int>(many.peak_rss_kb));
  // Each page holds some 40 MB while it is converted; 200 pages must not hold more.
  EXPECT_LE(many.peak_rss_kb, two.peak_rss_kb + 4096)
      << "2 pages: " << two.peak_rss_kb << " kB, 200 pages: " << many.peak_rss_kb << " kB";
}

// 'UnderValgrind()' - The same run under valgrind memcheck: any error or leak of ours fails.
zt::Launch UnderValgrind(zt::Launch launch) {
  std::vector<std::string> args = {"--tool=memcheck",
                                   "--error-exitcode=99",
                                   "--leak-check=full",
                                   "--show-leak-kinds=definite,indirect,possible",
                                   "--errors-for-leak-kinds=definite,indirect,possible",
                                   "--track-fds=no",
                                   "--quiet",
                                   launch.program};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  launch.args = args;
  launch.program = "/usr/bin/valgrind";
  launch.timeout_seconds = 240;
  return launch;
}

// 'HaveValgrind()' - Whether valgrind is installed.
bool HaveValgrind() {
  return access("/usr/bin/valgrind", X_OK) == 0;
}

// 'TwoSidedSampleCard()' - The bundled sample card (a landscape design laid on the card as the RIPs
// lay it) twice, as the front and back of one two-sided card.
std::string TwoSidedSampleCard() {
  std::string path = zt::TempDir() + "/duplex.ras";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  cups_raster_t* out = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
  for (int side = 0; side < 2; ++side) {
    int in_fd = open((std::string(ZELTO_BINARY_DIR) + "/sample-card.ras").c_str(), O_RDONLY);
    cups_raster_t* in = cupsRasterOpen(in_fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    EXPECT_TRUE(cupsRasterReadHeader2(in, &header));
    cupsRasterWriteHeader2(out, &header);
    std::vector<uint8_t> row(header.cupsBytesPerLine);
    for (uint32_t y = 0; y < header.cupsHeight; ++y) {
      EXPECT_EQ(cupsRasterReadPixels(in, row.data(), header.cupsBytesPerLine),
                header.cupsBytesPerLine);
      cupsRasterWritePixels(out, row.data(), header.cupsBytesPerLine);
    }
    cupsRasterClose(in);
    close(in_fd);
  }
  cupsRasterClose(out);
  close(fd);
  return path;
}

TEST(Memory, ValgrindFindsNothingInAFullDuplexJob) {
  if (kSanitized) GTEST_SKIP() << "valgrind cannot run sanitized programs";
  if (!HaveValgrind()) GTEST_SKIP() << "valgrind is not installed (tools/setup.sh installs it)";
  zt::Launch launch;
  launch.program = ZELTO_RASTERTOZELTO;
  launch.argv0 = "card";
  launch.args = {"1",
                 "tester",
                 "duplex card",
                 "1",
                 "ZeltoSide=Both ZeltoRibbon=YMCKOK Track1=%41B123 Track2=1234 ZeltoFront=ISOMS",
                 TwoSidedSampleCard()};
  launch.env["PPD"] = std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd";
  zt::RunResult result = zt::Run(UnderValgrind(launch));
  EXPECT_EQ(result.exit_status, 0) << result.err.substr(0, 6000);
  EXPECT_EQ(result.err.find("=="), std::string::npos) << result.err.substr(0, 6000);
  EXPECT_NE(result.err.find("NOTICE: Orientation= PORTRAIT, Duplex= BOTH, side= BACK"),
            std::string::npos);
  EXPECT_GT(result.out.size(), 0u);
}

TEST(Memory, ValgrindFindsNothingInTheCommandFilter) {
  if (kSanitized) GTEST_SKIP() << "valgrind cannot run sanitized programs";
  if (!HaveValgrind()) GTEST_SKIP() << "valgrind is not installed (tools/setup.sh installs it)";
  zt::Launch launch;
  launch.program = ZELTO_ZELTOCOMMAND;
  launch.argv0 = "card";
  launch.args = {"1", "tester", "maintenance", "1", "ZeltoRibbon=KO"};
  launch.env["PPD"] = std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd";
  launch.env["CUPS_DATADIR"] = std::string(ZELTO_BINARY_DIR);
  launch.stdin_data = "#CUPS-COMMAND\nReportLevels\nPrintSelfTestPage\nClean\nReportLevels\n";
  launch.backchannel = true;
  // The printer answers the first request and hangs up before the second.
  const std::string reply = zt::StatusReplyBytes({});
  launch.on_output = [&](const std::string& out, int channel) {
    if (out.size() < 11) return true;
    ssize_t written = write(channel, reply.data(), reply.size());
    EXPECT_EQ(written, static_cast<ssize_t>(reply.size()));
    return false;
  };
  zt::RunResult result = zt::Run(UnderValgrind(launch));
  EXPECT_EQ(result.exit_status, 0) << result.err.substr(0, 6000);
  EXPECT_EQ(result.err.find("=="), std::string::npos) << result.err.substr(0, 6000);
  EXPECT_NE(result.err.find("ATTR: marker-levels=72,72,72,72,72"), std::string::npos);
  EXPECT_NE(result.err.find("I can't get status(0)."), std::string::npos);
  EXPECT_GT(result.out.size(), 22u) << "requests and the self-test card";
}

}  // namespace
