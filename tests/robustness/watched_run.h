// watched_run.h - Runs a built filter as cupsd does, with a watcher that may signal it while it
// runs, and the child's peak resident memory.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "test_support.h"

namespace zt {

struct WatchedRun {
  RunResult result;
  long peak_rss_kb = 0;  // ru_maxrss of the child
};

// Called about every 10 ms and whenever standard output grows, with the child's pid, what it
// wrote so far and the seconds since its start.
using Watcher = std::function<void(pid_t pid, const std::string& out, double seconds)>;

// Runs spec (standard input from spec.stdin_data; with spec.backchannel, descriptor 3 is a pipe
// that stays open and silent). When discard_output is set, standard output goes to /dev/null
// and result.out stays empty. Standard input is closed once its data is written, or only
// hold_input_seconds after the start, as a filter before this one that keeps its output open.
WatchedRun RunWatched(const RunSpec& spec, const Watcher& watcher, bool discard_output = false,
                      double hold_input_seconds = 0);

}  // namespace zt
