// percent_escapes_test.cpp - One decoder of %XX escapes, lenient for option values and strict
// for the magnetic track texts: the same values through both rules.
#include "percent_escapes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 'Decode()' - The bytes a value decodes to under the rule, and what the decoder returns.
std::string Decode(const char* value, EscapeRule rule, size_t* result) {
  std::string bytes;
  *result = DecodePercent(value, rule, [&](uint8_t byte, size_t) {
    bytes += static_cast<char>(byte);
    return true;
  });
  return bytes;
}

TEST(DecodePercent, LenientTakesAnyTwoBytesStrictStopsAtTheBadEscape) {
  const struct {
    const char* value;
    std::string lenient;
    std::string strict;  // the bytes before the decoding stopped
    size_t bad_escape;   // strict: the position of the bad escape's "%", 0 for none
  } cases[] = {
      {"%41%42C", "ABC", "ABC", 0},
      {"a+b", "a+b", "a+b", 0},
      {"100%", "100", "100", 4},
      {"ab%4", "ab", "ab", 3},
      {"%G1", std::string(1, '\x01'), "", 1},
      {"ab%zzcd", std::string("ab\0cd", 5), "ab", 3},
      {"%%41", std::string("\x04", 1) + "1", "", 1},
      {"%25B41", "%B41", "%B41", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    size_t result = 0;
    EXPECT_EQ(Decode(c.value, EscapeRule::kLenient, &result), c.lenient);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Decode(c.value, EscapeRule::kStrict, &result), c.strict);
    EXPECT_EQ(result, c.bad_escape);
  }
}

TEST(DecodePercent, EachByteComesWithThePlaceOfItsCharacterAndTakeMayStop) {
  std::string places;
  DecodePercent("a%42cd", EscapeRule::kStrict, [&](uint8_t byte, size_t position) {
    places += std::string(1, static_cast<char>(byte)) + std::to_string(position);
    return byte != 'c';
  });
  EXPECT_EQ(places, "a1B2c5");
}

}  // namespace
