// messages.cpp - CUPS message lines on standard error.
#include "messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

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
  fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}

// 'FinishingPrefix()' - NOTICE for a run that did its work, DEBUG after a failure.
const char* FinishingPrefix(int exit_status) {
  return exit_status == 0 ? "NOTICE: " : "DEBUG: ";
}
