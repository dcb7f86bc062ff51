// ppd_fixture.h - A small test PPD opened with libcups, and job options parsed by libcups.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

#include <string>
#include <utility>
#include <vector>

#include "test_ppd.h"

// Marks the constructor that takes the whole text of a PPD, for a test that needs a PPD of its
// own.
struct WholePpdText {};

// Writes a test PPD made from the queue's PPD with the given default choices (zt::WritePpd) and
// opens it; closed on destruction.
class TestPpd {
 public:
  explicit TestPpd(const std::vector<std::pair<std::string, std::string>>& defaults = {},
                   zt::PpdOptions options = zt::PpdOptions::kGiven);
  TestPpd(WholePpdText, const std::string& text);
  ~TestPpd();
  TestPpd(const TestPpd&) = delete;
  TestPpd& operator=(const TestPpd&) = delete;

  ppd_file_t* get() const { return ppd_; }
  const std::string& path() const { return path_; }

 private:
  void Open();

  std::string path_;
  ppd_file_t* ppd_ = nullptr;
};

// Job options as cupsParseOptions makes them from the options argument; freed on destruction.
class JobOptions {
 public:
  explicit JobOptions(const char* text = "");
  ~JobOptions();
  JobOptions(const JobOptions&) = delete;
  JobOptions& operator=(const JobOptions&) = delete;

  int count() const { return count_; }
  cups_option_t* get() const { return options_; }

 private:
  int count_ = 0;
  cups_option_t* options_ = nullptr;
};
