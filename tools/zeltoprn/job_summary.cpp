// job_summary.cpp - The info command: every job of a stream described in words or as JSON.
#include "job_summary.h"

#include <cinttypes>

namespace {

// 'TwoSided()' - Whether the job is one side of a two-sided card.
bool TwoSided(const PrnJob& job) {
  return job.job_flags & (kPrnFlagFrontSide | kPrnFlagBackSide);
}

// 'LaminationWords()' - The job's lamination in words.
//
// The lamination bits name the surface being printed and the one facing away, which is why the
// driver swaps Top and Bottom for the back side of a card.
const char* LaminationWords(const PrnJob& job) {
  switch (job.job_flags & (kPrnFlagLaminateReverseSide | kPrnFlagLaminatePrintedSide)) {
    case kPrnFlagLaminatePrintedSide:
      return "printed side";
    case kPrnFlagLaminateReverseSide:
      return "reverse side";
    case kPrnFlagLaminateReverseSide | kPrnFlagLaminatePrintedSide:
      return "both sides";
    default:
      return "none";
  }
}

// 'CoercivityWords()' - A track's coercivity in words.
const char* CoercivityWords(uint8_t coercivity) {
  switch (coercivity) {
    case kCoercivityLow:
      return "low";
    case kCoercivityHigh:
      return "high";
    default:
      return "other";
  }
}

// 'TrackNumber()' - The ISO track number of a track bit; 0 for the JIS track.
int TrackNumber(uint8_t bit) {
  switch (bit) {
    case kTrackBit1:
      return 1;
    case kTrackBit2:
      return 2;
    case kTrackBit3:
      return 3;
    default:
      return 0;  // JIS
  }
}

// 'TrackName()' - A track's name in words: "track 1" to "track 3", or "JIS track".
std::string TrackName(uint8_t bit) {
  const int number = TrackNumber(bit);
  return number ? "track " + std::to_string(number) : std::string("JIS track");
}

// 'PanelList()' - The panels of the job's mask by letter, or the kind of job that has none.
std::string PanelList(const PrnJob& job) {
  if (job.panel_mask == kPrnRewritableMask) return "rewritable card";
  std::string out;
  for (uint8_t bit : {kPanelB, kPanelY, kPanelM, kPanelC, kPanelK, kPanelF, kPanelO}) {
    if (!(job.panel_mask & bit)) continue;
    if (!out.empty()) out += ' ';
    out += PrnPanelName(bit);
  }
  return out.empty() ? "none: magnetic encoding only" : out;
}

// 'InkedShare()' - The share of the job's pixels that the plane inks.
double InkedShare(const PrnJob& job, const PrnPlane& plane) {
  const double pixels = static_cast<double>(job.rows) * job.columns;
  return pixels > 0 ? static_cast<double>(plane.inked_pixels) / pixels : 0.0;
}

// 'EncodingWords()' - A plane's encoding in words: "window" or "whole".
const char* EncodingWords(const PrnPlane& plane) {
  return plane.encoding == kEncodingWindow ? "window" : "whole";
}

}  // namespace

// 'SideWords()' - The side the job prints, in words.
const char* SideWords(const PrnJob& job) {
  if (job.job_flags & kPrnFlagFrontSide) return "front side of a two-sided card";
  if (job.job_flags & kPrnFlagBackSide) return "back side of a two-sided card";
  return "one-sided";
}

// 'SideName()' - "front" or "back": the card side a job prints, for file names.
const char* SideName(const PrnJob& job) {
  return (job.job_flags & kPrnFlagBackSide) ? "back" : "front";
}

// 'WriteJobText()' - Write the job's block of the info command; index counts from 1.
void WriteJobText(FILE* out, const PrnJob& job, size_t index, const SummaryOptions& options) {
  std::fprintf(out, "Job %zu at offset %zu: %" PRIu32 " bytes\n", index, job.offset,
               job.total_length);
  std::fprintf(out, "  side:        %s\n", SideWords(job));
  std::fprintf(out, "  duplex:      %s\n", TwoSided(job) ? "yes" : "no");
  std::fprintf(out, "  lamination:  %s\n", LaminationWords(job));
  std::fprintf(out, "  split:       %s\n", (job.job_flags & kPrnFlagSplit) ? "yes" : "no");
  std::fprintf(out, "  speed:       %s\n",
               (job.job_flags & kPrnFlagHighSpeed) ? "high" : "standard");
  std::fprintf(out, "  job flags:   0x%02X\n", job.job_flags);
  std::fprintf(out, "  size:        %u rows x %u columns\n", job.rows, job.columns);
  std::fprintf(out, "  panel mask:  0x%04X (%s)\n", job.panel_mask, PanelList(job).c_str());
  if (!job.planes.empty()) {
    std::fprintf(out, "  panels in emission order:\n");
    for (const PrnPlane& plane : job.planes) {
      std::string window = "-";
      if (plane.window_rows > 0) {
        window = std::to_string(plane.first_row) + "-" +
                 std::to_string(plane.first_row + plane.window_rows - 1);
      }
      std::fprintf(out,
                   "    %-2s %-6s first row %5u, %5" PRIu32 " rows (%s), %8" PRIu32
                   " bytes, inked %5.1f%%\n",
                   PrnPanelName(plane.panel), EncodingWords(plane), plane.first_row,
                   plane.window_rows, window.c_str(), plane.length, 100.0 * InkedShare(job, plane));
    }
  }
  if (job.rewritable_tail) std::fprintf(out, "  closing:     8 zero bytes (rewritable card)\n");
  if (job.tracks.empty()) {
    std::fprintf(out, "  tracks:      none\n");
  } else {
    std::fprintf(out, "  magnetic tracks:\n");
    for (const PrnTrack& track : job.tracks) {
      std::fprintf(out, "    %-9s %s coercivity (%u), %u bytes", TrackName(track.track).c_str(),
                   CoercivityWords(track.coercivity), track.coercivity, track.text_length);
      if (options.show_tracks) {
        std::fprintf(out, ": %s\n", JsonString(track.text).c_str());
      } else {
        std::fprintf(out, "\n");
      }
    }
  }
}

// 'WriteJobJson()' - Write the job as one JSON object (no trailing newline).
void WriteJobJson(FILE* out, const PrnJob& job, const SummaryOptions& options) {
  std::fprintf(out,
               "{\"offset\": %zu, \"total_length\": %" PRIu32
               ", \"version\": %u, \"job_flags\": %u, \"side\": \"%s\", \"duplex\": %s, "
               "\"lamination\": \"%s\", \"split\": %s, \"high_speed\": %s, \"rows\": %u, "
               "\"columns\": %u, \"panel_mask\": %u, \"rewritable_tail\": %s, \"panels\": [",
               job.offset, job.total_length, job.version, job.job_flags,
               TwoSided(job) ? SideName(job) : "one-sided", TwoSided(job) ? "true" : "false",
               LaminationWords(job), (job.job_flags & kPrnFlagSplit) ? "true" : "false",
               (job.job_flags & kPrnFlagHighSpeed) ? "true" : "false", job.rows, job.columns,
               job.panel_mask, job.rewritable_tail ? "true" : "false");
  for (size_t i = 0; i < job.planes.size(); ++i) {
    const PrnPlane& plane = job.planes[i];
    std::fprintf(
        out,
        "%s{\"panel\": \"%s\", \"panel_bit\": %u, \"offset\": %zu, \"encoding\": %u, "
        "\"first_row\": %u, \"rows\": %" PRIu32 ", \"length\": %" PRIu32 ", \"inked\": %.6f}",
        i ? ", " : "", PrnPanelName(plane.panel), plane.panel, plane.offset, plane.encoding,
        plane.first_row, plane.window_rows, plane.length, InkedShare(job, plane));
  }
  std::fprintf(out, "], \"tracks\": [");
  for (size_t i = 0; i < job.tracks.size(); ++i) {
    const PrnTrack& track = job.tracks[i];
    const int number = TrackNumber(track.track);
    const std::string name = number ? std::to_string(number) : std::string("JIS");
    std::fprintf(out, "%s{\"track\": \"%s\", \"track_bit\": %u, \"coercivity\": %u, \"length\": %u",
                 i ? ", " : "", name.c_str(), track.track, track.coercivity, track.text_length);
    if (options.show_tracks) std::fprintf(out, ", \"text\": %s", JsonString(track.text).c_str());
    std::fprintf(out, "}");
  }
  std::fprintf(out, "]}");
}

// 'JsonString()' - A JSON string literal of text, quotes included.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      // Track texts are bytes, not necessarily UTF-8: anything outside printable ASCII is
      // escaped so that the output stays valid JSON and a terminal shows it safely.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}
