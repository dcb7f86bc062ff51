// ppd_fixture.cpp - A small test PPD opened with libcups, and job options parsed by libcups.
#include "ppd_fixture.h"

#include <gtest/gtest.h>

#include "test_support.h"

TestPpd::TestPpd(const std::vector<std::pair<std::string, std::string>>& defaults,
                 zt::PpdOptions options) {
  path_ = zt::TempDir() + "/test.ppd";
  zt::WritePpd(path_, defaults, options);
  Open();
}

TestPpd::TestPpd(WholePpdText, const std::string& text) {
  path_ = zt::TempDir() + "/test.ppd";
  zt::WriteFile(path_, text);
  Open();
}

void TestPpd::Open() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ppd_ = ppdOpenFile(path_.c_str());
#pragma GCC diagnostic pop
  EXPECT_NE(ppd_, nullptr) << "test PPD " << path_ << " does not open";
}

TestPpd::~TestPpd() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (ppd_ != nullptr) ppdClose(ppd_);
#pragma GCC diagnostic pop
}

JobOptions::JobOptions(const char* text) {
  count_ = cupsParseOptions(text, 0, &options_);
}

JobOptions::~JobOptions() {
  cupsFreeOptions(count_, options_);
}
