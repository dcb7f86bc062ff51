// ppd_rules_test.cpp - The queue's PPD against the driver's own tables, as libcups reads it:
// the ribbons, card types and choices the settings code maps, the constraints a print dialog
// enforces, and the identity that driver listings and automatic setup match on.
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "job_settings.h"
#include "ribbons.h"
#include "test_support.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

const std::string kPpd = std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd";

struct PpdFile {
  ppd_file_t* ppd = ppdOpenFile(kPpd.c_str());
  ~PpdFile() {
    if (ppd) ppdClose(ppd);
  }
};

// 'Choices()' - The choices the PPD offers for keyword, in its order.
std::vector<std::string> Choices(ppd_file_t* ppd, const char* keyword) {
  std::vector<std::string> choices;
  if (ppd_option_t* option = ppdFindOption(ppd, keyword)) {
    for (int i = 0; i < option->num_choices; ++i) choices.push_back(option->choices[i].choice);
  }
  return choices;
}

// The numeric choices of an option other than its neutral "0".
std::vector<std::string> NonZero(ppd_file_t* ppd, const char* keyword) {
  std::vector<std::string> choices = Choices(ppd, keyword);
  choices.erase(std::remove(choices.begin(), choices.end(), "0"), choices.end());
  return choices;
}

TEST(PpdTables, RibbonChoicesAreTheRibbonTableInCodeOrder) {
  PpdFile file;
  ASSERT_NE(file.ppd, nullptr);
  std::vector<std::string> ribbons;
  for (const RibbonInfo& ribbon : kRibbons) ribbons.push_back(ribbon.name);
  EXPECT_EQ(Choices(file.ppd, kKeywordRibbon), ribbons);
}

// Every value the settings code maps is offered; a choice outside its table is there only as
// the one value that gives the option's other code (the flips' Rotate180, the NoOverlay card,
// HiCo, ...), never as a second name for a listed one or a misspelt value.
TEST(PpdTables, MappedOptionsOfferEveryValueOfTheirTables) {
  PpdFile file;
  ASSERT_NE(file.ppd, nullptr);
  for (const ChoiceOption& option : kChoiceOptions) {
    SCOPED_TRACE(option.keyword);
    std::vector<std::string> offered = Choices(file.ppd, option.keyword);
    ASSERT_FALSE(offered.empty());
    bool otherwise_is_own_code = true;
    for (int i = 0; i < option.choice_count; ++i) {
      const OptionChoice& choice = option.choices[i];
      EXPECT_NE(std::find(offered.begin(), offered.end(), choice.value), offered.end())
          << choice.value;
      otherwise_is_own_code = otherwise_is_own_code && choice.code != option.otherwise;
    }
    std::vector<std::string> extra;
    for (const std::string& value : offered) {
      bool listed = false;
      for (int i = 0; i < option.choice_count; ++i)
        listed = listed || value == option.choices[i].value;
      if (!listed) extra.push_back(value);
    }
    EXPECT_LE(extra.size(), otherwise_is_own_code ? 1u : 0u)
        << "choices outside the table: " << ::testing::PrintToString(extra);
  }
}

TEST(PpdTables, NumericOptionsOfferWholeNumbersOnly) {
  PpdFile file;
  ASSERT_NE(file.ppd, nullptr);
  for (const char* keyword : {kKeywordMain, kKeywordYellow, kKeywordMagenta, kKeywordCyan,
                              kKeywordBlack, kKeywordResinLevel, kKeywordEraseDensity}) {
    SCOPED_TRACE(keyword);
    std::vector<std::string> offered = Choices(file.ppd, keyword);
    ASSERT_FALSE(offered.empty());
    for (const std::string& value : offered) {
      char* end = nullptr;
      long number = strtol(value.c_str(), &end, 10);
      EXPECT_TRUE(!value.empty() && *end == '\0' && number >= -100 && number <= 100) << value;
    }
  }
}

// --- Constraints --------------------------------------------------------------------------

using Setting = std::pair<std::string, std::string>;  // keyword, choice
using Rule = std::vector<Setting>;                    // settings that must not meet

bool IsStripeCard(const std::string& value) {
  const ChoiceOption& media = kChoiceOptions[kSettingMediaFront];
  for (int i = 0; i < media.choice_count; ++i) {
    if (value == media.choices[i].value) {
      int32_t code = media.choices[i].code;
      return code == kMediaIsoStripe || code == kMediaJisStripe || code == kMediaChipJisStripe;
    }
  }
  return false;
}

// 'ExpectedRules()' - Every combination the dialogs must refuse, from the driver's tables and
// the PPD's choices.
std::vector<Rule> ExpectedRules(ppd_file_t* ppd) {
  std::vector<Rule> rules;
  // Dye colour adjustments on a ribbon without dye colour panels.
  for (const RibbonInfo& ribbon : kRibbons) {
    if (ribbon.colour_planes) continue;
    for (const char* colour : {kKeywordYellow, kKeywordMagenta, kKeywordCyan}) {
      for (const std::string& value : NonZero(ppd, colour)) {
        rules.push_back({{kKeywordRibbon, ribbon.name}, {colour, value}});
      }
    }
  }
  // An erase density anywhere but on a rewritable card.
  for (const RibbonInfo& ribbon : kRibbons) {
    if (&ribbon == &kRibbons[kRibbonRewritable]) continue;
    for (const std::string& value : NonZero(ppd, kKeywordEraseDensity)) {
      rules.push_back({{kKeywordRibbon, ribbon.name}, {kKeywordEraseDensity, value}});
    }
  }
  // Settings of the printed back on a one-sided card.
  const Setting one_sided = {"ZeltoSide", "Front"};
  for (const std::string& flip : Choices(ppd, "ZeltoFlipBack")) {
    if (flip != "Normal") rules.push_back({one_sided, {"ZeltoFlipBack", flip}});
  }
  rules.push_back({one_sided, {"ZeltoSplit", "Yes"}});
  for (const std::string& card : Choices(ppd, "ZeltoBack")) {
    if (card != "Standard" && !IsStripeCard(card))
      rules.push_back({one_sided, {"ZeltoBack", card}});
  }
  // Magnetic settings for a card without a stripe on either side.
  for (const Setting& magnetic :
       std::vector<Setting>{{"ZeltoCoercivity", "LoCo"}, {"ZeltoEncodingOnly", "Yes"}}) {
    for (const std::string& front : Choices(ppd, "ZeltoFront")) {
      for (const std::string& back : Choices(ppd, "ZeltoBack")) {
        if (!IsStripeCard(front) && !IsStripeCard(back)) {
          rules.push_back({magnetic, {"ZeltoFront", front}, {"ZeltoBack", back}});
        }
      }
    }
  }
  return rules;
}

// 'Conflicting()' - Mark the defaults, then the settings in the given order, as a dialog does
// when the user picks them; true when libcups flags every option of the rule.
bool Conflicting(ppd_file_t* ppd, const Rule& settings) {
  ppdMarkDefaults(ppd);
  for (const Setting& s : settings) ppdMarkOption(ppd, s.first.c_str(), s.second.c_str());
  if (ppdConflicts(ppd) == 0) return false;
  for (const Setting& s : settings) {
    if (!ppdFindOption(ppd, s.first.c_str())->conflicted) return false;
  }
  return true;
}

TEST(PpdConstraints, DialogsRefuseEveryImpossibleCombinationInEitherOrder) {
  PpdFile file;
  ASSERT_NE(file.ppd, nullptr);
  ppdMarkDefaults(file.ppd);
  EXPECT_EQ(ppdConflicts(file.ppd), 0) << "the defaults conflict";

  std::vector<Rule> rules = ExpectedRules(file.ppd);
  ASSERT_FALSE(rules.empty());
  for (const Rule& rule : rules) {
    Rule reversed(rule.rbegin(), rule.rend());
    EXPECT_TRUE(Conflicting(file.ppd, rule)) << ::testing::PrintToString(rule);
    EXPECT_TRUE(Conflicting(file.ppd, reversed)) << ::testing::PrintToString(reversed);
  }
}

TEST(PpdConstraints, PossibleCombinationsStayOpen) {
  PpdFile file;
  ASSERT_NE(file.ppd, nullptr);
  const std::vector<Rule> open = {
      // Colour adjustments on every ribbon with dye colour panels.
      {{"ZeltoRibbon", "YMCKO"}, {"ZeltoYellow", "100"}, {"ZeltoMagenta", "-100"}},
      {{"ZeltoRibbon", "hYMCKO"}, {"ZeltoCyan", "10"}},
      {{"ZeltoRibbon", "BYMCKO"}, {"ZeltoCyan", "-10"}},
      {{"ZeltoRibbon", "YMCKFO"}, {"ZeltoYellow", "50"}},
      {{"ZeltoRibbon", "YMCKOK"}, {"ZeltoMagenta", "20"}},
      // Black and the main adjustment on the black-only ribbons.
      {{"ZeltoRibbon", "KO"}, {"ZeltoBlack", "30"}, {"ZeltoMain", "-20"}},
      {{"ZeltoRibbon", "B"}, {"ZeltoBlack", "-30"}},
      // The ribbon quality is the printer's report for any ribbon.
      {{"ZeltoRibbon", "K"}, {"ColorModel", "Premium"}},
      {{"ZeltoRibbon", "REWRITABLE"}, {"ZeltoEraseDensity", "100"}},
      // Back-side settings of a two-sided card.
      {{"ZeltoSide", "Both"}, {"ZeltoFlipBack", "Rotate180"}, {"ZeltoSplit", "Yes"}},
      {{"ZeltoSide", "Both"}, {"ZeltoBack", "NoOverlay"}},
      // A one-sided card whose stripe is on the back, encoded in low coercivity.
      {{"ZeltoSide", "Front"}, {"ZeltoBack", "ISOMS"}, {"ZeltoCoercivity", "LoCo"}},
      {{"ZeltoFront", "JISMS"}, {"ZeltoEncodingOnly", "Yes"}},
      {{"ZeltoSide", "Both"},
       {"ZeltoFront", "ZeltoCard"},
       {"ZeltoBack", "ZeltoCardJISMS"},
       {"ZeltoCoercivity", "LoCo"},
       {"ZeltoEncodingOnly", "Yes"}},
  };
  for (const Rule& settings : open) {
    ppdMarkDefaults(file.ppd);
    for (const Setting& s : settings) {
      ASSERT_NE(ppdFindChoice(ppdFindOption(file.ppd, s.first.c_str()), s.second.c_str()), nullptr)
          << s.first << "=" << s.second;
      ppdMarkOption(file.ppd, s.first.c_str(), s.second.c_str());
    }
    EXPECT_EQ(ppdConflicts(file.ppd), 0) << ::testing::PrintToString(settings);
  }
}

// 'ExpectSameRules()' - The constraints the PPD holds are the expected ones; names the ones
// missing and the ones too many.
void ExpectSameRules(const std::set<std::string>& held, const std::set<std::string>& expected) {
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), held.begin(), held.end(),
                      std::back_inserter(missing));
  std::set_difference(held.begin(), held.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << "not expected: " << ::testing::PrintToString(extra);
}

// The pairs are written out both ways round for dialogs that read a constraint one way only, and
// the PPD holds no constraint beyond the rules (such as one whose choice is misspelt and so
// never fires).
TEST(PpdConstraints, ThePpdHoldsExactlyTheRulesPairsBothWaysRound) {
  PpdFile file;
  ASSERT_NE(file.ppd, nullptr);
  std::set<std::string> expected_pairs, expected_groups;
  for (const Rule& rule : ExpectedRules(file.ppd)) {
    std::string text;
    for (const Setting& s : rule) text += (text.empty() ? "*" : " *") + s.first + " " + s.second;
    if (rule.size() == 2) {
      expected_pairs.insert(text);
      expected_pairs.insert("*" + rule[1].first + " " + rule[1].second + " *" + rule[0].first +
                            " " + rule[0].second);
    } else {
      expected_groups.insert(text);
    }
  }

  std::set<std::string> pairs;
  for (int i = 0; i < file.ppd->num_consts; ++i) {
    const ppd_const_t& c = file.ppd->consts[i];
    pairs.insert(std::string("*") + c.option1 + " " + c.choice1 + " *" + c.option2 + " " +
                 c.choice2);
  }
  ExpectSameRules(pairs, expected_pairs);

  std::set<std::string> groups;
  for (ppd_attr_t* attr = ppdFindAttr(file.ppd, "cupsUIConstraints", nullptr); attr;
       attr = ppdFindNextAttr(file.ppd, "cupsUIConstraints", nullptr)) {
    groups.insert(attr->value);
  }
  ExpectSameRules(groups, expected_groups);
}

// --- Identity -----------------------------------------------------------------------------

// 'DeviceIdFields()' - The KEY:value; fields of an IEEE 1284 device ID.
std::map<std::string, std::string> DeviceIdFields(const std::string& id) {
  std::map<std::string, std::string> fields;
  size_t start = 0;
  for (size_t end; (end = id.find(';', start)) != std::string::npos; start = end + 1) {
    std::string field = id.substr(start, end - start);
    size_t colon = field.find(':');
    if (colon != std::string::npos) fields[field.substr(0, colon)] = field.substr(colon + 1);
  }
  return fields;
}

TEST(PpdIdentity, DeviceIdMakeModelAndNamesAgree) {
  PpdFile file;
  ASSERT_NE(file.ppd, nullptr);
  ppd_attr_t* device_id = ppdFindAttr(file.ppd, "1284DeviceID", nullptr);
  ASSERT_NE(device_id, nullptr);
  std::map<std::string, std::string> fields = DeviceIdFields(device_id->value);
  EXPECT_EQ(fields["MFG"], "Zelto");
  EXPECT_EQ(fields["MDL"], "Card Printer");
  EXPECT_EQ(fields["CMD"], "PRN");
  EXPECT_EQ(std::string(device_id->value).back(), ';');

  // The model name is maker and model as the printer reports them; the nickname adds the
  // driver and its version, which distributions' PPD updaters cut off to match queues.
  const std::string model = fields["MFG"] + " " + fields["MDL"];
  EXPECT_STREQ(file.ppd->manufacturer, "Zelto");
  EXPECT_EQ(std::string(file.ppd->modelname), model);
  EXPECT_EQ(std::string(file.ppd->product), "(" + model + ")");
  EXPECT_EQ(std::string(file.ppd->nickname), model + ", zelto-driver " + ZELTO_VERSION);
  EXPECT_EQ(std::string(file.ppd->shortnickname), model);
  EXPECT_LE(strlen(file.ppd->shortnickname), 31u);
}

}  // namespace
