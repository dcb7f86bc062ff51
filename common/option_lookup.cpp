// option_lookup.cpp - Job settings looked up in the job options, else in the PPD's defaults.
#include <cstring>

#include "job_settings.h"
#include "percent_escapes.h"
#include "ppd_file.h"

namespace {

// 'PpdDefaultChoice()' - The PPD's default choice for keyword, or nullptr without such an option.
const char* PpdDefaultChoice(ppd_file_t* ppd, const char* keyword) {
  ppd_option_t* option = FindPpdOption(ppd, keyword);
  return option != nullptr ? option->defchoice : nullptr;
}

}  // namespace

// 'MatchOption()' - Compare the job's value (else the PPD default) with value.
int MatchOption(int num_options, cups_option_t* options, ppd_file_t* ppd, const char* keyword,
                const char* value) {
  if (keyword == nullptr || value == nullptr) return 0;

  // A value given with the job decides alone, even when the PPD default would match.
  const char* job_value = cupsGetOption(keyword, num_options, options);
  if (job_value != nullptr) return strcmp(job_value, value) == 0 ? 1 : 0;

  const char* choice = PpdDefaultChoice(ppd, keyword);
  return choice != nullptr && strcmp(choice, value) == 0 ? 1 : 0;
}

// 'EffectiveOption()' - The job's value of keyword, else the PPD's default choice.
const char* EffectiveOption(int num_options, cups_option_t* options, ppd_file_t* ppd,
                            const char* keyword) {
  if (keyword == nullptr) return nullptr;
  const char* job_value = cupsGetOption(keyword, num_options, options);
  return job_value != nullptr ? job_value : PpdDefaultChoice(ppd, keyword);
}

// 'GetOptionInt()' - The job's value (else the PPD default) as a number, 0 when absent.
int32_t GetOptionInt(int num_options, cups_option_t* options, ppd_file_t* ppd,
                     const char* keyword) {
  return SettingNumber(EffectiveOption(num_options, options, ppd, keyword));
}

// 'GetOptionString()' - Percent-decode the job's value of keyword into buffer.
//
// An escape always takes the two bytes after "%", a bad digit counts as 0, and an unfinished
// escape at the end writes nothing. Text that does not fit is cut at buffer_size - 1 bytes, so
// the buffer always ends in a zero byte.
int GetOptionString(int num_options, cups_option_t* options, const char* keyword, char* buffer,
                    size_t buffer_size) {
  if (keyword == nullptr || buffer == nullptr || buffer_size == 0) return 0;
  memset(buffer, 0, buffer_size);

  const char* value = cupsGetOption(keyword, num_options, options);
  if (value == nullptr) return 0;

  const size_t limit = buffer_size - 1;
  if (limit == 0) return 0;
  size_t out = 0;
  DecodePercent(value, EscapeRule::kLenient, [&](uint8_t byte, size_t) {
    buffer[out++] = static_cast<char>(byte);
    return out < limit;
  });
  return static_cast<int>(strnlen(buffer, buffer_size));
}
