// ppd_fixture.cpp - A small test PPD opened with libcups, and job options parsed by libcups.
#include "ppd_fixture.h"

#include <gtest/gtest.h>

#include "ppd_file.h"
#include "test_support.h"

// 'TestPpd::TestPpd()' - Write a test PPD from the queue's PPD with these defaults and open it.
TestPpd::TestPpd(const std::vector<std::pair<std::string, std::string>>& defaults,
                 zt::PpdOptions options) {
  path_ = zt::TempDir() + "/test.ppd";
  zt::WritePpd(path_, defaults, options);
  Open();
}

// 'TestPpd::TestPpd()' - Write a PPD of exactly this text and open it.
TestPpd::TestPpd(WholePpdText, const std::string& text) {
  path_ = zt::TempDir() + "/test.ppd";
  zt::WriteFile(path_, text);
  Open();
}

// 'TestPpd::Open()' - Open the written PPD; a test PPD that does not open fails the test.
void TestPpd::Open() {
  ppd_ = OpenPpdFile(path_.c_str());
  EXPECT_NE(ppd_, nullptr) << "test PPD " << path_ << " does not open";
}

// 'TestPpd::~TestPpd()' - Close the PPD.
TestPpd::~TestPpd() {
  ClosePpdFile(ppd_);
}

// 'JobOptions::JobOptions()' - Parse the options argument as cupsParseOptions does.
JobOptions::JobOptions(const char* text) {
  count_ = cupsParseOptions(text, 0, &options_);
}

// 'JobOptions::~JobOptions()' - Free the parsed options.
JobOptions::~JobOptions() {
  cupsFreeOptions(count_, options_);
}
