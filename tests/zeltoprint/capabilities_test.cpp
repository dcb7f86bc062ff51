// capabilities_test.cpp - The application offers what the queue's PPD offers, with the same
// defaults, so that a card prints alike through either.
#include "capabilities.h"

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

TEST(Capabilities, VendorOptionsOfferThePpdsChoicesWithItsDefaults) {
  const std::string path = std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd";
  ppd_file_t* ppd = ppdOpenFile(path.c_str());
  ASSERT_NE(ppd, nullptr) << path;
  for (size_t i = 0; i < kVendorOptionCount; ++i) {
    const VendorOption& option = kVendorOptions[i];
    SCOPED_TRACE(option.name);
    ppd_option_t* choices = ppdFindOption(ppd, option.keyword);
    ASSERT_NE(choices, nullptr) << option.keyword;
    if (option.keywords == nullptr) {
      EXPECT_STREQ(choices->defchoice, option.default_value);
      continue;
    }
    EXPECT_STREQ(choices->defchoice, CoreValue(option, option.default_value));
    std::set<std::string> ppd_values, offered;
    for (int c = 0; c < choices->num_choices; ++c) ppd_values.insert(choices->choices[c].choice);
    for (int k = 0; k < option.keyword_count; ++k) offered.insert(option.keywords[k].core);
    EXPECT_EQ(offered, ppd_values);
  }
  ppdClose(ppd);
}

#pragma GCC diagnostic pop

TEST(Capabilities, TheCardIsExactlyTheCardAtThePrintersResolution) {
  // PAPPL truncates: the media must give 648 x 1016 pixels at 300 dpi.
  pwg_media_t* card = pwgMediaForPWG(kCardMedia);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->width * kCardResolution / 2540, 648);
  EXPECT_EQ(card->length * kCardResolution / 2540, 1016);
}

}  // namespace
