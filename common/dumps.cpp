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

// The text as it may appear in one log line.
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

std::string MaskedTrack(size_t length) {
  return std::string(kTrackMask) + "[" + std::to_string(length) + "]";
}

bool IsOptionSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The option string with the value of every track option replaced by the mask. The string is
// split the way cupsParseOptions splits it (names up to "=" or white space, values with quotes,
// backslash escapes and {} collections); options and num_options are the same string as
// libcups parsed it, to check the split against.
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

// First entry of a PPD list, or "(none)" when the list is empty.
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

// 'DumpPPD()' - Log the fields of the queue's PPD.
void DumpPPD(ppd_file_t* ppd) {
  Message("NOTICE: ", "DumpPPD()\n");
  if (ppd == nullptr) return;
  auto text = [](const char* value) { return Shown(value); };

  Message("NOTICE: ", "ppd->accurate_screens\t= %d\n", ppd->accurate_screens);
  Message("NOTICE: ", "ppd->color_device\t= %d\n", ppd->color_device);
  Message("NOTICE: ", "ppd->colorspace\t\t= %d\n", static_cast<int>(ppd->colorspace));
  Message("NOTICE: ", "ppd->consts\t\t= \n");
  Message("NOTICE: ", "ppd->contone_only\t= %d\n", ppd->contone_only);
  Message("NOTICE: ", "ppd->custom_margins\t= %.2f, %.2f, %.2f, %.2f\n", ppd->custom_margins[0],
          ppd->custom_margins[1], ppd->custom_margins[2], ppd->custom_margins[3]);
  Message("NOTICE: ", "ppd->custom_max\t\t= %.2f, %.2f\n", ppd->custom_max[0], ppd->custom_max[1]);
  Message("NOTICE: ", "ppd->custom_min\t\t= %.2f, %.2f\n", ppd->custom_min[0], ppd->custom_min[1]);
  std::string emulation = ppd->num_emulations > 0 && ppd->emulations != nullptr
                              ? text(ppd->emulations[0].name)
                              : "(none)";
  Message("NOTICE: ", "ppd->emulations\t\t= %s\n", emulation.c_str());
  if (ppd->num_filters > 0 && ppd->filters != nullptr)
    Message("NOTICE: ", "ppd->filters\t\t= %s, ...\n",
            FirstOf(ppd->num_filters, ppd->filters).c_str());
  else
    Message("NOTICE: ", "ppd->filters\t\t= (none)\n");
  Message("NOTICE: ", "ppd->flip_duplex\t\t= %d\n", ppd->flip_duplex);
  if (ppd->num_fonts > 0 && ppd->fonts != nullptr)
    Message("NOTICE: ", "ppd->font\t\t= %s, ...\n", FirstOf(ppd->num_fonts, ppd->fonts).c_str());
  else
    Message("NOTICE: ", "ppd->font\t\t= (none)\n");
  std::string group =
      ppd->num_groups > 0 && ppd->groups != nullptr ? text(ppd->groups[0].name) : "(none)";
  Message("NOTICE: ", "ppd->groups\t\t= %s\n", group.c_str());
  Message("NOTICE: ", "ppd->jcl_begin\t\t= %s\n", text(ppd->jcl_begin).c_str());
  Message("NOTICE: ", "ppd->jcl_end\t\t= %s\n", text(ppd->jcl_end).c_str());
  Message("NOTICE: ", "ppd->jcl_ps\t\t= %s\n", text(ppd->jcl_ps).c_str());
  Message("NOTICE: ", "ppd->landscape\t\t= %d\n", ppd->landscape);
  Message("NOTICE: ", "ppd->lang_encoding\t= %s\n", text(ppd->lang_encoding).c_str());
  Message("NOTICE: ", "ppd->lang_version\t= %s\n", text(ppd->lang_version).c_str());
  Message("NOTICE: ", "ppd->language_level\t= %d\n", ppd->language_level);
  Message("NOTICE: ", "ppd->manual_copies\t= %d\n", ppd->manual_copies);
  Message("NOTICE: ", "ppd->manufacturer\t= %s\n", text(ppd->manufacturer).c_str());
  Message("NOTICE: ", "ppd->model_number\t= %d\n", ppd->model_number);
  Message("NOTICE: ", "ppd->modelname\t\t= %s\n", text(ppd->modelname).c_str());
  Message("NOTICE: ", "ppd->nickname\t\t= %s\n", text(ppd->nickname).c_str());
  Message("NOTICE: ", "ppd->num_consts\t\t= %d\n", ppd->num_consts);
  Message("NOTICE: ", "ppd->num_emulations\t= %d\n", ppd->num_emulations);
  Message("NOTICE: ", "ppd->num_filters\t\t= %d\n", ppd->num_filters);
  Message("NOTICE: ", "ppd->num_fonts\t\t= %d\n", ppd->num_fonts);
  Message("NOTICE: ", "ppd->num_groups\t\t= %d\n", ppd->num_groups);
  Message("NOTICE: ", "ppd->num_profiles\t= %d\n", ppd->num_profiles);
  Message("NOTICE: ", "ppd->num_sizes\t\t= %d\n", ppd->num_sizes);
  Message("NOTICE: ", "ppd->patches\t\t= %s\n", text(ppd->patches).c_str());
  Message("NOTICE: ", "ppd->pcfilename\t\t= %s\n", text(ppd->pcfilename).c_str());
  Message("NOTICE: ", "ppd->product\t\t= %s\n", text(ppd->product).c_str());
  Message("NOTICE: ", "ppd->profiles\t\t= \n");
  Message("NOTICE: ", "ppd->protocols\t\t= %s\n", text(ppd->protocols).c_str());
  Message("NOTICE: ", "ppd->shortnickname\t= %s\n", text(ppd->shortnickname).c_str());
  if (ppd->num_sizes > 0 && ppd->sizes != nullptr) {
    const ppd_size_t& size = ppd->sizes[0];
    Message("NOTICE: ", "ppd->sizes\t\t= %s, %.2f, %.2f, %.2f, %.2f, %.2f, %.2f\n",
            text(size.name).c_str(), size.bottom, size.left, size.length, size.right, size.top,
            size.width);
  } else {
    Message("NOTICE: ", "ppd->sizes\t\t= (none)\n");
  }
  Message("NOTICE: ", "ppd->throughput\t\t= %d\n", ppd->throughput);
  Message("NOTICE: ", "ppd->ttrasterizer\t= %s\n", text(ppd->ttrasterizer).c_str());
  Message("NOTICE: ", "ppd->variable_sizes\t= %d\n", ppd->variable_sizes);
}
