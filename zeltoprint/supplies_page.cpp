// supplies_page.cpp - The web interface's supplies page: the ribbon's panels and their levels,
// and in words what is known of them.
//
// PAPPL's own page draws a bar per supply and nothing else, so a printer that never answered
// shows an empty scale; this one says why the levels are not known.
#include "supplies_page.h"

#include <string>

#include "file_device.h"
#include "printer_status.h"

namespace {

// 'Say()' - A paragraph of the page in the browser's language.
void Say(pappl_client_t* client, const char* text) {
  papplClientHTMLPrintf(client, "          <p>%s</p>\n", papplClientGetLocString(client, text));
}

// 'SuppliesPage()' - The page: a word on what the printer reported, then a row per panel.
bool SuppliesPage(pappl_client_t* client, void* data) {
  auto* printer = static_cast<pappl_printer_t*>(data);
  pappl_supply_t supplies[PAPPL_MAX_SUPPLY];
  const int count = papplPrinterGetSupplies(printer, PAPPL_MAX_SUPPLY, supplies);
  papplClientHTMLPrinterHeader(client, printer, papplClientGetLocString(client, "Supplies"), 10,
                               nullptr, nullptr);
  if (!DeviceCanAnswer(printer)) {
    Say(client,
        "The printer's device is a file: it cannot report its ribbon or the ribbon's level.");
  } else {
    switch (LastPrinterAnswer(printer)) {
      case PrinterAnswer::kNotAsked:
        Say(client,
            "The printer has not answered yet: its ribbon and the ribbon's level are not known.");
        break;
      case PrinterAnswer::kSilent:
        Say(client,
            "The printer does not answer: the ribbon and level shown are the last it reported, or "
            "not known.");
        break;
      case PrinterAnswer::kAnswered:
        if (count == 0) Say(client, "The printer has no ribbon: it prints rewritable cards.");
        break;
    }
  }
  papplClientHTMLPuts(client,
                      "          <table class=\"list\" summary=\"Supplies\">\n"
                      "            <tbody>\n");
  for (int i = 0; i < count; ++i) {
    const pappl_supply_t& supply = supplies[i];
    const std::string level = supply.level >= 0 && supply.level <= 100
                                  ? std::to_string(supply.level) + "%"
                                  : std::string(papplClientGetLocString(client, "level not known"));
    papplClientHTMLPrintf(client, "              <tr><th>%s</th><td>%s</td></tr>\n",
                          supply.description, level.c_str());
  }
  papplClientHTMLPuts(client, "            </tbody>\n          </table>\n");
  papplClientHTMLPrinterFooter(client);
  return true;
}

}  // namespace

// 'AddSuppliesPage()' - Serve our supplies page at the printer's supplies path.
void AddSuppliesPage(pappl_printer_t* printer) {
  char path[256];
  papplPrinterGetPath(printer, "supplies", path, sizeof(path));
  papplSystemAddResourceCallback(papplPrinterGetSystem(printer), path, "text/html", SuppliesPage,
                                 printer);
}
