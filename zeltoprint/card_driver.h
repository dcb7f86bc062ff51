// card_driver.h - The zelto_card driver's callbacks: raster pages to PRN cards, raw PRN jobs,
// the self-test card and identification.
#pragma once

#include <pappl/pappl.h>

#include <string>

// Where the prepared self-test cards are (the CUPS data directory's "data" folder).
void SetSelfTestDirectory(const std::string& directory);

// Sets the callbacks of the card driver in its driver data.
void SetCardCallbacks(pappl_pr_driver_data_t* data);
