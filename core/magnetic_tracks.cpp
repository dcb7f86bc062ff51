// magnetic_tracks.cpp - What each magnetic track can hold, and the check of a job's track text.
#include "magnetic_tracks.h"

#include <string>

#include "percent_escapes.h"

// ISO 7811: track 1 is alphanumeric (6-bit characters from the blank to "_"), tracks 2 and 3
// are numeric (4-bit characters from "0" to "?"); the JIS II track takes printable ASCII.
const TrackRule kTrackRules[kMagneticTrackCount] = {
    {"track 1", 0x20, 0x5F, 79},
    {"track 2", 0x30, 0x3F, 40},
    {"track 3", 0x30, 0x3F, 107},
    {"the JIS track", 0x20, 0x7E, 69},
};

namespace {

// 'StartsWithEscape()' - Whether the value starts with an escape other than %25.
bool StartsWithEscape(const char* value) {
  if (value[0] != '%' || HexDigitValue(value[1]) < 0 || HexDigitValue(value[2]) < 0) return false;
  return HexDigitValue(value[1]) * 16 + HexDigitValue(value[2]) != '%';
}

// 'RangeText()' - The rule's range as the messages write it.
std::string RangeText(const TrackRule& rule) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "0x";
  text += kHex[rule.lowest >> 4];
  text += kHex[rule.lowest & 15];
  text += "-0x";
  text += kHex[rule.highest >> 4];
  text += kHex[rule.highest & 15];
  return text;
}

}  // namespace

// 'DecodeTrackText()' - Percent-decode a track value and check it against the track.
TrackText DecodeTrackText(const char* value, MagneticTrack track) {
  TrackText result;
  result.problem.track = track;
  if (value == nullptr) return result;
  const TrackRule& rule = kTrackRules[track];

  auto fail = [&](TrackFault fault, size_t position) {
    result.text.clear();
    result.problem.fault = fault;
    result.problem.position = position;
    result.problem.starts_with_escape = StartsWithEscape(value);
    return result;
  };
  TrackFault fault = TrackFault::kNone;
  size_t fault_at = 0;
  const size_t bad_escape =
      DecodePercent(value, EscapeRule::kStrict, [&](uint8_t byte, size_t position) {
        if (byte < rule.lowest || byte > rule.highest) fault = TrackFault::kBadByte;
        if (fault == TrackFault::kNone && result.text.size() == rule.capacity)
          fault = TrackFault::kTooLong;
        if (fault != TrackFault::kNone) {
          fault_at = position;
          return false;
        }
        result.text += static_cast<char>(byte);
        return true;
      });
  if (bad_escape != 0) return fail(TrackFault::kBadEscape, bad_escape);
  if (fault != TrackFault::kNone) return fail(fault, fault_at);
  return result;
}

// 'DescribeTrackProblem()' - The reason of a track problem, without the text.
std::string DescribeTrackProblem(const TrackProblem& problem) {
  const TrackRule& rule = kTrackRules[problem.track];
  const std::string percent = "write a \"%\" of the track data as %25";
  std::string reason;
  switch (problem.fault) {
    case TrackFault::kNone:
      return "";
    case TrackFault::kBadEscape:
      return "a \"%\" without two hex digits after it (" + percent + ")";
    case TrackFault::kBadByte:
      reason =
          std::string("a byte ") + rule.name + " cannot hold (it takes " + RangeText(rule) + ")";
      break;
    case TrackFault::kTooLong:
      reason =
          "more than the " + std::to_string(rule.capacity) + " characters " + rule.name + " holds";
      break;
  }
  if (problem.starts_with_escape) reason += "; the value starts with a %XX escape: " + percent;
  return reason;
}
