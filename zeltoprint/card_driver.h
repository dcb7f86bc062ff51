// card_driver.h - The zelto_card driver's callbacks: raster pages to PRN cards, raw PRN jobs,
// the self-test card and identification.
#pragma once

#include <pappl/pappl.h>

#include <string>

// Where the prepared self-test cards are (the CUPS data directory's "data" folder).
void SetSelfTestDirectory(const std::string& directory);

// Frees the driver's data of an ended job, if the job's end did not (call it when a job ends).
void ReleaseCardJob(pappl_job_t* job);

// Sets the callbacks of the card driver in its driver data.
void SetCardCallbacks(pappl_pr_driver_data_t* data);
