// test_ppd.cpp - Test PPDs made from the queue's own PPD, for the tests and the fuzz entries.
//
// Neither libcups nor GoogleTest is used here, so that the fuzz entries can share it.
#include "test_ppd.h"

#include <functional>
#include <map>
#include <set>
#include <string_view>

namespace zt {

namespace {

// The options every test PPD keeps: what the RIPs need to make a card page.
const std::set<std::string, std::less<>> kPageOptions = {"PageSize", "PageRegion", "Resolution"};

// 'NameAt()' - The main keyword or choice name that starts at pos, up to "/", ":" or a blank.
std::string_view NameAt(std::string_view line, size_t pos) {
  if (pos > line.size()) return {};
  size_t end = line.find_first_of("/: \t", pos);
  return line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

// 'StartsWith()' - Whether line starts with the prefix, or with the two parts one after the
// other.
bool StartsWith(std::string_view line, std::string_view prefix, std::string_view more = {}) {
  return line.substr(0, prefix.size()) == prefix && line.substr(prefix.size(), more.size()) == more;
}

// 'ChoiceLine()' - A PPD choice line of keyword with an empty value.
std::string ChoiceLine(const std::string& keyword, const std::string& choice) {
  return "*" + keyword + " " + choice + "/" + choice + ": \"\"";
}

// 'AddLine()' - Append a line and its end.
void AddLine(std::string* out, std::string_view line) {
  out->append(line);
  out->push_back('\n');
}

// 'AddBlock()' - Append one OpenUI block, setting its default to choice and adding the choice
// when it is missing.
void AddBlock(std::string* out, const std::vector<std::string_view>& block,
              const std::string& keyword, const std::string& choice) {
  const std::string default_line = "*Default" + keyword + ": " + choice;
  bool listed = false;
  for (std::string_view line : block) {
    if (StartsWith(line, "*" + keyword, " ") && NameAt(line, keyword.size() + 2) == choice)
      listed = true;
  }
  for (size_t i = 0; i < block.size(); ++i) {
    // The choice goes in just before the block's CloseUI line.
    if (!listed && i + 1 == block.size()) AddLine(out, ChoiceLine(keyword, choice));
    const std::string_view line = block[i];
    AddLine(out, StartsWith(line, "*Default" + keyword, ":") ? default_line : line);
  }
}

}  // namespace

// 'TestPpdText()' - The queue's PPD text with these defaults, and only the options the test needs.
//
// The text is cut into lines as views of it, so that a PPD made for every fuzz input costs a
// few copies of the text rather than a string for each of its lines.
std::string TestPpdText(const std::string& queue_ppd,
                        const std::vector<std::pair<std::string, std::string>>& defaults,
                        PpdOptions options) {
  std::map<std::string, std::string, std::less<>> wanted(defaults.begin(), defaults.end());
  std::set<std::string, std::less<>> placed;
  std::string out;
  out.reserve(queue_ppd.size());
  const std::string_view text(queue_ppd);
  std::vector<std::string_view> block;
  std::string_view keyword;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (StartsWith(line, "*OpenUI *")) {
      keyword = NameAt(line, 9);
      block.assign(1, line);
      continue;
    }
    if (block.empty()) {
      AddLine(&out, line);
      continue;
    }
    block.push_back(line);
    if (!StartsWith(line, "*CloseUI:")) continue;
    auto given = wanted.find(keyword);
    if (given != wanted.end()) {
      AddBlock(&out, block, given->first, given->second);
      placed.insert(given->first);
    } else if (options == PpdOptions::kAll || kPageOptions.count(keyword)) {
      for (std::string_view kept : block) AddLine(&out, kept);
    }
    block.clear();
  }
  for (const auto& [name, choice] : wanted) {
    if (placed.count(name)) continue;
    out += "*OpenUI *" + name + "/" + name + ": PickOne\n*Default" + name + ": " + choice + "\n" +
           ChoiceLine(name, choice) + "\n*CloseUI: *" + name + "\n";
  }
  return out;
}

}  // namespace zt
