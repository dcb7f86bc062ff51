// test_ppd.cpp - Test PPDs made from the queue's own PPD, for the tests and the fuzz entries.
//
// Neither libcups nor GoogleTest is used here, so that the fuzz entries can share it.
#include "test_ppd.h"

#include <map>
#include <set>

namespace zt {

namespace {

// The options every test PPD keeps: what the RIPs need to make a card page.
const std::set<std::string> kPageOptions = {"PageSize", "PageRegion", "Resolution"};

// 'Lines()' - The lines of a text, without their ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// 'NameAt()' - The main keyword or choice name that starts at pos, up to "/", ":" or a blank.
std::string NameAt(const std::string& line, size_t pos) {
  size_t end = line.find_first_of("/: \t", pos);
  return line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

// 'StartsWith()' - Whether line starts with prefix.
bool StartsWith(const std::string& line, const std::string& prefix) {
  return line.compare(0, prefix.size(), prefix) == 0;
}

// 'ChoiceLine()' - A PPD choice line of keyword with an empty value.
std::string ChoiceLine(const std::string& keyword, const std::string& choice) {
  return "*" + keyword + " " + choice + "/" + choice + ": \"\"";
}

// 'SetDefault()' - Set the default of one OpenUI block, adding its choice if missing.
void SetDefault(std::vector<std::string>* block, const std::string& keyword,
                const std::string& choice) {
  bool listed = false;
  for (std::string& line : *block) {
    if (StartsWith(line, "*Default" + keyword + ":")) line = "*Default" + keyword + ": " + choice;
    if (StartsWith(line, "*" + keyword + " ") && NameAt(line, keyword.size() + 2) == choice)
      listed = true;
  }
  if (!listed) block->insert(block->end() - 1, ChoiceLine(keyword, choice));
}

}  // namespace

// 'TestPpdText()' - The queue's PPD text with these defaults, and only the options the test needs.
std::string TestPpdText(const std::string& queue_ppd,
                        const std::vector<std::pair<std::string, std::string>>& defaults,
                        PpdOptions options) {
  std::map<std::string, std::string> wanted(defaults.begin(), defaults.end());
  std::set<std::string> placed;
  std::string out;
  std::vector<std::string> block;
  std::string keyword;
  for (const std::string& line : Lines(queue_ppd)) {
    if (StartsWith(line, "*OpenUI *")) {
      keyword = NameAt(line, 9);
      block = {line};
      continue;
    }
    if (block.empty()) {
      out += line + "\n";
      continue;
    }
    block.push_back(line);
    if (!StartsWith(line, "*CloseUI:")) continue;
    auto given = wanted.find(keyword);
    if (given != wanted.end()) {
      SetDefault(&block, keyword, given->second);
      placed.insert(keyword);
    }
    if (options == PpdOptions::kAll || given != wanted.end() || kPageOptions.count(keyword)) {
      for (const std::string& kept : block) out += kept + "\n";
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
