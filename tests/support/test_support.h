// test_support.h - Raster streams, test PPDs and filter runs for the tests.
#pragma once

#include <cups/raster.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_ppd.h"

namespace zt {

// One page of a CUPS raster stream. pixels holds height rows of bytes_per_line bytes; when it is
// empty the page is filled with the colour (r, g, b).
struct RasterPage {
  uint32_t width = 8;
  uint32_t height = 8;
  uint32_t bytes_per_line = 0;  // 0: 3 x width
  uint32_t bits_per_pixel = 24;
  uint32_t bits_per_color = 8;
  uint32_t color_space = 1;  // cups_cspace_t: 1 RGB, 0 grey (W), 6 CMYK, ...
  uint32_t color_order = 0;  // cups_order_t: 0 chunky, 1 banded, 2 planar
  uint32_t num_copies = 1;
  uint32_t orientation = 0;  // cups_orient_t: 0 portrait, 1 landscape, ...
  uint32_t resolution = 300;
  // The exact page size (cupsPageSize) and where the raster lies on it (cupsImagingBBox: left,
  // bottom, right, top), in points; 0 leaves them out, as PWG raster does.
  float page_size[2] = {0, 0};
  float bbox[4] = {0, 0, 0, 0};
  uint8_t r = 255, g = 255, b = 255;
  std::vector<uint8_t> pixels;

  uint32_t BytesPerLine() const { return bytes_per_line ? bytes_per_line : 3 * width; }
};

// A page of one colour.
RasterPage SolidPage(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b);

// The page header WriteRaster writes for page (24-bit chunky RGB unless the page says other).
cups_page_header2_t RasterHeader(const RasterPage& page);

// Writes the pages as a CUPS raster stream (libcupsimage) to path.
void WriteRaster(const std::string& path, const std::vector<RasterPage>& pages);
// The same stream as bytes.
std::string RasterBytes(const std::vector<RasterPage>& pages);

// Writes a test PPD made from the queue's PPD (ppd/zelto-card.ppd) with the given (keyword,
// choice) pairs as defaults; by default it carries only the options given (see TestPpdText).
void WritePpd(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& defaults = {},
              PpdOptions options = PpdOptions::kGiven);

// A new empty directory for this test, removed by nobody (it lives under the build tree).
std::string TempDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

// The SHA-256 of the bytes in lower-case hex, as the tests pin output; "" when it cannot be made.
std::string Sha256(const void* data, size_t size);

// A PDF file of pages of width x height points, page i drawn by the content stream contents[i]
// (operators such as "1 0 0 rg 0 0 10 10 re f"), with no resources.
std::string PdfDocument(double width, double height, const std::vector<std::string>& contents);

// How a test starts a program: path, arguments, environment, input, back channel and output.
struct Launch {
  std::string program;            // path of the program
  std::string argv0;              // argv[0]; the program path when empty
  std::vector<std::string> args;  // argv[1] ...
  // Environment changes: a value sets the variable, nullopt removes it. The rest is inherited.
  std::map<std::string, std::optional<std::string>> env;
  std::string stdin_data;    // fed on standard input (closed afterwards)
  bool backchannel = false;  // give the child a pipe on file descriptor 3
  // Called whenever standard output has grown, with everything read so far and the write end of
  // the back channel (-1 without one). May write replies; returns false to close the channel.
  std::function<bool(const std::string& out, int backchannel_fd)> on_output;
  double timeout_seconds = 60;  // the child is killed after this
  // Called about every 100 ms and whenever output arrives, with the child's pid, its standard
  // output so far and the seconds since its start: to signal it at a chosen moment.
  std::function<void(pid_t pid, const std::string& out, double seconds)> watch;
  bool discard_output = false;  // standard output goes to /dev/null; out stays empty
  // Standard output goes to this file instead (for example /dev/full); out stays empty.
  std::string output_path;
  // Standard output is a pipe nobody reads: its read end is closed before the child starts, so
  // every write fails with EPIPE (or SIGPIPE); out stays empty.
  bool output_closed = false;
  // Standard input stays open until its data is written and this many seconds have passed, as
  // from a filter before this one that keeps its output open.
  double hold_input_seconds = 0;
};

struct RunResult {
  int exit_status = -1;  // -1 when killed by a signal
  int term_signal = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
  double seconds = 0;
  long peak_rss_kb = 0;  // the child's peak resident memory (ru_maxrss)

  std::vector<std::string> ErrLines() const;  // standard error split at "\n", without it
};

RunResult Run(const Launch& launch);

// Runs rastertozelto as cupsd would: job-id 1, user, title, copies 1, the options, and the file
// when given; PPD set to ppd_path (nullopt: unset).
RunResult RunRasterFilter(const std::string& options, std::optional<std::string> ppd_path,
                          const std::string& stdin_data, const std::string& file = "");

}  // namespace zt
