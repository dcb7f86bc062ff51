// command_harness.h - Runs the built zeltocommand as cupsd does, with a printer on the back
// channel that answers each status request from a script.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace zt {

// What the printer on the back channel does after the n-th status request.
struct PrinterAnswer {
  enum Kind { kReply, kSilence, kHangUp } kind = kReply;
  std::string bytes;  // the reply, for kReply
};
PrinterAnswer Answer(const std::string& bytes);
PrinterAnswer Silence();  // keeps the channel open and says nothing
PrinterAnswer HangUp();   // closes the channel

struct CommandJob {
  std::string commands;             // the command file, on standard input
  std::string options;              // argument 5
  std::optional<std::string> ppd;   // PPD variable; nullopt leaves it unset
  std::optional<std::string> file;  // argument 6, when given
  std::map<std::string, std::optional<std::string>> env;
  std::vector<PrinterAnswer> answers;  // one per request; requests beyond them get silence
};

struct CommandRun {
  RunResult result;
  int requests = 0;  // status requests seen on standard output
  // Seconds from the start of the run at which each request arrived while the channel was open.
  std::vector<double> request_times;
};

// The 11-byte status request the printer receives.
std::string StatusRequestBytes();

// A status reply of 20 bytes with the given fields.
struct ReplyFields {
  uint8_t ribbon_info = 0x20;
  uint8_t capacity = 25;
  uint16_t remaining = 180;
  uint8_t media_flags = 0x04;
  uint8_t cover_flags = 0x00;
  uint32_t error_bits = 0;
};
std::string StatusReplyBytes(const ReplyFields& fields);

// A PPD with the given defaults, in a fresh directory.
std::string TestPpd(const std::vector<std::pair<std::string, std::string>>& defaults = {});

// Runs zeltocommand with the back channel on descriptor 3.
CommandRun RunCommandFilter(const CommandJob& job);

// The lines of standard error that the status report writes (its NOTICE, ERROR, ATTR, PPD and
// STATE lines), in order.
std::vector<std::string> ReportLines(const RunResult& result);

}  // namespace zt
