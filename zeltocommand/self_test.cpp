// self_test.cpp - The prepared self-test card of the queue's ribbon.
//
// The driver installs one finished PRN job per ribbon and colour model; printing the self-test
// card picks the one of the queue's settings and copies it unchanged to standard output, where
// the backend passes it to the printer.
#include "self_test.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "buffer.h"
#include "job_settings.h"
#include "messages.h"
#include "self_test_card.h"

namespace {

constexpr size_t kPathSize = 256;
constexpr char kDefaultDataDir[] = "/usr/share/cups";

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

// 'CupsZeltoCmdPrintSelfTestPage()' - Send the self-test file of the queue's ribbon.
int CupsZeltoCmdPrintSelfTestPage(int num_options, cups_option_t* options, ppd_file_t* ppd) {
  // The same ribbon and colour model that a page job of this queue would get.
  int ribbon = LookupRibbon(num_options, options, ppd);
  bool premium = LookupChoice(num_options, options, ppd, kSettingColorModel) == 1;
  const std::string name = SelfTestFileName(ribbon, premium);

  // cupsd tells its filters where the CUPS data lives; without it the files are in the
  // distribution's place.
  const char* data_dir = getenv("CUPS_DATADIR");
  if (!data_dir || !*data_dir) data_dir = kDefaultDataDir;
  char path[kPathSize];
  int length = snprintf(path, sizeof(path), "%s/data/%s", data_dir, name.c_str());
  if (length < 0 || static_cast<size_t>(length) >= sizeof(path)) {
    // A path that does not fit is a file we cannot open: name it whole, send nothing.
    Message("NOTICE: ", "prn= %s/data/%s\n", data_dir, name.c_str());
    return -1;
  }
  Message("NOTICE: ", "prn= %s\n", path);

  File file(fopen(path, "rb"));
  if (!file) return -1;
  ByteBuffer buffer = AllocBuffer(kSelfTestMax);
  if (!buffer) return -1;
  size_t bytes = fread(buffer.get(), 1, kSelfTestMax, file.get());
  bool read_failed = ferror(file.get()) != 0;
  file.reset();
  // An empty file has no job, and one that failed part way would send the printer half a job.
  if (bytes == 0 || read_failed) return -1;

  // The caller finds a failed write on standard output and ends the job.
  if (fwrite(buffer.get(), 1, bytes, stdout) != bytes || fflush(stdout) != 0) return -1;
  return 1;
}
