// command_harness.cpp - Runs the built zeltocommand with a scripted printer on the back channel.
#include "command_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

namespace zt {

// 'Answer()' - The printer answers with these bytes.
PrinterAnswer Answer(const std::string& bytes) {
  return {PrinterAnswer::kReply, bytes};
}
// 'Silence()' - The printer keeps the channel open and says nothing.
PrinterAnswer Silence() {
  return {PrinterAnswer::kSilence, ""};
}
// 'HangUp()' - The printer closes the channel.
PrinterAnswer HangUp() {
  return {PrinterAnswer::kHangUp, ""};
}

// 'StatusRequestBytes()' - The 11-byte status request the printer receives.
std::string StatusRequestBytes() {
  return std::string("CC\x02\x00\x0B\x00\x00\x00\x00\x00\x02", 11);
}

// 'StatusReplyBytes()' - The 20-byte status reply with these fields, little-endian.
std::string StatusReplyBytes(const ReplyFields& fields) {
  std::string reply(20, '\0');
  reply[0] = 'C';
  reply[1] = 'C';
  reply[10] = static_cast<char>(fields.media_flags);
  reply[11] = static_cast<char>(fields.cover_flags);
  for (int i = 0; i < 4; ++i) reply[12 + i] = static_cast<char>(fields.error_bits >> (8 * i));
  reply[16] = static_cast<char>(fields.ribbon_info);
  reply[17] = static_cast<char>(fields.capacity);
  reply[18] = static_cast<char>(fields.remaining & 0xFF);
  reply[19] = static_cast<char>(fields.remaining >> 8);
  return reply;
}

// 'TestPpd()' - A test PPD with the given defaults, in a fresh directory.
std::string TestPpd(const std::vector<std::pair<std::string, std::string>>& defaults) {
  std::string path = TempDir() + "/queue.ppd";
  WritePpd(path, defaults);
  return path;
}

namespace {

// 'CountRequests()' - Number of whole status requests at the start of out, and in it at all.
int CountRequests(const std::string& out) {
  const std::string request = StatusRequestBytes();
  int count = 0;
  for (size_t at = out.find(request); at != std::string::npos;
       at = out.find(request, at + request.size())) {
    ++count;
  }
  return count;
}

}  // namespace

// 'RunCommandFilter()' - Run zeltocommand with the back channel on descriptor 3.
CommandRun RunCommandFilter(const CommandJob& job) {
  CommandRun run;
  Launch launch;
  launch.program = ZELTO_ZELTOCOMMAND;
  launch.argv0 = "card";
  launch.args = {"7", "tester", "maintenance", "1", job.options};
  if (job.file) launch.args.push_back(*job.file);
  launch.env = job.env;
  launch.env["PPD"] = job.ppd;
  launch.stdin_data = job.commands;
  launch.backchannel = true;
  auto start = std::chrono::steady_clock::now();
  size_t answered = 0;
  launch.on_output = [&run, &job, &answered, start](const std::string& out, int backchannel_fd) {
    size_t seen = static_cast<size_t>(CountRequests(out));
    bool open = true;
    for (; answered < seen; ++answered) {
      run.request_times.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      size_t index = answered;
      if (index >= job.answers.size()) continue;
      const PrinterAnswer& answer = job.answers[index];
      if (answer.kind == PrinterAnswer::kHangUp) open = false;
      if (answer.kind == PrinterAnswer::kReply) {
        ssize_t written = write(backchannel_fd, answer.bytes.data(), answer.bytes.size());
        EXPECT_EQ(written, static_cast<ssize_t>(answer.bytes.size()));
      }
    }
    return open;
  };
  run.result = Run(launch);
  run.requests = CountRequests(run.result.out);
  return run;
}

// 'ReportLines()' - The lines of standard error that the status report writes, in order.
std::vector<std::string> ReportLines(const RunResult& result) {
  std::vector<std::string> lines;
  for (const std::string& line : result.ErrLines()) {
    if (line.rfind("ATTR: ", 0) == 0 || line.rfind("PPD: ", 0) == 0 ||
        line.rfind("STATE: ", 0) == 0 ||
        line.find("CupsZeltoCmdReportLevels()") != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace zt
