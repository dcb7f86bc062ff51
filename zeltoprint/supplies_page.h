// supplies_page.h - The web interface's supplies page: the ribbon's panels and their levels,
// and in words what is known of them.
#pragma once

#include <pappl/pappl.h>

// Registers the printer's supplies page in place of PAPPL's; call it from the printer creation
// callback, before PAPPL adds its own pages (the first page of a path is the one served).
void AddSuppliesPage(pappl_printer_t* printer);
