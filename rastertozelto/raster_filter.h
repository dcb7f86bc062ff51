// raster_filter.h - The raster filter's work as a function, for its entry and in-process runs.
#pragma once

// Runs rastertozelto with the filter arguments (argv[0] is the queue) and returns the exit
// status. PRN jobs go to standard output, messages to standard error.
int RunRasterFilter(int argc, char* argv[]);
