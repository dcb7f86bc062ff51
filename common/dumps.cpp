// dumps.cpp - The raster filter's arguments, options and PPD written to the CUPS log.
//
// The texts shown come from the job submitter, so they are cleaned before they reach the log:
// a control byte is written as \xHH (a newline inside a title must not start a STATE: or PPD:
// line of its own for cupsd) and the magnetic track texts, which may be access credentials,
// are shown only as a mask with their length.
#include "dumps.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "job_settings.h"
#include "messages.h"

namespace {

// Shown in place of a track text, followed by its length in brackets.
constexpr const char* kTrackMask = "********";
// cupsd reads at most 2,047 bytes of a message line; longer texts are cut so that each dump
// line stays one line for it.
constexpr size_t kMaxShownValue = 1900;
constexpr size_t kMaxShownName = 100;

// 'Shown()' - The text as it may appear in one log line.
std::string Shown(const char* text, size_t max_size = kMaxShownValue) {
  return ShownText(text, max_size);
}

// 'IsTrackKeyword()' - Whether an option name is a track option, also when misquoted.
//
// A quote put before the name ('Track1=...' inside the options) makes libcups read a name
// "'Track1": the driver does not encode it, but its value is still a track text.
bool IsTrackKeyword(const std::string& name) {
  const size_t first = name.find_first_not_of("'\"");
  const size_t last = name.find_last_not_of("'\"");
  const std::string bare = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  for (const char* keyword : kTrackKeywords) {
    // cupsGetOption finds option names without regard to case, so must the mask.
    if (strcasecmp(bare.c_str(), keyword) == 0) return true;
  }
  return false;
}

// 'MaskedTrack()' - The mask shown in place of a track text: asterisks and the text's length.
std::string MaskedTrack(size_t length) {
  return std::string(kTrackMask) + "[" + std::to_string(length) + "]";
}

// 'IsOptionSpace()' - Whether c is white space where cupsParseOptions splits options.
bool IsOptionSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// 'MaskTrackOptions()' - The option string with every track option's value masked.
//
// The string is split the way cupsParseOptions splits it (names up to "=" or white space, values
// with quotes, backslash escapes and {} collections); options and num_options are the same string
// as libcups parsed it, to check the split against.
std::string MaskTrackOptions(const char* text, int num_options, cups_option_t* options) {
  std::string in(text);
  size_t end = in.size();
  size_t pos = 0;
  if (end > 1 && in[0] == '{' && in[end - 1] == '}') {
    ++pos;
    --end;
  }
  while (pos < end && IsOptionSpace(in[pos])) ++pos;

  std::string out = in.substr(0, pos);
  // The last value seen for each masked name, to compare with what libcups parsed.
  std::string seen[4];
  bool found[4] = {false, false, false, false};
  while (pos < end) {
    size_t name_start = pos;
    while (pos < end && in[pos] != '=' && !IsOptionSpace(in[pos])) ++pos;
    if (pos == name_start) break;
    std::string name = in.substr(name_start, pos - name_start);
    while (pos < end && IsOptionSpace(in[pos])) ++pos;
    if (pos >= end || in[pos] != '=') {
      // A boolean option: its value is "true" or "false", never track data.
      out += in.substr(name_start, pos - name_start);
      continue;
    }
    ++pos;  // "="
    size_t value_start = pos;
    std::string value;
    while (pos < end && !IsOptionSpace(in[pos])) {
      char c = in[pos];
      if (c == ',') {
        value += c;
        ++pos;
      } else if (c == '\'' || c == '"') {
        ++pos;
        while (pos < end && in[pos] != c) {
          if (in[pos] == '\\' && pos + 1 < end) ++pos;
          value += in[pos++];
        }
        if (pos < end) ++pos;
      } else if (c == '{') {
        int depth = 0;
        for (; pos < end; ++pos) {
          if (in[pos] == '{') {
            ++depth;
          } else if (in[pos] == '}') {
            if (--depth == 0) {
              value += in[pos++];
              break;
            }
          } else if (in[pos] == '\\' && pos + 1 < end) {
            ++pos;
          }
          value += in[pos];
        }
      } else {
        while (pos < end && !IsOptionSpace(in[pos])) {
          if (in[pos] == '\\' && pos + 1 < end) ++pos;
          value += in[pos++];
        }
      }
    }
    size_t value_end = pos;
    out += in.substr(name_start, value_start - name_start);
    if (IsTrackKeyword(name)) {
      out += MaskedTrack(value.size());
      for (int i = 0; i < 4; ++i) {
        if (strcasecmp(name.c_str(), kTrackKeywords[i]) == 0) {
          seen[i] = value;
          found[i] = true;
        }
      }
    } else {
      out += in.substr(value_start, value_end - value_start);
    }
    size_t gap_start = pos;
    while (pos < end && IsOptionSpace(in[pos])) ++pos;
    out += in.substr(gap_start, pos - gap_start);
  }
  out += in.substr(pos);

  // Should this split ever differ from libcups' own for a track option, show nothing of the
  // argument rather than risk a track text in the log.
  for (int i = 0; i < 4; ++i) {
    const char* parsed = cupsGetOption(kTrackKeywords[i], num_options, options);
    if ((parsed != nullptr) != found[i] || (parsed != nullptr && seen[i] != parsed))
      return MaskedTrack(strlen(text));
  }
  return out;
}

// 'FirstOf()' - First entry of a PPD list, or "(none)" when the list is empty.
std::string FirstOf(int count, char** list) {
  return count > 0 && list != nullptr && list[0] != nullptr ? Shown(list[0]) : "(none)";
}

}  // namespace

// 'ShownText()' - The text made safe for one log line.
std::string ShownText(const char* text, size_t max_size) {
  std::string shown;
  if (text == nullptr) return shown;
  for (const char* p = text; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (shown.size() >= max_size) {
      shown += "...";
      break;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      char escaped[5];
      snprintf(escaped, sizeof(escaped), "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// 'DumpArgs()' - Log the filter's arguments.
void DumpArgs(int argc, char* argv[]) {
  Message("NOTICE: ", "DumpArgs()  %d\n", argc);
  if (argv == nullptr) return;
  // The options of argument 5 are parsed here only to check the track mask against libcups.
  cups_option_t* options = nullptr;
  int num_options = argc > 5 && argv[5] != nullptr ? cupsParseOptions(argv[5], 0, &options) : 0;
  for (int i = 0; i < argc; ++i) {
    std::string shown = i == 5 && argv[i] != nullptr
                            ? Shown(MaskTrackOptions(argv[i], num_options, options).c_str())
                            : Shown(argv[i]);
    Message("NOTICE: ", "argv[%d]\t= %s\n", i, shown.c_str());
  }
  cupsFreeOptions(num_options, options);
}

// 'DumpOptions()' - Log the parsed job options.
void DumpOptions(int num_options, cups_option_t* options) {
  Message("NOTICE: ", "DumpOptions()  %d\n", num_options);
  if (options == nullptr) return;
  for (int i = 0; i < num_options; ++i) {
    const char* value = options[i].value != nullptr ? options[i].value : "";
    std::string shown = IsTrackKeyword(options[i].name != nullptr ? options[i].name : "")
                            ? MaskedTrack(strlen(value))
                            : Shown(value);
    Message("NOTICE: ", "options[%d].name = %s\toptions[%d].value = %s\n", i,
            Shown(options[i].name, kMaxShownName).c_str(), i, shown.c_str());
  }
}

namespace {

// 'Number()' - An integer field as the dump shows it.
std::string Number(int value) {
  return std::to_string(value);
}

// 'Points()' - Values in points with two decimals, separated by ", ".
template <size_t N>
std::string Points(const float (&values)[N]) {
  std::string shown;
  for (size_t i = 0; i < N; ++i) {
    char value[64];
    snprintf(value, sizeof(value), "%s%.2f", i > 0 ? ", " : "", values[i]);
    shown += value;
  }
  return shown;
}

// 'ListStart()' - The first entry of a PPD list followed by ", ...", or "(none)".
std::string ListStart(int count, char** list) {
  return count > 0 && list != nullptr ? FirstOf(count, list) + ", ..." : "(none)";
}

// 'FirstSize()' - The first page size with its margins and dimensions, or "(none)".
std::string FirstSize(const ppd_file_t& ppd) {
  if (ppd.num_sizes <= 0 || ppd.sizes == nullptr) return "(none)";
  const ppd_size_t& size = ppd.sizes[0];
  const float numbers[] = {size.bottom, size.left, size.length, size.right, size.top, size.width};
  return Shown(size.name) + ", " + Points(numbers);
}

// One line of the PPD dump: its label, with the tabs that align the values, and its value.
struct PpdField {
  const char* label;
  std::string (*value)(const ppd_file_t& ppd);
};

// What DumpPPD shows, in the order it shows it. The two lists that are never walked
// (constraints, profiles) print an empty value.
const PpdField kPpdFields[] = {
    {"accurate_screens\t= ", [](const ppd_file_t& p) { return Number(p.accurate_screens); }},
    {"color_device\t= ", [](const ppd_file_t& p) { return Number(p.color_device); }},
    {"colorspace\t\t= ",
     [](const ppd_file_t& p) { return Number(static_cast<int>(p.colorspace)); }},
    {"consts\t\t= ", [](const ppd_file_t&) { return std::string(); }},
    {"contone_only\t= ", [](const ppd_file_t& p) { return Number(p.contone_only); }},
    {"custom_margins\t= ", [](const ppd_file_t& p) { return Points(p.custom_margins); }},
    {"custom_max\t\t= ", [](const ppd_file_t& p) { return Points(p.custom_max); }},
    {"custom_min\t\t= ", [](const ppd_file_t& p) { return Points(p.custom_min); }},
    {"emulations\t\t= ",
     [](const ppd_file_t& p) {
       return p.num_emulations > 0 && p.emulations != nullptr ? Shown(p.emulations[0].name)
                                                              : std::string("(none)");
     }},
    {"filters\t\t= ", [](const ppd_file_t& p) { return ListStart(p.num_filters, p.filters); }},
    {"flip_duplex\t\t= ", [](const ppd_file_t& p) { return Number(p.flip_duplex); }},
    {"font\t\t= ", [](const ppd_file_t& p) { return ListStart(p.num_fonts, p.fonts); }},
    {"groups\t\t= ",
     [](const ppd_file_t& p) {
       return p.num_groups > 0 && p.groups != nullptr ? Shown(p.groups[0].name)
                                                      : std::string("(none)");
     }},
    {"jcl_begin\t\t= ", [](const ppd_file_t& p) { return Shown(p.jcl_begin); }},
    {"jcl_end\t\t= ", [](const ppd_file_t& p) { return Shown(p.jcl_end); }},
    {"jcl_ps\t\t= ", [](const ppd_file_t& p) { return Shown(p.jcl_ps); }},
    {"landscape\t\t= ", [](const ppd_file_t& p) { return Number(p.landscape); }},
    {"lang_encoding\t= ", [](const ppd_file_t& p) { return Shown(p.lang_encoding); }},
    {"lang_version\t= ", [](const ppd_file_t& p) { return Shown(p.lang_version); }},
    {"language_level\t= ", [](const ppd_file_t& p) { return Number(p.language_level); }},
    {"manual_copies\t= ", [](const ppd_file_t& p) { return Number(p.manual_copies); }},
    {"manufacturer\t= ", [](const ppd_file_t& p) { return Shown(p.manufacturer); }},
    {"model_number\t= ", [](const ppd_file_t& p) { return Number(p.model_number); }},
    {"modelname\t\t= ", [](const ppd_file_t& p) { return Shown(p.modelname); }},
    {"nickname\t\t= ", [](const ppd_file_t& p) { return Shown(p.nickname); }},
    {"num_consts\t\t= ", [](const ppd_file_t& p) { return Number(p.num_consts); }},
    {"num_emulations\t= ", [](const ppd_file_t& p) { return Number(p.num_emulations); }},
    {"num_filters\t\t= ", [](const ppd_file_t& p) { return Number(p.num_filters); }},
    {"num_fonts\t\t= ", [](const ppd_file_t& p) { return Number(p.num_fonts); }},
    {"num_groups\t\t= ", [](const ppd_file_t& p) { return Number(p.num_groups); }},
    {"num_profiles\t= ", [](const ppd_file_t& p) { return Number(p.num_profiles); }},
    {"num_sizes\t\t= ", [](const ppd_file_t& p) { return Number(p.num_sizes); }},
    {"patches\t\t= ", [](const ppd_file_t& p) { return Shown(p.patches); }},
    {"pcfilename\t\t= ", [](const ppd_file_t& p) { return Shown(p.pcfilename); }},
    {"product\t\t= ", [](const ppd_file_t& p) { return Shown(p.product); }},
    {"profiles\t\t= ", [](const ppd_file_t&) { return std::string(); }},
    {"protocols\t\t= ", [](const ppd_file_t& p) { return Shown(p.protocols); }},
    {"shortnickname\t= ", [](const ppd_file_t& p) { return Shown(p.shortnickname); }},
    {"sizes\t\t= ", [](const ppd_file_t& p) { return FirstSize(p); }},
    {"throughput\t\t= ", [](const ppd_file_t& p) { return Number(p.throughput); }},
    {"ttrasterizer\t= ", [](const ppd_file_t& p) { return Shown(p.ttrasterizer); }},
    {"variable_sizes\t= ", [](const ppd_file_t& p) { return Number(p.variable_sizes); }},
};

}  // namespace

// 'DumpPPD()' - Log the fields of the queue's PPD, one line each.
void DumpPPD(ppd_file_t* ppd) {
  Message("NOTICE: ", "DumpPPD()\n");
  if (ppd == nullptr) return;
  for (const PpdField& field : kPpdFields) {
    Message("NOTICE: ", "ppd->%s%s\n", field.label, field.value(*ppd).c_str());
  }
}
