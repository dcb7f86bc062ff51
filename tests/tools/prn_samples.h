// prn_samples.h - Hand-made PRN bytes shared by the reader and the tool tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pb {

// "43 50 02" to bytes; blanks are skipped.
std::string Hex(const std::string& text);
std::string Repeat(const std::string& text, int times);

// The 58-byte job of ribbon K: one row of 8 pixels, the first one full black.
std::string BlackDotRow();
std::string BlackDotJob();
// A job with one K plane of one row holding this encoded row.
std::string OneRowJob(uint16_t columns, const std::string& row);

// A broken stream: the bytes, and where and why the reader must stop.
struct Broken {
  const char* name;
  std::string bytes;
  size_t offset;
  const char* reason;  // part of the reason
};
std::vector<Broken> BrokenStreams();

}  // namespace pb
