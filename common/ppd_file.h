// ppd_file.h - The queue's PPD through libcups: open it, find an option, close it.
//
// libcups marks its PPD calls deprecated (CUPS 3 replaces PPD drivers with printer
// applications), yet they stay the API of a PPD driver until then. The driver and its tests
// make those calls here alone, so that the warning is silenced in one place and everything else
// builds with every warning on.
#pragma once

#include <cups/ppd.h>

// The PPD at path, opened; nullptr when there is no path or the file is not a PPD.
ppd_file_t* OpenPpdFile(const char* path);

// Closes a PPD that OpenPpdFile opened; nullptr is harmless.
void ClosePpdFile(ppd_file_t* ppd);

// The PPD's option keyword, or nullptr when the PPD has none (or there is no PPD).
ppd_option_t* FindPpdOption(ppd_file_t* ppd, const char* keyword);
