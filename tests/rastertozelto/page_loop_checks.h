// page_loop_checks.h - What the raster filter tests read from a run of rastertozelto: its
// messages without the dumps, and the PRN jobs it sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "prn_reader.h"
#include "test_support.h"

namespace zt {

using Lines = std::vector<std::string>;

inline const char* const kStarted = "NOTICE: rastertozelto: Started ...";
inline const char* const kFinished = "NOTICE: rastertozelto: Finished ...";
// After a failed run the last line is a debug line, so that the queue keeps showing the reason.
inline const char* const kFinishedAfterFailure = "DEBUG: rastertozelto: Finished ...";

// 'MessagesWithoutDumps()' - Standard error without the dump lines of arguments, options and PPD.
inline Lines MessagesWithoutDumps(const RunResult& result) {
  Lines lines;
  for (const std::string& line : result.ErrLines()) {
    bool dump = false;
    for (const char* start : {"NOTICE: DumpArgs()", "NOTICE: argv[", "NOTICE: DumpOptions()",
                              "NOTICE: options[", "NOTICE: DumpPPD()", "NOTICE: ppd->"}) {
      dump = dump || line.rfind(start, 0) == 0;
    }
    if (!dump) lines.push_back(line);
  }
  return lines;
}

// 'Jobs()' - The PRN jobs of a run's output; a broken stream fails the test.
inline std::vector<PrnJob> Jobs(const RunResult& result) {
  std::vector<PrnJob> jobs;
  PrnError error;
  EXPECT_TRUE(ReadPrnStream(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size(),
                            &jobs, &error))
      << "PRN stream fault at byte " << error.offset << ": " << error.reason;
  return jobs;
}

}  // namespace zt
