// magnetic_tracks.h - What each magnetic track can hold, and the check of a job's track text.
//
// No CUPS in here: the raster filter checks the texts of its job options with it, and any other
// front end that takes track texts can check them the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The tracks in the order of the configuration's text fields and of the PRN track blocks.
enum MagneticTrack : int {
  kMagneticTrack1,
  kMagneticTrack2,
  kMagneticTrack3,
  kMagneticTrackJis,
};
constexpr int kMagneticTrackCount = 4;

// The characters one track can be written with: the bytes lowest to highest, at most capacity
// of them (ISO 7811 tracks 1 to 3, the JIS II track).
struct TrackRule {
  const char* name;  // as a message names the track
  uint8_t lowest;
  uint8_t highest;
  size_t capacity;
};
extern const TrackRule kTrackRules[kMagneticTrackCount];

enum class TrackFault {
  kNone,
  kBadEscape,  // a "%" not followed by two hex digits
  kBadByte,    // a byte the track cannot hold
  kTooLong,    // more characters than the track holds
};

// Why a track text cannot be encoded. position counts the bytes of the option value as it was
// given, from 1, and points at the first byte of the character at fault (the "%" of an escape).
struct TrackProblem {
  MagneticTrack track = kMagneticTrack1;
  TrackFault fault = TrackFault::kNone;
  size_t position = 0;
  // The value starts with an escape other than %25: most likely a "%" of the track data that
  // was not written as %25 (every ISO track 1 text starts with "%").
  bool starts_with_escape = false;
};

// A track text after percent decoding, or the problem that stops it.
struct TrackText {
  std::string text;  // empty when there is a problem
  TrackProblem problem;

  bool ok() const { return problem.fault == TrackFault::kNone; }
};

// Percent-decodes a track option value and checks that the track can hold every character of
// it: an escape is "%" and two hex digits, every decoded byte lies in the track's range, and the
// text fits the track. The first fault in the value's order is the one reported.
TrackText DecodeTrackText(const char* value, MagneticTrack track);

// The reason of a problem as a message gives it; it never quotes the text.
std::string DescribeTrackProblem(const TrackProblem& problem);
