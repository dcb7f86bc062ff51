// run_checks.h - What the robustness tests read from a filter run: message lines, PRN jobs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "prn_reader.h"
#include "test_support.h"

namespace zt {

// 'HasLine()' - Whether standard error holds exactly this line.
inline bool HasLine(const RunResult& result, const std::string& line) {
  for (const std::string& l : result.ErrLines())
    if (l == line) return true;
  return false;
}

// 'HasLineStarting()' - Whether a line of standard error starts with start.
inline bool HasLineStarting(const RunResult& result, const std::string& start) {
  for (const std::string& l : result.ErrLines())
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

// 'WholeJobs()' - The PRN jobs on standard output, which must all be whole.
inline std::vector<PrnJob> WholeJobs(const RunResult& result, const std::string& name = "") {
  std::vector<PrnJob> jobs;
  PrnError error;
  EXPECT_TRUE(ReadPrnStream(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size(),
                            &jobs, &error))
      << name << ": PRN stream cut or broken at byte " << error.offset << ": " << error.reason;
  return jobs;
}

}  // namespace zt
