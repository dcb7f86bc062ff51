// option_lookup_test.cpp - Job options first, else the PPD's default choice.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "job_settings.h"
#include "ppd_fixture.h"

namespace {

struct MatchCase {
  const char* job;  // options argument
  const char* keyword;
  const char* value;
  int expected;
};

TEST(MatchOption, JobValueDecidesAloneElsePpdDefault) {
  TestPpd ppd({{"ZeltoSide", "Both"}, {"ZeltoRibbon", "KO"}});
  const MatchCase cases[] = {
      {"", "ZeltoSide", "Both", 1},                 // PPD default matches
      {"", "ZeltoSide", "Front", 0},                // PPD default differs
      {"ZeltoSide=Front", "ZeltoSide", "Both", 0},  // the job wins even when the PPD would match
      {"ZeltoSide=Front", "ZeltoSide", "Front", 1},
      {"ZeltoSplit=yes", "ZeltoSplit", "Yes", 0},  // case matters
      {"ZeltoSplit=Yes", "ZeltoSplit", "Yes", 1},
      {"", "ZeltoSplit", "Yes", 0},                   // neither job nor PPD has it
      {"ZeltoRibbon=' KO'", "ZeltoRibbon", "KO", 0},  // no white space is trimmed
      {"", nullptr, "KO", 0},
      {"", "ZeltoRibbon", nullptr, 0},
  };
  for (const MatchCase& c : cases) {
    JobOptions options(c.job);
    EXPECT_EQ(MatchOption(options.count(), options.get(), ppd.get(), c.keyword, c.value),
              c.expected)
        << "job '" << c.job << "' keyword " << (c.keyword ? c.keyword : "(none)") << " value "
        << (c.value ? c.value : "(none)");
  }
}

TEST(MatchOption, WithoutPpdOnlyTheJobCounts) {
  JobOptions options("ZeltoRibbon=K");
  EXPECT_EQ(MatchOption(options.count(), options.get(), nullptr, "ZeltoRibbon", "K"), 1);
  EXPECT_EQ(MatchOption(options.count(), options.get(), nullptr, "ZeltoSide", "Front"), 0);
  EXPECT_EQ(MatchOption(0, nullptr, nullptr, "ZeltoSide", "Front"), 0);
}

TEST(GetOptionInt, ParsesLikeStrtolAndClampsTo32Bits) {
  TestPpd ppd({{"ZeltoMain", "3"}, {"ZeltoBlack", "-7x"}});
  const struct {
    const char* job;
    const char* keyword;
    int32_t expected;
  } cases[] = {
      {"ZeltoYellow=12abc", "ZeltoYellow", 12},
      {"ZeltoYellow=' -5'", "ZeltoYellow", -5},
      {"ZeltoYellow=+8", "ZeltoYellow", 8},
      {"ZeltoYellow=abc", "ZeltoYellow", 0},
      {"ZeltoYellow=99999999999", "ZeltoYellow", INT32_MAX},
      {"ZeltoYellow=-99999999999", "ZeltoYellow", INT32_MIN},
      {"ZeltoYellow=999999999999999999999999", "ZeltoYellow", INT32_MAX},
      {"", "ZeltoYellow", 0},             // neither job nor PPD
      {"", "ZeltoMain", 3},               // PPD default
      {"", "ZeltoBlack", -7},             // PPD default parsed the same way
      {"ZeltoMain=-2", "ZeltoMain", -2},  // the job wins
      {"", nullptr, 0},
  };
  for (const auto& c : cases) {
    JobOptions options(c.job);
    EXPECT_EQ(GetOptionInt(options.count(), options.get(), ppd.get(), c.keyword), c.expected)
        << "job '" << c.job << "'";
  }
}

TEST(GetOptionString, DecodesPercentEscapesByteByByte) {
  const struct {
    const char* job;
    std::string text;    // up to the first zero byte
    std::string stored;  // the first bytes of the buffer, zero bytes included
  } cases[] = {
      {"Track1=%41%42C", "ABC", std::string("ABC\0", 4)},
      {"Track1=100%", "100", std::string("100\0", 4)},
      {"Track1=ab%4", "ab", std::string("ab\0", 3)},
      {"Track1=%G1", "\x01", std::string("\x01\0", 2)},
      {"Track1=%%41",
       "\x04"
       "1",
       std::string("\x04"
                   "1\0",
                   3)},
      {"Track1=a+b", "a+b", std::string("a+b\0", 4)},
      // An escape that decodes to 0 ends the text; what follows is stored behind the zero.
      {"Track1=ab%zzcd", "ab", std::string("ab\0cd\0", 6)},
      {"Track1=%00", "", std::string("\0\0", 2)},
  };
  for (const auto& c : cases) {
    JobOptions options(c.job);
    char buffer[64];
    memset(buffer, 'x', sizeof(buffer));
    int length = GetOptionString(options.count(), options.get(), "Track1", buffer, sizeof(buffer));
    EXPECT_EQ(length, static_cast<int>(c.text.size())) << c.job;
    EXPECT_EQ(std::string(buffer), c.text) << c.job;
    EXPECT_EQ(std::string(buffer, c.stored.size()), c.stored) << c.job;
    EXPECT_EQ(buffer[sizeof(buffer) - 1], '\0') << c.job;  // the whole buffer was cleared
  }
}

TEST(GetOptionString, AbsentKeywordClearsTheBufferAndNeverReadsThePpd) {
  char buffer[16];
  memset(buffer, 'x', sizeof(buffer));
  JobOptions options("Track2=abc");
  EXPECT_EQ(GetOptionString(options.count(), options.get(), "Track1", buffer, sizeof(buffer)), 0);
  for (char c : buffer) EXPECT_EQ(c, '\0');

  // No keyword: the buffer is left as it is.
  memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(GetOptionString(options.count(), options.get(), nullptr, buffer, sizeof(buffer)), 0);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(GetOptionString, LongTextIsCutAndAlwaysTerminated) {
  std::string value(3000, 'A');
  value += "%42";
  cups_option_t* raw = nullptr;
  int count = cupsAddOption("Track1", value.c_str(), 0, &raw);
  // Guard bytes around a 1024-byte field show any write past its end.
  char area[1024 + 32];
  memset(area, '#', sizeof(area));
  char* field = area + 16;
  int length = GetOptionString(count, raw, "Track1", field, 1024);
  EXPECT_EQ(length, 1023);
  EXPECT_EQ(std::string(field), std::string(1023, 'A'));
  EXPECT_EQ(field[1023], '\0');
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(area[i], '#');
    EXPECT_EQ(field[1024 + i], '#');
  }

  // The smallest buffers: one byte holds only the terminator, none holds nothing.
  char one = 'x';
  EXPECT_EQ(GetOptionString(count, raw, "Track1", &one, 1), 0);
  EXPECT_EQ(one, '\0');
  EXPECT_EQ(GetOptionString(count, raw, "Track1", &one, 0), 0);
  cupsFreeOptions(count, raw);
}

}  // namespace
