// fuzz_status_reply.cpp - Fuzz entry for the status report of ReportLevels: any printer reply
// of 0 to 300 bytes on the back channel.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "status_report.h"

namespace {

constexpr size_t kLongestReply = 300;

// 'ExpectedResult()' - What the report must return: the ribbon_info byte, or -1 for a refusal.
int ExpectedResult(const std::string& reply) {
  size_t read = reply.size() < kStatusReplyMax ? reply.size() : kStatusReplyMax;
  if (read < 20 || reply[0] != 'C' || reply[1] != 'C') return -1;
  uint8_t ribbon_info = static_cast<uint8_t>(reply[16]);
  if ((ribbon_info & 0x1F) > 9) return -1;
  return ribbon_info;
}

}  // namespace

// 'LLVMFuzzerInitialize()' - Keep the back channel and discard what the filter sends the printer.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ReserveBackChannel();
  fuzz::DiscardStandardOutput();
  return 0;
}

// 'LLVMFuzzerTestOneInput()' - Report one printer reply's levels; check the result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kLongestReply) return -1;
  std::string reply(reinterpret_cast<const char*>(data), size);
  int result;
  {
    fuzz::Printer printer(reply);
    result = CupsZeltoCmdReportLevels();
  }
  if (result != ExpectedResult(reply)) abort();
  return 0;
}
