// fuzz_command_file.cpp - Fuzz entry for the command filter: the command file, the job options,
// the PPD defaults and the printer's reply, all drawn from the input, through the whole
// zeltocommand run in-process.
//
// Input: one byte n, n bytes of printer reply (the back channel of the run), a line of job
// options, a line of PPD defaults ("Keyword=Choice ...", or "-" for no PPD), then the command
// file.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "command_filter.h"
#include "fuzz_support.h"

namespace {

// 'MakeDataDirectory()' - Make a CUPS data directory with self-test cards for two of the twenty
// ribbon settings, so that PrintSelfTestPage both finds and misses its file.
void MakeDataDirectory() {
  static const std::string root = "/tmp/zelto-fuzz-data-" + std::to_string(getpid());
  mkdir(root.c_str(), 0700);
  mkdir((root + "/data").c_str(), 0700);
  for (const char* name : {"cardprinter_zelto_s_0.prn", "cardprinter_zelto_p_3.prn"}) {
    FILE* file = fopen((root + "/data/" + name).c_str(), "wb");
    if (file) {
      fputs("not a real card", file);
      fclose(file);
    }
  }
  setenv("CUPS_DATADIR", root.c_str(), 1);
  atexit([] {
    unlink((root + "/data/cardprinter_zelto_s_0.prn").c_str());
    unlink((root + "/data/cardprinter_zelto_p_3.prn").c_str());
    rmdir((root + "/data").c_str());
    rmdir(root.c_str());
  });
}

}  // namespace

// 'LLVMFuzzerInitialize()' - Set up the back channel, the printer data sink and the data directory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ReserveBackChannel();
  fuzz::DiscardStandardOutput();
  MakeDataDirectory();
  return 0;
}

// 'LLVMFuzzerTestOneInput()' - Run the command filter on one input: only a missing file fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  size_t reply_size = input.Byte();
  if (reply_size > input.size) reply_size = input.size;
  std::string reply(reinterpret_cast<const char*>(input.data), reply_size);
  input.data += reply_size;
  input.size -= reply_size;
  std::string options = input.Line();
  std::string defaults = input.Line();
  std::string commands = input.Rest();

  int status;
  {
    fuzz::Printer printer(reply);
    status = fuzz::RunFilter(RunCommandFilter, options, defaults, commands);
  }
  // Only a wrong argument count or a missing command file fail (-1: no file could be made).
  if (status != 0 && status != -1) abort();
  return 0;
}
