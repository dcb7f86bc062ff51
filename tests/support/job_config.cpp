// job_config.cpp - A page's configuration as the job settings build it.
#include "job_config.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstring>

#include "job_settings.h"
#include "ribbons.h"

namespace zt {

// 'RibbonOption()' - The job option that loads a ribbon.
std::string RibbonOption(int32_t ribbon) {
  const RibbonInfo* info = FindRibbon(ribbon);
  return std::string("ZeltoRibbon=") + (info != nullptr ? info->name : "");
}

// 'JobConfig()' - Build a page's configuration through InitZeltoConfig without a PPD.
ZeltoConfig JobConfig(const std::string& options, int32_t width, int32_t height,
                      int32_t orientation) {
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof(header));
  header.cupsWidth = static_cast<unsigned>(width);
  header.cupsHeight = static_cast<unsigned>(height);
  header.cupsBytesPerLine = 3 * header.cupsWidth;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = 24;
  header.Orientation = static_cast<cups_orient_t>(orientation - 1);

  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(options.c_str(), 0, &parsed);
  ZeltoConfig config{};
  EXPECT_EQ(InitZeltoConfig(&config, count, parsed, nullptr, header), 1) << options;
  cupsFreeOptions(count, parsed);
  return config;
}

}  // namespace zt
