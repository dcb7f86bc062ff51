// dumps.h - The raster filter's inputs written to the CUPS log at start-up.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

void DumpArgs(int argc, char* argv[]);
void DumpOptions(int num_options, cups_option_t* options);
void DumpPPD(ppd_file_t* ppd);
