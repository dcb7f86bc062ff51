// tone_curves_test.cpp - The tone tables give the printer's values entry for entry.
#include "tone_curves.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "stage_fixture.h"

namespace {

using Entries = std::vector<std::pair<int, int>>;

struct CurveCase {
  const char* name;
  bool two_segment;
  int64_t sum;
  Entries entries;  // (index, value)
};

void PrintTo(const CurveCase& c, std::ostream* os) {
  *os << c.name;
}

class ToneCurve : public testing::TestWithParam<CurveCase> {};

TEST_P(ToneCurve, GivesTheListedEntries) {
  const CurveCase& c = GetParam();
  uint8_t table[256];
  if (c.two_segment)
    BuildTwoSegmentCurveOfSum(table, 255, c.sum);
  else
    BuildPowerCurveOfSum(table, 255, c.sum);
  for (auto [index, value] : c.entries) EXPECT_EQ(table[index], value) << "entry " << index;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ToneCurve,
    testing::Values(
        // The neutral power curve is not the identity: the product with 255 is not rounded.
        CurveCase{"PowerNeutral",
                  false,
                  0,
                  {{0, 0},
                   {1, 0},
                   {2, 1},
                   {32, 31},
                   {33, 33},
                   {34, 33},
                   {35, 35},
                   {64, 63},
                   {65, 64},
                   {66, 66},
                   {127, 127},
                   {128, 127},
                   {254, 254},
                   {255, 255}}},
        CurveCase{"PowerPlus20",
                  false,
                  20,
                  {{1, 4}, {16, 35}, {64, 94}, {128, 155}, {192, 208}, {254, 254}, {255, 255}}},
        CurveCase{"PowerMinus20",
                  false,
                  -20,
                  {{1, 0}, {16, 13}, {64, 58}, {128, 122}, {192, 188}, {254, 253}, {255, 255}}},
        CurveCase{"TwoSegmentNeutral",
                  true,
                  0,
                  {{0, 0},
                   {1, 7},
                   {2, 11},
                   {64, 120},
                   {68, 125},
                   {69, 127},
                   {127, 190},
                   {128, 191},
                   {129, 192},
                   {130, 192},
                   {200, 227},
                   {254, 254},
                   {255, 255}}},
        // Entry 252 lies just below 62 above the base: only the extended product gets it.
        CurveCase{"TwoSegmentPlus2", true, 2, {{128, 191}, {252, 252}, {254, 253}, {255, 254}}},
        CurveCase{"TwoSegmentMinus20", true, -20, {{64, 117}, {127, 185}, {128, 186}, {255, 255}}},
        // A knee above full (d = 1.001): base 255 and a slope of -0.255, so the line falls by
        // less than one step. Only the product is truncated, to 0; truncating base plus product
        // would give 254 all along the line.
        CurveCase{"TwoSegmentPlus251", true, 251, {{128, 255}, {129, 255}, {255, 255}}}),
    [](const testing::TestParamInfo<CurveCase>& info) { return info.param.name; });

TEST(ToneTables, MagentaAndCyanCarryTheirOffsetsWithNeutralSettings) {
  zt::StagePage page(1, 1);
  page.BuildTones();
  const PrnWorkspace& ws = *page.workspace;
  EXPECT_EQ(ws.toneYellow[64], 63);
  EXPECT_EQ(ws.toneMagenta[64], 63);
  EXPECT_EQ(ws.toneCyan[64], 70);
  uint8_t minus2[256], plus4[256], two_segment[256];
  BuildPowerCurve(minus2, 255, 0, -2);
  BuildPowerCurve(plus4, 255, 0, 4);
  BuildTwoSegmentCurve(two_segment, 255, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(ws.toneMagenta, ws.toneMagenta + 256),
            std::vector<uint8_t>(minus2, minus2 + 256));
  EXPECT_EQ(std::vector<uint8_t>(ws.toneCyan, ws.toneCyan + 256),
            std::vector<uint8_t>(plus4, plus4 + 256));
  EXPECT_EQ(std::vector<uint8_t>(ws.toneResinBlack, ws.toneResinBlack + 256),
            std::vector<uint8_t>(two_segment, two_segment + 256));
}

TEST(ToneTables, ResinBlackTakesTheNegatedSettings) {
  zt::StagePage page(1, 1);
  page.config.oemdev.dwCCMain = 15;
  page.config.oemdev.dwCCBlack = 5;
  page.BuildTones();
  uint8_t expected[256];
  BuildTwoSegmentCurve(expected, 255, -15, -5);
  EXPECT_EQ(
      std::vector<uint8_t>(page.workspace->toneResinBlack, page.workspace->toneResinBlack + 256),
      std::vector<uint8_t>(expected, expected + 256));
  BuildPowerCurve(expected, 255, 15, 5);
  EXPECT_EQ(std::vector<uint8_t>(page.workspace->toneDyeBlack, page.workspace->toneDyeBlack + 256),
            std::vector<uint8_t>(expected, expected + 256));
}

// A sum of -334 or less makes the exponent negative: entry 0 is a pole (+infinity) and the
// others overflow the byte; they clamp instead of reaching an integer conversion.
TEST(ToneTables, NegativeExponentClampsTheEntries) {
  uint8_t table[256];
  BuildPowerCurveOfSum(table, 255, -334);
  EXPECT_EQ(table[0], 255);
  for (int i = 1; i < 255; ++i) EXPECT_EQ(table[i], 255) << i;
  EXPECT_EQ(table[255], 255);
  BuildPowerCurve(table, 255, INT32_MIN, INT32_MIN);
  EXPECT_EQ(table[0], 255);
  EXPECT_EQ(table[255], 255);
}

// A table of one entry divides 0 by 0: not-a-number gives 0.
TEST(ToneTables, NotANumberGivesZero) {
  uint8_t table[1] = {7};
  BuildPowerCurve(table, 0, 0, 0);
  EXPECT_EQ(table[0], 0);
  BuildTwoSegmentCurve(table, 0, 0, 0);
  EXPECT_EQ(table[0], 0);
}

// Settings at the 32-bit limits: sums and negations do not overflow (the sanitizer build would
// say so), and the tables saturate. Huge positive sums make the dye curves step from 0 straight
// to just below full and lift the resin knee out of range; huge negative ones do the opposite.
std::vector<uint8_t> Table(const uint8_t* t) {
  return std::vector<uint8_t>(t, t + 256);
}
std::vector<uint8_t> Ends(uint8_t first, uint8_t middle, uint8_t last) {
  std::vector<uint8_t> t(256, middle);
  t[0] = first;
  t[255] = last;
  return t;
}

TEST(ToneTables, SettingsAtTheIntegerLimitsGiveSaturatedTables) {
  zt::StagePage page(1, 1);
  ZeltoOemDev& o = page.config.oemdev;
  const PrnWorkspace& ws = *page.workspace;

  o.dwCCMain = o.dwCCYellow = o.dwCCMagenta = o.dwCCCyan = o.dwCCBlack = INT32_MAX;
  page.BuildTones();
  for (const uint8_t* t : {ws.toneYellow, ws.toneMagenta, ws.toneCyan, ws.toneDyeBlack})
    EXPECT_EQ(Table(t), Ends(0, 254, 255));
  EXPECT_EQ(Table(ws.toneResinBlack), Ends(0, 0, 255));

  o.dwCCMain = o.dwCCYellow = o.dwCCMagenta = o.dwCCCyan = o.dwCCBlack = INT32_MIN;
  page.BuildTones();
  for (const uint8_t* t : {ws.toneYellow, ws.toneMagenta, ws.toneCyan, ws.toneDyeBlack})
    EXPECT_EQ(Table(t), Ends(255, 255, 255));
  EXPECT_EQ(Table(ws.toneResinBlack), Ends(0, 255, 0));
}

}  // namespace
