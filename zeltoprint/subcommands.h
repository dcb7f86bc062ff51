// subcommands.h - The sub-commands the application runs itself instead of PAPPL 1.3's: "jobs"
// (with each job's reason), "delete" (by the printer's name) and "devices" (without
// avahi-daemon); and the checks "submit" and "modify" make before PAPPL's run.
#pragma once

// Runs the sub-command of the command line when it is one of ours, and sets *handled; the
// exit status. Anything else (or an option ours do not take) is left to papplMainloop.
int RunOwnSubcommand(int argc, char* argv[], bool* handled);

// After a server that ran and ended (its status 0): removes its local socket, which PAPPL 1.3.1
// leaves behind.
void RemoveServerSocket(int argc, char* argv[]);
