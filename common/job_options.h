// job_options.h - The job's options checked and settled once per job, before the first page.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

// What every later lookup of the job's options should see, settled once per job while the
// options and the queue's PPD are at hand:
// - an option named like the driver's ("Zelto...") that the driver does not have is a
//   misspelling and gets a warning;
// - a value the queue's PPD does not list for an option that the driver reads is removed with a
//   warning, so that the queue's default stands;
// - a two-sided request of a print dialog (sides, Duplex) makes the card two-sided when the job
//   does not say ZeltoSide;
// - the magnetic track texts are checked: one that a track cannot hold refuses the job.
// Returns 1 when the job may print, 0 when it is refused (the reasons are written as ERROR:
// lines). The options stay a list that cupsFreeOptions releases.
int PrepareJobOptions(int* num_options, cups_option_t** options, ppd_file_t* ppd);

// The steps of PrepareJobOptions, in its order.
void WarnUnknownOptions(int num_options, cups_option_t* options, ppd_file_t* ppd);
void DropUnofferedValues(int* num_options, cups_option_t** options, ppd_file_t* ppd);
void TakeSidesRequest(int* num_options, cups_option_t** options);
int CheckTrackTexts(int num_options, cups_option_t* options);
