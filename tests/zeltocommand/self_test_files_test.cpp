// self_test_files_test.cpp - The twenty built self-test cards: each a valid one-sided job of
// its ribbon and colour model, sent whole by "PrintSelfTestPage", and installed with the driver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "command_harness.h"
#include "prn_reader.h"
#include "ribbons.h"
#include "self_test_card.h"

namespace zt {
namespace {

struct CardCase {
  int code;
  const char* ribbon;
  uint16_t panel_mask;
  std::vector<uint8_t> standard_order;  // plane records, Standard colour model
  std::vector<uint8_t> premium_order;   // Premium
};

constexpr uint8_t Y = 0x01, M = 0x02, C = 0x04, K = 0x08, O = 0x10, B = 0x20, F = 0x40;

const CardCase kCards[] = {
    {0, "YMCKO", 0x1F, {Y, M, C, K, O}, {Y, M, C, K, O}},
    {1, "YMCKOK", 0x1F, {Y, M, C, K, O}, {Y, M, C, K, O}},
    {2, "hYMCKO", 0x1F, {Y, M, C, K, O}, {Y, M, C, K, O}},
    {3, "KO", 0x18, {K, O}, {K, O}},
    {4, "K", 0x08, {K}, {K}},
    {5, "BO", 0x30, {B, O}, {B, O}},
    {6, "B", 0x20, {B}, {B}},
    {7, "BYMCKO", 0x3F, {B, Y, M, C, K, O}, {B, Y, M, C, K, O}},
    {8, "YMCKFO", 0x5F, {Y, M, C, K, F, O}, {Y, M, C, F, K, O}},
    {9, "REWRITABLE", 0x100, {K}, {K}},
};

// 'PrintTo()' - Name a card by its ribbon in the test output.
void PrintTo(const CardCase& card, std::ostream* os) {
  *os << card.ribbon;
}

// 'CardPath()' - The path of a built self-test card of the model and ribbon code.
std::string CardPath(char model, int code) {
  return std::string(ZELTO_BINARY_DIR) + "/data/cardprinter_zelto_" + model + "_" +
         std::to_string(code) + ".prn";
}

// 'HasInk()' - Whether the job's plane of a panel inks any pixel.
bool HasInk(const PrnJob& job, uint8_t panel) {
  const PrnPlane* plane = FindPlane(job, panel);
  if (!plane) return false;
  for (uint8_t value : plane->pixels) {
    if (value) return true;
  }
  return false;
}

class SelfTestCard : public testing::TestWithParam<CardCase> {};

TEST_P(SelfTestCard, IsOneValidOneSidedJobOfItsRibbonAndColourModel) {
  const CardCase& card = GetParam();
  for (char model : {'s', 'p'}) {
    SCOPED_TRACE(std::string(1, model) + " " + card.ribbon);
    std::vector<PrnJob> jobs;
    PrnError error;
    ASSERT_TRUE(ReadPrnFile(CardPath(model, card.code), &jobs, &error))
        << "at " << error.offset << ": " << error.reason;
    ASSERT_EQ(jobs.size(), 1u);
    const PrnJob& job = jobs[0];
    EXPECT_EQ(job.job_flags, 0);  // one-sided, no lamination, standard speed
    EXPECT_EQ(job.panel_mask, card.panel_mask);
    EXPECT_TRUE(job.tracks.empty());
    EXPECT_EQ(job.rewritable_tail, card.code == 9);
    // The whole card, in either orientation.
    EXPECT_EQ(static_cast<int>(job.rows) * job.columns, 1016 * 648);

    std::vector<uint8_t> order;
    for (const PrnPlane& plane : job.planes) {
      order.push_back(plane.panel);
      // A half-panel ribbon sends every plane as a window; the others send them whole.
      EXPECT_EQ(plane.encoding, card.code == 2 ? 2 : 0) << int(plane.panel);
    }
    EXPECT_EQ(order, model == 'p' ? card.premium_order : card.standard_order);

    // The card shows every panel it has: text in the black, bars and ramps in the colours. The
    // overlay covers the card, and no page draws into the fluorescent panel.
    for (uint8_t panel : order) {
      if (panel != O && panel != F) {
        EXPECT_TRUE(HasInk(job, panel)) << "panel " << int(panel);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRibbon, SelfTestCard, testing::ValuesIn(kCards),
                         [](const testing::TestParamInfo<CardCase>& info) {
                           return std::string(info.param.ribbon);
                         });

// The build lists the ribbons of the cards it makes by name; the ribbon table is what the
// filters know. Every row of the table gets the card the filters look for in each colour model
// and no other card is made, and each card carries its row's panels in its row's order for the
// model.
TEST(SelfTestCards, TheBuildMakesACardForEachRibbonOfTheTable) {
  const std::string dir = std::string(ZELTO_BINARY_DIR) + "/data/";
  std::set<std::string> expected;
  for (int code = 0; code < kRibbonCount; ++code) {
    const RibbonInfo& ribbon = kRibbons[code];
    for (bool premium : {false, true}) {
      SCOPED_TRACE(std::string(premium ? "Premium " : "Standard ") + ribbon.name);
      const std::string name = SelfTestFileName(code, premium);
      expected.insert(name);
      std::vector<PrnJob> jobs;
      PrnError error;
      ASSERT_TRUE(ReadPrnFile(dir + name, &jobs, &error)) << error.reason;
      ASSERT_EQ(jobs.size(), 1u);
      EXPECT_EQ(jobs[0].panel_mask, ribbon.panel_mask);
      std::vector<uint8_t> order;
      for (const PrnPlane& plane : jobs[0].planes) order.push_back(plane.panel);
      std::vector<uint8_t> wanted;
      for (uint8_t panel : premium ? *ribbon.premium_order : *ribbon.order) {
        if (panel & ribbon.printed_panels) wanted.push_back(panel);
      }
      EXPECT_EQ(order, wanted);
    }
  }
  std::set<std::string> built;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("cardprinter_zelto_", 0) == 0) built.insert(name);
  }
  EXPECT_EQ(built, expected);
}

// 'RowInked()' - Whether a plane row carries any ink.
bool RowInked(const PrnJob& job, const PrnPlane& plane, uint32_t row) {
  const uint8_t* start = plane.pixels.data() + size_t{row} * job.columns;
  return std::any_of(start, start + job.columns, [](uint8_t v) { return v != 0; });
}

// The half colour panels of hYMCKO cover 450 of the card's 1016 rows: the card's colour sits
// in one such band, so each window holds all of its panel with blank rows at both ends (a
// window cut out of wider colour would end in inked rows).
TEST(SelfTestCards, HalfPanelCardShowsAllItsColourInsideTheWindows) {
  for (char model : {'s', 'p'}) {
    std::vector<PrnJob> jobs;
    PrnError error;
    ASSERT_TRUE(ReadPrnFile(CardPath(model, 2), &jobs, &error)) << error.reason;
    ASSERT_EQ(jobs.size(), 1u);
    for (uint8_t panel : {Y, M, C}) {
      SCOPED_TRACE(std::string(1, model) + " panel " + std::to_string(panel));
      const PrnPlane* plane = FindPlane(jobs[0], panel);
      ASSERT_NE(plane, nullptr);
      ASSERT_TRUE(plane->decoded);
      EXPECT_EQ(plane->window_rows, 450u);
      EXPECT_GT(plane->inked_pixels, 0u);
      EXPECT_FALSE(RowInked(jobs[0], *plane, plane->first_row));
      EXPECT_FALSE(RowInked(jobs[0], *plane, plane->first_row + plane->window_rows - 1));
    }
  }
}

// On the resin-only ribbons the grey ramp comes out as dots of changing density, not as one
// black and one white step: in the middle of the ramp nearly every line across it mixes inked
// and blank pixels.
TEST(SelfTestCards, ResinOnlyCardsHalftoneTheGreyRamp) {
  // The landscape card's grey ramp runs along the plane's rows; rows 1015 - x, columns y.
  const uint32_t ramp_columns[2] = {160, 215};  // card rows 155 to 219 carry the grey ramp
  const uint32_t ramp_rows[2] = {1015 - 700, 1015 - 300};
  for (int code : {3, 4}) {
    for (char model : {'s', 'p'}) {
      SCOPED_TRACE(std::string(1, model) + "_" + std::to_string(code));
      std::vector<PrnJob> jobs;
      PrnError error;
      ASSERT_TRUE(ReadPrnFile(CardPath(model, code), &jobs, &error)) << error.reason;
      ASSERT_EQ(jobs.size(), 1u);
      const PrnJob& job = jobs[0];
      const PrnPlane* k = FindPlane(job, K);
      ASSERT_NE(k, nullptr);
      ASSERT_EQ(job.columns, 648u);
      int mixed = 0;
      for (uint32_t row = ramp_rows[0]; row < ramp_rows[1]; ++row) {
        const uint8_t* line = k->pixels.data() + size_t{row} * job.columns;
        const auto inked = std::count_if(line + ramp_columns[0], line + ramp_columns[1],
                                         [](uint8_t v) { return v != 0; });
        if (inked > 0 && inked < ramp_columns[1] - ramp_columns[0]) ++mixed;
      }
      EXPECT_GT(mixed, 9 * static_cast<int>(ramp_rows[1] - ramp_rows[0]) / 10);
    }
  }
}

TEST(SelfTestCards, PrintSelfTestPageSendsTheQueuesBuiltCardWhole) {
  CommandJob job;
  job.commands = "#CUPS-COMMAND\nPrintSelfTestPage\n";
  job.ppd = TestPpd({{"ZeltoRibbon", "YMCKFO"}, {"ColorModel", "Premium"}});
  job.env["CUPS_DATADIR"] = std::string(ZELTO_BINARY_DIR);
  CommandRun run = RunCommandFilter(job);
  std::string expected = ReadFile(CardPath('p', 8));
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(run.result.out == expected) << run.result.out.size() << " bytes sent";
  std::vector<PrnJob> jobs;
  PrnError error;
  EXPECT_TRUE(ReadPrnStream(reinterpret_cast<const uint8_t*>(run.result.out.data()),
                            run.result.out.size(), &jobs, &error));
}

TEST(SelfTestCards, InstallPutsTheCardsAndTheFilterWhereCupsLooks) {
  std::string prefix = TempDir() + "/prefix";
  // As a component: the build's install_manifest.txt stays that of the last real install.
  std::string command = std::string("\"") + ZELTO_CMAKE_COMMAND + "\" --install \"" +
                        ZELTO_BINARY_DIR + "\" --prefix \"" + prefix +
                        "\" --component zelto >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (char model : {'s', 'p'}) {
    for (int code = 0; code < 10; ++code) {
      std::string name =
          std::string("cardprinter_zelto_") + model + "_" + std::to_string(code) + ".prn";
      std::string installed = prefix + "/share/cups/data/" + name;
      struct stat info;
      ASSERT_EQ(stat(installed.c_str(), &info), 0) << installed;
      EXPECT_EQ(info.st_mode & 07777, 0644u) << installed;
      EXPECT_TRUE(ReadFile(installed) == ReadFile(CardPath(model, code))) << installed;
    }
  }
  struct stat filter;
  ASSERT_EQ(stat((prefix + "/lib/cups/filter/zeltocommand").c_str(), &filter), 0);
  EXPECT_EQ(filter.st_mode & 07777, 0755u);
}

}  // namespace
}  // namespace zt
