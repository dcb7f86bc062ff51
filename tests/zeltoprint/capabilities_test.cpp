// capabilities_test.cpp - The application offers what the queue's PPD offers, with the same
// defaults, so that a card prints alike through either.
#include "capabilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "card_settings.h"
#include "ppd_file.h"
#include "ribbons.h"

namespace {

TEST(Capabilities, VendorOptionsOfferThePpdsChoicesWithItsDefaults) {
  const std::string path = std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd";
  ppd_file_t* ppd = OpenPpdFile(path.c_str());
  ASSERT_NE(ppd, nullptr) << path;
  for (size_t i = 0; i < kVendorOptionCount; ++i) {
    const VendorOption& option = kVendorOptions[i];
    SCOPED_TRACE(option.name);
    ppd_option_t* choices = FindPpdOption(ppd, option.keyword);
    ASSERT_NE(choices, nullptr) << option.keyword;
    if (option.keywords == nullptr) {
      // A number option takes the PPD's choices alone: its steps, not every number between.
      EXPECT_STREQ(choices->defchoice, option.default_value);
      std::set<int> ppd_values, offered;
      for (int c = 0; c < choices->num_choices; ++c)
        ppd_values.insert(atoi(choices->choices[c].choice));
      for (int value = option.lower - 1; value <= option.upper + 1; ++value) {
        if (OffersNumber(option, value)) offered.insert(value);
      }
      EXPECT_EQ(offered, ppd_values);
      continue;
    }
    EXPECT_STREQ(choices->defchoice, CoreValue(option, option.default_value));
    std::set<std::string> ppd_values, offered;
    for (int c = 0; c < choices->num_choices; ++c) ppd_values.insert(choices->choices[c].choice);
    for (int k = 0; k < option.keyword_count; ++k) offered.insert(option.keywords[k].core);
    EXPECT_EQ(offered, ppd_values);
  }
  ClosePpdFile(ppd);
}

// The ribbon table is the one list of ribbons: the application offers each of its rows, in code
// order, by the table's name, so that a ribbon added to the table cannot be missing here.
TEST(Capabilities, TheRibbonsAreTheRibbonTableInCodeOrder) {
  const VendorOption* ribbon = FindVendorOption("zelto-ribbon");
  ASSERT_NE(ribbon, nullptr);
  ASSERT_EQ(ribbon->keyword_count, kRibbonCount);
  for (int code = 0; code < kRibbonCount; ++code) {
    EXPECT_STREQ(ribbon->keywords[code].core, kRibbons[code].name) << code;
    EXPECT_EQ(RibbonCode(ribbon->keywords[code].core), code);
  }
}

TEST(Capabilities, TheCardIsExactlyTheCardAtThePrintersResolution) {
  // PAPPL truncates: the media must give 648 x 1016 pixels at 300 dpi.
  pwg_media_t* card = pwgMediaForPWG(kCardMedia);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->width * kCardResolution / 2540, 648);
  EXPECT_EQ(card->length * kCardResolution / 2540, 1016);
}

}  // namespace
