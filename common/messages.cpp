// messages.cpp - CUPS message lines on standard error.
#include "messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Whether the program has written an ERROR line: its reason must stay the queue's message.
std::atomic<bool> g_error_written{false};

}  // namespace

// 'Message()' - Write one CUPS message line, prefix then the formatted text, in a single write.
void Message(const char* prefix, const char* format, ...) {
  std::string line(prefix);
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    size_t start = line.size();
    line.resize(start + static_cast<size_t>(n) + 1);
    vsnprintf(line.data() + start, static_cast<size_t>(n) + 1, format, args);
    line.resize(start + static_cast<size_t>(n));
  }
  va_end(args);
  if (strncmp(prefix, "ERROR:", 6) == 0) g_error_written = true;
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}

// 'FinishingPrefix()' - NOTICE for a run that did its work, DEBUG after a failure or an error.
const char* FinishingPrefix(int exit_status) {
  return exit_status == 0 && !g_error_written ? "NOTICE: " : "DEBUG: ";
}
