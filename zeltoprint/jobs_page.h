// jobs_page.h - The web interface's jobs page, with each job's reason.
#pragma once

#include <pappl/pappl.h>

// Registers the printer's jobs page in place of PAPPL's; call it from the printer creation
// callback, before PAPPL adds its own pages (the first page of a path is the one served).
void AddJobsPage(pappl_printer_t* printer);
