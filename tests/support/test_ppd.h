// test_ppd.h - Test PPDs made from the queue's own PPD, for the tests and the fuzz entries.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zt {

// Which of the queue PPD's job options a test PPD carries.
enum class PpdOptions {
  kGiven,  // only the options given, so that every other keyword is absent from the PPD
  kAll,    // every option of the queue's PPD
};

// The text of a test PPD made from the queue's PPD text: its head, card sizes and resolution,
// and its job options as options says, with their choice lists. Each (keyword, choice) given
// becomes that option's default; a choice the option does not list is added to its choices, and
// a keyword the queue's PPD does not carry becomes an option of that one choice.
std::string TestPpdText(const std::string& queue_ppd,
                        const std::vector<std::pair<std::string, std::string>>& defaults,
                        PpdOptions options);

}  // namespace zt
