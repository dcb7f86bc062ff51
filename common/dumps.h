// dumps.h - The raster filter's inputs written to the CUPS log at start-up.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

#include <cstddef>
#include <string>

void DumpArgs(int argc, char* argv[]);
void DumpOptions(int num_options, cups_option_t* options);
void DumpPPD(ppd_file_t* ppd);

// The text as it may stand inside one log line: a control byte becomes \xHH, so that a newline
// in a job's value cannot start a line of its own (a STATE: or PPD: line for cupsd), and a text
// longer than max_size bytes is cut there and ends in "...".
std::string ShownText(const char* text, size_t max_size);
