// state_file.h - The server's state file: printers, their defaults and the job history, saved
// without track texts, on disk before a change is acknowledged, and mended after a crash.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

// Where the printers are kept between runs when no state-file option says (as root in
// /var/lib, else in the user's configuration directory or a private directory of its own).
std::string DefaultStateFile();

// The state file this server saves to and loads from.
void SetStateFile(const std::string& path);

// The save callback: track defaults are cleared on the printers, and the state reaches the disk
// through a copy in memory where every track default is emptied. False (and nothing written)
// when that copy cannot be made, or the state file's directory is one others can write.
bool SaveState(pappl_system_t* system, void* data);

// Saves at once, from an event PAPPL sends before it answers the client (a job made, printer or
// system settings changed), so that what was acknowledged survives a crash. Called under
// PAPPL's read locks: the printers' defaults are not changed, the text alone is scrubbed.
// Does nothing while the state is loaded.
void SaveStateForEvent(pappl_system_t* system, pappl_event_t event);

// A job the state file had as printing, or as waiting without its document, when the server
// stopped.
struct InterruptedJob {
  int printer_id = 0;
  int job_id = 0;
  bool printing = false;
};

// Before the state is loaded: a job that was printing when the server died did not finish and
// is not printed again (part of a card, a stripe may have been made; its track texts are gone
// with the process), and a job whose document was never kept cannot print: both are marked
// aborted in the state file. A waiting job with its document prints after the restart. The
// jobs so marked.
std::vector<InterruptedJob> EndInterruptedJobs();

// Loads the state file; between EndInterruptedJobs and the load nothing is saved.
void LoadState(pappl_system_t* system);

// After the load: each job EndInterruptedJobs marked says why it ended.
void ExplainInterruptedJobs(pappl_system_t* system, const std::vector<InterruptedJob>& jobs);

// After the load: files in the spool directory of jobs the state does not have as waiting
// (a job acknowledged and never recorded, a job that ended in a crash) are removed.
void RemoveUnrecordedSpoolFiles(pappl_system_t* system, const std::string& spool_directory);
