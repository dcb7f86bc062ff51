// defaults_page.cpp - The web interface's "Printing Defaults" page, which refuses a card
// setting the printer does not offer and a magnetic track text.
//
// PAPPL 1.3.1's page saves every vendor value it is sent and answers "Changes saved.", so a
// crafted or stale form (zelto-overlay=yes) made every job abort, and a track text typed into
// the page's track field became a default for a moment. This page reads the form without
// taking it from the connection (httpPeek), refuses it with the attribute and the value named
// when one is not offered, and otherwise hands the request to PAPPL's own page (exported by
// libpappl1 since 1.0.1), which shows and saves the form as before.
#include "defaults_page.h"

#include <cstring>
#include <string>
#include <vector>

#include "capabilities.h"
#include "job_options.h"

extern "C" void _papplPrinterWebDefaults(pappl_client_t* client, pappl_printer_t* printer);

namespace {

// A form larger than this is no defaults form: it is left to PAPPL's page.
constexpr size_t kMaxForm = 16384;

// 'Decode()' - A form field as it was typed: '+' is a space, %XX a byte.
std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && isxdigit(text[i + 1]) &&
               isxdigit(text[i + 2])) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// 'PeekForm()' - The request's form as far as it has arrived, left in the connection.
std::string PeekForm(pappl_client_t* client) {
  http_t* http = papplClientGetHTTP(client);
  const off_t length = httpGetLength2(http);
  if (length <= 0 || static_cast<size_t>(length) > kMaxForm) return "";
  std::vector<char> buffer(static_cast<size_t>(length));
  const ssize_t got = httpPeek(http, buffer.data(), buffer.size());
  return got > 0 ? std::string(buffer.data(), static_cast<size_t>(got)) : "";
}

// 'FormProblems()' - Why a defaults form cannot be saved, one sentence per field.
std::vector<std::string> FormProblems(const std::string& form) {
  std::vector<std::string> problems;
  size_t start = 0;
  while (start < form.size()) {
    size_t end = form.find('&', start);
    if (end == std::string::npos) end = form.size();
    const std::string field = form.substr(start, end - start);
    start = end + 1;
    const size_t equals = field.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = Decode(field.substr(0, equals));
    const std::string value = Decode(field.substr(equals + 1));
    std::string problem;
    if (!CheckOptionText(name.c_str(), value.c_str(), &problem)) problems.push_back(problem);
    for (const char* track : kTrackAttributes) {
      if (name == track && !value.empty())
        problems.push_back(name +
                           " is given per job only: magnetic track texts are never "
                           "printer defaults.");
    }
  }
  return problems;
}

// 'DefaultsPage()' - Refuse a form with a value the printer does not offer; else PAPPL's page.
bool DefaultsPage(pappl_client_t* client, void* data) {
  auto* printer = static_cast<pappl_printer_t*>(data);
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    const std::vector<std::string> problems = FormProblems(PeekForm(client));
    if (!problems.empty()) {
      if (!papplClientHTMLAuthorize(client)) return true;
      cups_option_t* form = nullptr;
      cupsFreeOptions(papplClientGetForm(client, &form), form);
      papplClientHTMLPrinterHeader(client, printer,
                                   papplClientGetLocString(client, "Printing Defaults"), 0, nullptr,
                                   nullptr);
      papplClientHTMLPuts(client,
                          "      <div class=\"row\">\n        <div class=\"col-12\">\n"
                          "          <div class=\"banner\">");
      papplClientHTMLPrintf(client, "%s", papplClientGetLocString(client, "Nothing was saved."));
      for (const std::string& problem : problems)
        papplClientHTMLPrintf(client, " %s", problem.c_str());
      char path[256];
      papplPrinterGetPath(printer, "printing", path, sizeof(path));
      papplClientHTMLPrintf(client,
                            "</div>\n          <p><a class=\"btn\" href=\"%s\">%s</a></p>\n"
                            "        </div>\n      </div>\n",
                            path, papplClientGetLocString(client, "Printing Defaults"));
      papplClientHTMLPrinterFooter(client);
      return true;
    }
  }
  _papplPrinterWebDefaults(client, printer);
  return true;
}

}  // namespace

// 'AddDefaultsPage()' - Serve our defaults page at the printer's "printing" path.
void AddDefaultsPage(pappl_printer_t* printer) {
  char path[256];
  papplPrinterGetPath(printer, "printing", path, sizeof(path));
  papplSystemAddResourceCallback(papplPrinterGetSystem(printer), path, "text/html", DefaultsPage,
                                 printer);
}
