// raster_filter.cpp - The raster filter: CUPS raster pages in, one PRN page job per copy out.
//
// cupsd starts the filter with job-id, user, title, copies, options and optionally a file, and
// the queue's PPD in the PPD variable. Every page becomes one card side; in a two-sided job
// the pages pair up as front and back of one card, and the last page of an odd-length job is
// printed as a single-sided card. The number of copies comes from each page's own header.
#include "raster_filter.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cancel.h"
#include "convert_page.h"
#include "dumps.h"
#include "job_options.h"
#include "job_settings.h"
#include "messages.h"
#include "read_raster.h"
#include "zelto_config.h"

namespace {

// What the filter holds for the whole run, released by the end steps.
struct FilterRun {
  int num_options = 0;
  cups_option_t* options = nullptr;
  ppd_file_t* ppd = nullptr;
  int fd = 0;
  cups_raster_t* raster = nullptr;
};

// Releases the page's buffers however the page ends.
class PageBuffers {
 public:
  explicit PageBuffers(ZeltoConfig* config) : config_(config) {}
  ~PageBuffers() { FreeZeltoConfig(config_); }
  PageBuffers(const PageBuffers&) = delete;
  PageBuffers& operator=(const PageBuffers&) = delete;

 private:
  ZeltoConfig* config_;
};

// 'WriteJob()' - Write one PRN job to the printer; a failed write is not retried.
void WriteJob(const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(STDOUT_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

// 'DecideSide()' - Pair the pages of a two-sided job as front and back of one card.
void DecideSide(ZeltoConfig* config, int page, int more) {
  if (config->oemdev.dwDocPrintSide != 1) return;
  config->prop.side = (page - 1) % 2;
  // A front with no back after it is printed as a single-sided card.
  if (!more && config->prop.side == 0) config->oemdev.dwDocPrintSide = 0;
}

// 'Canceled()' - End a job that cupsd canceled: what was written stays whole, status 1.
int Canceled() {
  Message("NOTICE: ", "rastertozelto: Canceled ...\n");
  return 1;
}

// 'PrintPages()' - Convert and write every page, starting with the header already read.
// Returns the exit status. A cancel is taken between pages and between copies, never inside
// the write of a job.
int PrintPages(FilterRun& run, cups_page_header2_t* header) {
  ZeltoConfig config{};
  for (int page = 1;; ++page) {
    if (JobCanceled()) return Canceled();
    // An oversized page would not fit the page bitmaps or the PRN header's 16-bit fields.
    if (!PageFitsBitmaps(*header)) {
      Message("ERROR: ",
              "rastertozelto: Page %d is too large: %u x %u pixels need %llu bytes, the limit is "
              "%zu bytes and %u pixels a side\n",
              page, header->cupsWidth, header->cupsHeight,
              3ull * header->cupsWidth * header->cupsHeight, kPageBitmapSize, kMaxPageSide);
      return 1;
    }

    PageBuffers buffers(&config);
    if (!InitZeltoConfig(&config, run.num_options, run.options, run.ppd, *header)) {
      Message("ERROR: ", "rastertozelto: Fail to init zelto configuration\n");
      return 1;
    }
    if (!ReadRasterPage(&config, *header, run.raster)) {
      // cupsd cancels every filter of the job, so the stream before ours ends with the cancel.
      if (JobCanceled()) return Canceled();
      Message("ERROR: ", "rastertozelto: Fail to read raster data\n");
      return 1;
    }
    const int32_t copies = static_cast<int32_t>(header->NumCopies);

    // Whether this page is the last decides its side, so read ahead before converting.
    const int more = cupsRasterReadHeader2(run.raster, header);
    DecideSide(&config, page, more);
    Message("NOTICE: ", "Orientation= %s, Duplex= %s, side= %s\n",
            config.prop.orientation == 1 ? "PORTRAIT" : "LANSCAPE",
            config.oemdev.dwDocPrintSide ? "BOTH" : "SINGLE", config.prop.side ? "BACK" : "FRONT");

    const uint32_t length = ConvertPage(&config);
    if (length == 0 || length > kPrnBufferSize) {
      Message("ERROR: ", "rastertozelto: Fail to convert prn file\n");
      return 1;
    }
    for (int32_t copy = 1; copy <= copies; ++copy) {
      if (JobCanceled()) return Canceled();
      Message("NOTICE: ", "printing %d-%d ... ...\n", page, copy);
      WriteJob(config.bmp.lpPRN.get(), length);
    }
    if (!more) return 0;
  }
}

// 'EndRun()' - Close everything the run opened and write the finishing line.
int EndRun(FilterRun& run, int status) {
  if (run.raster != nullptr) cupsRasterClose(run.raster);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (run.ppd != nullptr) ppdClose(run.ppd);
#pragma GCC diagnostic pop
  if (run.options != nullptr) cupsFreeOptions(run.num_options, run.options);
  if (run.fd != 0) close(run.fd);
  Message("NOTICE: ", "rastertozelto: Finished ...\n");
  return status;
}

}  // namespace

// 'RunRasterFilter()' - Check the arguments, open PPD and raster, print every page. Returns
// the exit status.
int RunRasterFilter(int argc, char* argv[]) {
  InstallCancelHandler();
  FilterRun run;
  Message("NOTICE: ", "rastertozelto: Started ...\n");

  if (argc == 7) {
    run.fd = open(argv[6], O_RDONLY);
    if (run.fd < 0) {
      Message("ERROR: ", "rastertozelto: Fail to open %s\n", argv[6]);
      sleep(1);
      return 1;
    }
  } else if (argc != 6) {
    Message("ERROR: ", "rastertozelto: Wrong number of arguments\n");
    return 1;
  }

  DumpArgs(argc, argv);
  run.num_options = cupsParseOptions(argv[5], 0, &run.options);
  DumpOptions(run.num_options, run.options);

  const char* ppd_path = getenv("PPD");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  run.ppd = ppd_path != nullptr ? ppdOpenFile(ppd_path) : nullptr;
#pragma GCC diagnostic pop
  if (run.ppd == nullptr) {
    Message("", "rastertozelto: Fail to open ppd file\n");
    return EndRun(run, 1);
  }
  DumpPPD(run.ppd);
  if (!PrepareJobOptions(&run.num_options, &run.options, run.ppd)) return EndRun(run, 1);

  // No first page header (an empty or unreadable stream) is an empty job, not a failure.
  run.raster = cupsRasterOpen(run.fd, CUPS_RASTER_READ);
  cups_page_header2_t header;
  memset(&header, 0, sizeof(header));
  if (run.raster == nullptr || !cupsRasterReadHeader2(run.raster, &header)) return EndRun(run, 0);

  return EndRun(run, PrintPages(run, &header));
}
