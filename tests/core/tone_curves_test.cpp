// tone_curves_test.cpp - The tone tables give the printer's values entry for entry.
#include "tone_curves.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "stage_fixture.h"
#include "test_support.h"

namespace {

using Entries = std::vector<std::pair<int, int>>;

struct CurveCase {
  const char* name;
  bool two_segment;
  int64_t sum;
  Entries entries;  // (index, value)
};

// 'PrintTo()' - Name a case by its name in the test output.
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

// With every colour setting 0, magenta is the power curve of -2 (c = 1 - 2 x 0.003 = 0.994)
// and cyan that of +4 (c = 1 + 4 x 0.02 = 1.08): entry i is (i / 255) ^ (1 / c) x 255,
// truncated. Where yellow keeps entry 150, magenta is a little lighter (149.52) and cyan a
// little darker. Resin black and dye black are the neutral curves.
TEST(ToneTables, MagentaAndCyanCarryTheirOffsetsWithNeutralSettings) {
  zt::StagePage page(1, 1);
  page.BuildTones();
  const PrnWorkspace& ws = *page.workspace;
  EXPECT_EQ(ws.toneYellow[150], 150);
  const Entries magenta = {{16, 15}, {150, 149}, {192, 191}};  // 15.73, 149.52, 191.67
  const Entries cyan = {{16, 19}, {64, 70}, {128, 134}};       // 19.64, 70.90, 134.70
  for (auto [index, value] : magenta) EXPECT_EQ(ws.toneMagenta[index], value) << index;
  for (auto [index, value] : cyan) EXPECT_EQ(ws.toneCyan[index], value) << index;
  EXPECT_EQ(ws.toneResinBlack[64], 120);
  EXPECT_EQ(ws.toneResinBlack[128], 191);
  EXPECT_EQ(ws.toneDyeBlack[33], 33);
  EXPECT_EQ(ws.toneDyeBlack[34], 33);
}

// Main 15 and black 5 make the dye black curve that of +20 and the resin black curve that of
// -20, so that a positive setting darkens both: the resin knee drops to 0.75 - 0.02 = 0.73 of
// full (entry 128 is 186 instead of 191) while dye black rises (entry 64 is 94 instead of 63).
TEST(ToneTables, ResinBlackTakesTheNegatedSettings) {
  zt::StagePage page(1, 1);
  page.config.oemdev.dwCCMain = 15;
  page.config.oemdev.dwCCBlack = 5;
  page.BuildTones();
  const PrnWorkspace& ws = *page.workspace;
  const Entries resin = {{64, 117}, {127, 185}, {128, 186}, {255, 255}};
  const Entries dye = {{16, 35}, {64, 94}, {128, 155}, {192, 208}};
  for (auto [index, value] : resin) EXPECT_EQ(ws.toneResinBlack[index], value) << index;
  for (auto [index, value] : dye) EXPECT_EQ(ws.toneDyeBlack[index], value) << index;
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

// 'TablesSha256()' - The SHA-256 of the power and two-segment tables of every sum from first to
// last, one after the other, in lower-case hex.
std::string TablesSha256(int64_t first, int64_t last) {
  std::vector<uint8_t> tables;
  uint8_t table[256];
  for (int64_t sum = first; sum <= last; ++sum) {
    BuildPowerCurveOfSum(table, 255, sum);
    tables.insert(tables.end(), table, table + 256);
    BuildTwoSegmentCurveOfSum(table, 255, sum);
    tables.insert(tables.end(), table, table + 256);
  }
  return zt::Sha256(tables.data(), tables.size());
}

// Every table the PPD's settings reach, and twenty times as far each way, is the table of x86
// extended arithmetic on every architecture: the pin was taken from the x86 long double build.
TEST(ToneTables, EverySumFromMinus4000To4000GivesTheX86ExtendedTables) {
  EXPECT_EQ(TablesSha256(-4000, 4000),
            "b8ab71fb084c83b416904df58d3259279d3d0421b8eed54ac032b55d61f5a47b");
}

// 'Table()' - The 256 entries of a tone table.
std::vector<uint8_t> Table(const uint8_t* t) {
  return std::vector<uint8_t>(t, t + 256);
}
// 'Ends()' - A table of first, then middle up to the last entry, which is last.
std::vector<uint8_t> Ends(uint8_t first, uint8_t middle, uint8_t last) {
  std::vector<uint8_t> t(256, middle);
  t[0] = first;
  t[255] = last;
  return t;
}

// Settings at the 32-bit limits: sums and negations do not overflow (the sanitizer build would
// say so), and the tables saturate. Huge positive sums make the dye curves step from 0 straight
// to just below full and lift the resin knee out of range; huge negative ones do the opposite.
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

// The tables of the page before are kept for a page of the same settings; a page of other
// settings, even one setting apart, gets its own, and going back gives the first ones again.
TEST(ToneTables, EachPageGetsTheTablesOfItsOwnSettings) {
  zt::StagePage page(1, 1);
  const PrnWorkspace& ws = *page.workspace;
  for (int32_t cyan : {0, 0, 1, 0}) {
    page.config.oemdev.dwCCMain = 10;
    page.config.oemdev.dwCCCyan = cyan;
    page.BuildTones();
    uint8_t expected[256];
    BuildPowerCurveOfSum(expected, 255, 10 + cyan + 4);
    EXPECT_EQ(Table(ws.toneCyan), Table(expected)) << "cyan " << cyan;
  }
}

}  // namespace
