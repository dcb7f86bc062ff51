// job_config.cpp - A page's configuration as the job settings build it.
#include "job_config.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "card_settings.h"
#include "ribbons.h"

namespace zt {

// 'RibbonOption()' - The job option that loads a ribbon.
std::string RibbonOption(int32_t ribbon) {
  const RibbonInfo* info = FindRibbon(ribbon);
  return std::string("ZeltoRibbon=") + (info != nullptr ? info->name : "");
}

// 'JobConfig()' - Build a page's configuration from keyword values, as every front end does.
ZeltoConfig JobConfig(const std::string& options, int32_t width, int32_t height,
                      int32_t orientation) {
  // The words are "keyword=value", a later word for the same keyword winning.
  std::map<std::string, std::string> values;
  std::istringstream words(options);
  for (std::string word; words >> word;) {
    const size_t equals = word.find('=');
    EXPECT_NE(equals, std::string::npos) << "not keyword=value: " << word;
    if (equals != std::string::npos) values[word.substr(0, equals)] = word.substr(equals + 1);
  }
  auto value = [&](const char* keyword) -> const char* {
    const auto found = values.find(keyword);
    return found != values.end() ? found->second.c_str() : nullptr;
  };
  const char* tracks[4];
  for (int i = 0; i < 4; ++i) {
    const char* text = value(kTrackKeywords[i]);
    tracks[i] = text != nullptr ? text : "";
  }

  ZeltoConfig config{};
  config.prop.side = 0;
  config.prop.orientation = orientation;
  config.prop.width = width;
  config.prop.height = height;
  FillCardSettings(&config, value, tracks);
  EXPECT_EQ(AllocPageBuffers(&config), 1) << options;
  return config;
}

}  // namespace zt
