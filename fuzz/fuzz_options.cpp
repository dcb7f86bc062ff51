// fuzz_options.cpp - Fuzz entry for the option lookups and the percent decoder of track texts.
//
// Input: one byte for the buffer size, one byte of flags, then the options: parsed as the
// filters' argument 5 (cupsParseOptions), or taken raw as the value of one option.
#include <cups/cups.h>
#include <cups/ppd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "job_settings.h"
#include "magnetic_tracks.h"
#include "ppd_file.h"

namespace {

constexpr const char* kKeywords[] = {"Track1",      "Track2",        "Track3",          "JIS",
                                     "ZeltoRibbon", "ColorModel",    "ZeltoMain",       "ZeltoSide",
                                     "ZeltoFront",  "ZeltoFlipBack", "ZeltoResinLevel", ""};

// 'FuzzPpd()' - The PPD every run may consult, with some of the keywords a job carries.
ppd_file_t* FuzzPpd() {
  static const std::string path = fuzz::WritePpd(
      "ZeltoRibbon=YMCKFO ColorModel=Premium ZeltoMain=-12 Track1=FromPpd "
      "ZeltoResinLevel=99999999999");
  static ppd_file_t* ppd = OpenPpdFile(path.c_str());
  return ppd;
}

// 'ExpectedInt()' - The value a base-10 parse of text clamped to 32 bits must give.
int32_t ExpectedInt(const char* text) {
  long long value = strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// 'CheckKeyword()' - Check the three lookups for one keyword against what the job carries.
void CheckKeyword(int num_options, cups_option_t* options, ppd_file_t* ppd, const char* keyword,
                  size_t buffer_size) {
  const char* job_value = cupsGetOption(keyword, num_options, options);
  auto buffer = std::make_unique<char[]>(buffer_size);  // exactly sized: ASan sees one byte more
  memset(buffer.get(), 0x5A, buffer_size);
  int length = GetOptionString(num_options, options, keyword, buffer.get(), buffer_size);
  if (length < 0 || static_cast<size_t>(length) >= buffer_size) abort();
  if (buffer[length] != 0 || strlen(buffer.get()) != static_cast<size_t>(length)) abort();
  if (!job_value) {
    // Never the PPD, and a field from an earlier page does not survive.
    for (size_t i = 0; i < buffer_size; ++i)
      if (buffer[i] != 0) abort();
  } else if (static_cast<size_t>(length) > strlen(job_value)) {
    abort();  // decoding never makes a text longer
  }

  int32_t number = GetOptionInt(num_options, options, ppd, keyword);
  if (job_value && number != ExpectedInt(job_value)) abort();

  if (job_value && *keyword && MatchOption(num_options, options, ppd, keyword, job_value) != 1)
    abort();

  // A track text that passes the track check is what the record's field gets, byte for byte.
  for (int track = 0; track < kMagneticTrackCount; ++track) {
    if (strcmp(keyword, kTrackKeywords[track]) != 0) continue;
    TrackText checked = DecodeTrackText(job_value, static_cast<MagneticTrack>(track));
    if (!checked.ok()) {
      if (checked.problem.position == 0 || !job_value ||
          checked.problem.position > strlen(job_value) || !checked.text.empty())
        abort();
    } else if (checked.text.size() > kTrackRules[track].capacity ||
               (checked.text.size() < buffer_size && checked.text != buffer.get())) {
      abort();
    }
  }
  if (MatchOption(num_options, options, ppd, keyword, nullptr) != 0) abort();
}

}  // namespace

// '__asan_default_options()' - Record the stacks of allocations with the full unwinder.
//
// libcups allocates on every run (cupsParseOptions, cupsAddOption) and is built without frame
// pointers, so the fast unwinder takes whatever lies on the stack for return addresses: runs
// kept adding "new" stacks to the sanitizer's stack depot, which keeps every stack it is given,
// and the target grew by about 2 bytes per input (140,000 stacks after 4 million inputs). The
// full unwinder keeps the depot at a few hundred stacks; ASAN_OPTIONS still overrides it.
extern "C"
    __attribute__((no_sanitize("address", "undefined", "coverage"), used, visibility("default")))
    const char*
    __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

// 'LLVMFuzzerTestOneInput()' - Check the lookups of every listed and every job keyword.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  size_t buffer_size = 1 + size_t{input.Byte()} * 5;  // 1 to 1276 bytes
  uint8_t flags = input.Byte();
  std::string text = input.Rest();
  ppd_file_t* ppd = (flags & 1) ? FuzzPpd() : nullptr;

  int num_options = 0;
  cups_option_t* options = nullptr;
  if (flags & 2) {
    // Raw value, bytes cupsParseOptions would treat as quoting or separators included.
    num_options = cupsAddOption((flags & 4) ? "Track2" : "Track1", text.c_str(), 0, &options);
  } else {
    num_options = cupsParseOptions(text.c_str(), 0, &options);
  }

  for (const char* keyword : kKeywords)
    CheckKeyword(num_options, options, ppd, keyword, buffer_size);
  for (int i = 0; i < num_options && i < 8; ++i)
    CheckKeyword(num_options, options, ppd, options[i].name, buffer_size);

  // No keyword: nothing is looked up and the buffer is left as it was.
  char untouched[4] = {'a', 'b', 'c', 0};
  if (GetOptionString(num_options, options, nullptr, untouched, sizeof(untouched)) != 0 ||
      strcmp(untouched, "abc") != 0)
    abort();
  if (GetOptionInt(num_options, options, ppd, nullptr) != 0) abort();
  if (MatchOption(num_options, options, ppd, nullptr, "x") != 0) abort();

  cupsFreeOptions(num_options, options);
  return 0;
}
