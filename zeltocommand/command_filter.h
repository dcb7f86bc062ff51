// command_filter.h - The command filter's work as a function, for its entry and in-process runs.
#pragma once

// Runs zeltocommand with the filter arguments (argv[0] is the queue) and returns the exit
// status. Printer data goes to standard output, messages to standard error.
int RunCommandFilter(int argc, char* argv[]);
