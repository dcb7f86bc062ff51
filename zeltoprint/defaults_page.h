// defaults_page.h - The web interface's "Printing Defaults" page, which refuses a card setting
// the printer does not offer and a magnetic track text.
#pragma once

#include <pappl/pappl.h>

// Registers the printer's defaults page in place of PAPPL's; call it from the printer creation
// callback, before PAPPL adds its own pages (the first page of a path is the one served).
void AddDefaultsPage(pappl_printer_t* printer);
