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
#include <thread>
#include <vector>

#include "job_settings.h"
#include "ppd_file.h"
#include "ribbons.h"
#include "test_support.h"

// The constraint and translation checks use more of libcups' PPD API than the driver's wrapper
// (ppd_file.h) offers.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

const std::string kPpd = std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd";

struct PpdFile {
  ppd_file_t* ppd = OpenPpdFile(kPpd.c_str());
  ~PpdFile() { ClosePpdFile(ppd); }
};

// 'Choices()' - The choices the PPD offers for keyword, in its order.
std::vector<std::string> Choices(ppd_file_t* ppd, const char* keyword) {
  std::vector<std::string> choices;
  if (ppd_option_t* option = FindPpdOption(ppd, keyword)) {
    for (int i = 0; i < option->num_choices; ++i) choices.push_back(option->choices[i].choice);
  }
  return choices;
}

// 'NonZero()' - The numeric choices of an option other than its neutral "0".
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

// 'IsStripeCard()' - Whether a card media value names a card with a magnetic stripe.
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
  // An erase density anywhere but on a rewritable card, whose overlay is the erase heat.
  for (const RibbonInfo& ribbon : kRibbons) {
    if (ribbon.erase_overlay) continue;
    for (const std::string& value : NonZero(ppd, kKeywordEraseDensity)) {
      rules.push_back({{kKeywordRibbon, ribbon.name}, {kKeywordEraseDensity, value}});
    }
  }
  // Settings of the printed back on a one-sided card: Card Sides Front with the dialogs'
  // two-sided printing off (with it on, the filter prints two-sided unless the job itself
  // gives ZeltoSide).
  const Setting front_only = {"ZeltoSide", "Front"};
  const Setting no_duplex = {"Duplex", "None"};
  for (const std::string& flip : Choices(ppd, "ZeltoFlipBack")) {
    if (flip != "Normal") rules.push_back({front_only, no_duplex, {"ZeltoFlipBack", flip}});
  }
  rules.push_back({front_only, no_duplex, {"ZeltoSplit", "Yes"}});
  for (const std::string& card : Choices(ppd, "ZeltoBack")) {
    if (card != "Standard" && !IsStripeCard(card)) {
      rules.push_back({front_only, no_duplex, {"ZeltoBack", card}});
    }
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
    if (!FindPpdOption(ppd, s.first.c_str())->conflicted) return false;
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
      // Back-side settings of a two-sided card, also when a dialog asks for it with Duplex.
      {{"ZeltoSide", "Both"}, {"ZeltoFlipBack", "Rotate180"}, {"ZeltoSplit", "Yes"}},
      {{"ZeltoSide", "Both"}, {"ZeltoBack", "NoOverlay"}},
      {{"Duplex", "DuplexNoTumble"}, {"ZeltoFlipBack", "Vertical"}, {"ZeltoBack", "ZeltoCard"}},
      {{"Duplex", "DuplexTumble"}, {"ZeltoSplit", "Yes"}},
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
      ASSERT_NE(ppdFindChoice(FindPpdOption(file.ppd, s.first.c_str()), s.second.c_str()), nullptr)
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

// --- Translations -------------------------------------------------------------------------

// 'Catalog()' - The msgid -> msgstr pairs of a gettext catalog as ppdpo writes them.
std::map<std::string, std::string> Catalog(const std::string& path) {
  std::map<std::string, std::string> entries;
  std::string id, text, *current = nullptr;
  auto unquote = [](const std::string& quoted) {
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
      if (quoted[i] == '\\' && i + 2 < quoted.size()) ++i;
      out += quoted[i];
    }
    return out;
  };
  auto flush = [&] {
    if (current == &text && !id.empty()) entries[id] = text;
    id.clear();
    text.clear();
    current = nullptr;
  };
  size_t start = 0;
  const std::string body = zt::ReadFile(path);
  for (size_t end; start < body.size(); start = end + 1) {
    end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    const std::string line = body.substr(start, end - start);
    if (line.rfind("msgid ", 0) == 0) {
      flush();
      id = unquote(line.substr(6));
      current = &id;
    } else if (line.rfind("msgstr ", 0) == 0) {
      text = unquote(line.substr(7));
      current = &text;
    } else if (!line.empty() && line[0] == '"' && current) {
      *current += unquote(line);
    }
  }
  flush();
  return entries;
}

// Every text of the driver information file, as ppdpo extracts it, has its German, French and
// Spanish translation; a text added to the .drv and merged into the catalogs with ppdpo comes
// in as "TRANSLATE ..." and fails here until it is translated.
TEST(PpdTranslations, EveryTextOfTheDriverFileIsTranslated) {
  const std::string extracted = zt::TempDir() + "/texts.po";
  zt::Launch ppdpo;
  ppdpo.program = ZELTO_PPDPO;
  ppdpo.args = {"-D", std::string("ZELTO_VERSION=") + ZELTO_VERSION, "-o", extracted,
                std::string(ZELTO_SOURCE_DIR) + "/ppd/zelto-card.drv"};
  zt::RunResult run = zt::Run(ppdpo);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::map<std::string, std::string> texts = Catalog(extracted);
  ASSERT_GT(texts.size(), 50u);

  for (const char* language : {"de", "fr", "es"}) {
    SCOPED_TRACE(language);
    std::map<std::string, std::string> catalog =
        Catalog(std::string(ZELTO_SOURCE_DIR) + "/ppd/po/" + language + ".po");
    std::vector<std::string> untranslated;
    for (const auto& [id, unused] : texts) {
      auto found = catalog.find(id);
      if (found == catalog.end() || found->second.empty() ||
          found->second.rfind("TRANSLATE", 0) == 0) {
        untranslated.push_back(id);
      } else {
        // A longer text makes the PPD unreadable for libcups.
        EXPECT_LE(found->second.size(), 80u) << found->second;
      }
    }
    EXPECT_TRUE(untranslated.empty()) << ::testing::PrintToString(untranslated);
  }
}

// The texts a dialog shows for each option and choice, keyed "Keyword" and "Keyword Choice".
struct LocalizedTexts {
  std::map<std::string, std::string> texts;
  std::vector<std::string> untranslated;  // options and choices without a translation line
};

// 'Localized()' - The PPD as libcups opens and localizes it for a user of this language.
//
// libcups keeps only the translations of the user's locale when it opens a PPD, and caches its
// locale data per thread: each language gets a thread of its own, with the locale set in the
// environment while it opens and localizes.
LocalizedTexts Localized(const std::string& language) {
  LocalizedTexts result;
  std::thread reader([&] {
    const std::string locale = language + ".UTF-8";
    setenv("LC_ALL", locale.c_str(), 1);
    setenv("LANG", locale.c_str(), 1);
    ppd_file_t* ppd = OpenPpdFile(kPpd.c_str());
    if (ppd) ppdLocalize(ppd);
    unsetenv("LC_ALL");
    unsetenv("LANG");
    if (!ppd) return;
    const std::string ll = language.substr(0, 2);
    for (int g = 0; g < ppd->num_groups; ++g) {
      for (int o = 0; o < ppd->groups[g].num_options; ++o) {
        const ppd_option_t& option = ppd->groups[g].options[o];
        // Dialogs show PageSize, never PageRegion, which follows it.
        if (!strcmp(option.keyword, "PageRegion")) continue;
        if (!ppdFindAttr(ppd, (ll + ".Translation").c_str(), option.keyword))
          result.untranslated.push_back(option.keyword);
        for (int c = 0; c < option.num_choices; ++c) {
          if (!ppdFindAttr(ppd, (ll + "." + option.keyword).c_str(), option.choices[c].choice))
            result.untranslated.push_back(std::string(option.keyword) + " " +
                                          option.choices[c].choice);
        }
      }
    }
    for (int g = 0; g < ppd->num_groups; ++g) {
      result.texts[ppd->groups[g].name] = ppd->groups[g].text;
      for (int o = 0; o < ppd->groups[g].num_options; ++o) {
        const ppd_option_t& option = ppd->groups[g].options[o];
        result.texts[option.keyword] = option.text;
        for (int c = 0; c < option.num_choices; ++c) {
          result.texts[std::string(option.keyword) + " " + option.choices[c].choice] =
              option.choices[c].text;
        }
      }
    }
    ClosePpdFile(ppd);
  });
  reader.join();
  return result;
}

TEST(PpdTranslations, DialogsShowEveryOptionAndChoiceInTheUsersLanguage) {
  PpdFile file;
  ASSERT_NE(file.ppd, nullptr);
  ppd_attr_t* languages = ppdFindAttr(file.ppd, "cupsLanguages", nullptr);
  ASSERT_NE(languages, nullptr);
  EXPECT_STREQ(languages->value, "en de fr es");

  struct Case {
    const char* locale;
    std::map<std::string, std::string> texts;  // a few, as the catalogs give them
  };
  const Case cases[] = {
      {"de_DE",
       {{"ZeltoRibbon", "Farbband"},
        {"ZeltoSide Front", "Einseitig (nur Vorderseite)"},
        {"ZeltoFront ISOMS", "ISO-Magnetstreifen (Streifen bleibt unbedruckt)"},
        {"Magnetic", "Magnetstreifen"}}},
      {"fr_FR", {{"ZeltoRibbon", "Ruban"}, {"ZeltoSide", "Faces de la carte"}}},
      {"es_ES", {{"ZeltoRibbon", "Cinta"}, {"ZeltoSide", "Caras de la tarjeta"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    LocalizedTexts localized = Localized(c.locale);
    ASSERT_FALSE(localized.texts.empty()) << "libcups did not open the PPD";
    EXPECT_TRUE(localized.untranslated.empty()) << ::testing::PrintToString(localized.untranslated);
    for (const auto& [key, text] : c.texts) EXPECT_EQ(localized.texts[key], text) << key;
  }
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
