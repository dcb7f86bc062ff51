// magnetic_tracks_test.cpp - Track texts decoded and checked against what each track holds.
#include "magnetic_tracks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 'Repeat()' - The piece written times times.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  // Zero or negative times leave the text empty. Repeating "%41" 80 times gives 240 characters
  // that stand for only 80 letters, which lets the table tell the length of the value from the
  // length of the decoded track.
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// One row of the decoding table. The last two fields have defaults, so a row for a fault can stop
// after the position unless its value begins with a well-formed escape.
struct TrackCase {
  const char* name;
  MagneticTrack track;
  std::string value;
  TrackFault fault;
  // An escape counts as the three characters it takes up, and its fault lies at the "%". With
  // "%41" 80 times, 79 escapes fill 237 characters, so the one too many starts at 238. It is 0
  // when there is no fault.
  size_t position;            // of the fault, counted in the value from 1
  std::string text = "";      // decoded, when there is no fault
  // Expected only together with a fault: "%41%6a%4A" also starts with an escape but decodes well,
  // so its row keeps false. A malformed start such as "%G1" keeps false too.
  bool escape_start = false;  // the value starts with an escape other than %25
};

// Each row is decoded once and every field of the result is compared, so a row states the whole
// outcome and not just whether decoding worked.
TEST(DecodeTrackText, EveryRangeEdgeLengthLimitAndEscape) {
  using enum TrackFault;
  const TrackCase cases[] = {
      // ISO track 1: 0x20 to 0x5F, 79 characters; its texts start with the sentinel "%".
      {"track 1 card text", kMagneticTrack1, "%25B4111111111111111^DOE/JOHN^2612?", kNone, 0,
       "%B4111111111111111^DOE/JOHN^2612?"},
      {"track 1 %B taken as an escape", kMagneticTrack1, "%B4111111111111111^DOE/JOHN^2612?",
       kBadByte, 1, "", true},
      {"track 1 lowest and highest", kMagneticTrack1, " _", kNone, 0, " _"},
      {"track 1 below the range", kMagneticTrack1, "AB%1F", kBadByte, 3},
      {"track 1 above the range", kMagneticTrack1, "AB`", kBadByte, 3},
      {"track 1 small letters", kMagneticTrack1, "Doe", kBadByte, 2},
      {"track 1 full", kMagneticTrack1, std::string(79, 'A'), kNone, 0, std::string(79, 'A')},
      {"track 1 one too many", kMagneticTrack1, std::string(80, 'A'), kTooLong, 80},
      {"track 1 too many as escapes", kMagneticTrack1, Repeat("%41", 80), kTooLong, 238, "", true},
      {"track 1 of 5,000 characters", kMagneticTrack1, std::string(5000, 'A'), kTooLong, 80},
      // ISO tracks 2 and 3: "0" to "?" (0x30 to 0x3F), 40 and 107 characters.
      {"track 2 card text", kMagneticTrack2, ";4111111111111111=2612?", kNone, 0,
       ";4111111111111111=2612?"},
      {"track 2 lowest and highest", kMagneticTrack2, "0?", kNone, 0, "0?"},
      {"track 2 below the range", kMagneticTrack2, ";41/", kBadByte, 4},
      {"track 2 above the range", kMagneticTrack2, ";41@", kBadByte, 4},
      {"track 2 blank", kMagneticTrack2, "41 1", kBadByte, 3},
      {"track 2 full", kMagneticTrack2, std::string(40, '1'), kNone, 0, std::string(40, '1')},
      {"track 2 one too many", kMagneticTrack2, std::string(41, '1'), kTooLong, 41},
      {"track 2 too many as escapes", kMagneticTrack2, Repeat("%35", 41), kTooLong, 121, "", true},
      {"track 3 full", kMagneticTrack3, std::string(107, '9'), kNone, 0, std::string(107, '9')},
      {"track 3 one too many", kMagneticTrack3, std::string(108, '9'), kTooLong, 108},
      {"track 3 letter", kMagneticTrack3, ";01A", kBadByte, 4},
      // JIS II: printable ASCII 0x20 to 0x7E, 69 characters.
      {"JIS lowest, highest, small letters", kMagneticTrackJis, " ~abc", kNone, 0, " ~abc"},
      {"JIS delete", kMagneticTrackJis, "ab%7F", kBadByte, 3},
      {"JIS control byte", kMagneticTrackJis, "ab\tc", kBadByte, 3},
      {"JIS eight-bit byte", kMagneticTrackJis, "ab\xC3\x84", kBadByte, 3},
      {"JIS full", kMagneticTrackJis, std::string(69, 'z'), kNone, 0, std::string(69, 'z')},
      {"JIS one too many", kMagneticTrackJis, std::string(70, 'z'), kTooLong, 70},
      // Escapes: exactly "%" and two hex digits, of either case.
      {"escapes of both cases", kMagneticTrackJis, "%41%6a%4A", kNone, 0, "AjJ"},
      {"escape with a bad digit", kMagneticTrack1, "AB%ZZbad%", kBadEscape, 3},
      {"escape with a bad first digit", kMagneticTrack1, "%G1", kBadEscape, 1},
      {"escape with a bad second digit", kMagneticTrack1, "A%4G", kBadEscape, 2},
      {"escape cut by the end", kMagneticTrack1, "AB%4", kBadEscape, 3},
      {"percent at the end", kMagneticTrack1, "AB%", kBadEscape, 3},
      {"double percent", kMagneticTrack1, "%%41", kBadEscape, 1},
      {"escape of a zero byte", kMagneticTrack1, "AB%00CD", kBadByte, 3},
      {"escape of a zero byte first", kMagneticTrackJis, "%00", kBadByte, 1, "", true},
      {"the first fault counts", kMagneticTrack1, "A`%ZZ", kBadByte, 2},
      {"empty text", kMagneticTrack1, "", kNone, 0, ""},
  };
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The value goes in as a C string, which ends at its first zero byte, so a zero byte can reach
    // the decoder only as the escape %00.
    TrackText result = DecodeTrackText(c.value.c_str(), c.track);
    // The track is filled in even when there is no fault.
    EXPECT_EQ(result.problem.track, c.track);
    EXPECT_EQ(result.problem.fault, c.fault);
    EXPECT_EQ(result.problem.position, c.position);
    EXPECT_EQ(result.problem.starts_with_escape, c.escape_start);
    // For a fault the expected text is empty: "AB%1F" must not hand back the "AB" that was good
    // before the bad byte.
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.ok(), c.fault == kNone);
  }
}

// A null pointer is a separate input from the empty string in the table above, and both must
// decode to an empty text without a fault.
TEST(DecodeTrackText, NoValueIsAnEmptyTrack) {
  TrackText result = DecodeTrackText(nullptr, kMagneticTrack3);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.text, "");
}

// The reasons are compared whole, so a message that also quoted the track data would fail here.
TEST(DescribeTrackProblem, NamesTheTrackItsLimitAndThePercentRuleNeverTheText) {
  // The added hint about %25 belongs to a bad byte in a value that starts with a well-formed
  // escape. "%B4" decodes to 0xB4, above 0x5F, and gets it; "%25B4111^doe" fails at the "d" and
  // does not, nor does "%ZZ", which is no escape at all.
  const struct {
    const char* value;
    MagneticTrack track;
    const char* reason;
  } cases[] = {
      {"%B4111111111111111^DOE/JOHN^2612?", kMagneticTrack1,
       "a byte track 1 cannot hold (it takes 0x20-0x5F); the value starts with a %XX escape: "
       "write a \"%\" of the track data as %25"},
      {"%25B4111^doe", kMagneticTrack1, "a byte track 1 cannot hold (it takes 0x20-0x5F)"},
      {";4111=26A", kMagneticTrack2, "a byte track 2 cannot hold (it takes 0x30-0x3F)"},
      {"ab\x7F", kMagneticTrackJis, "a byte the JIS track cannot hold (it takes 0x20-0x7E)"},
      {"1%ZZ", kMagneticTrack3,
       "a \"%\" without two hex digits after it (write a \"%\" of the track data as %25)"},
      {"%ZZ", kMagneticTrack3,
       "a \"%\" without two hex digits after it (write a \"%\" of the track data as %25)"},
      {"11111111111111111111111111111111111111111", kMagneticTrack2,
       "more than the 40 characters track 2 holds"},
      {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", kMagneticTrackJis,
       "more than the 69 characters the JIS track holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TrackText result = DecodeTrackText(c.value, c.track);
    // A value that decodes has no problem to describe, so this check ends the test at once instead
    // of comparing a reason that means nothing.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(DescribeTrackProblem(result.problem), c.reason);
  }
  // A default problem stands for no fault and is described by an empty string.
  EXPECT_EQ(DescribeTrackProblem(TrackProblem{}), "");
}

}  // namespace
