// cancel.cpp - Notes the scheduler's cancel (SIGTERM) for the filters to act on between jobs.
#include "cancel.h"

#include <signal.h>

#include <csignal>

namespace {

volatile sig_atomic_t canceled = 0;

// 'NoteCancel()' - SIGTERM handler: only sets the flag, the one thing safe to do here.
void NoteCancel(int) {
  canceled = 1;
}

}  // namespace

// 'InstallCancelHandler()' - Catch SIGTERM and restart the system calls it interrupts.
void InstallCancelHandler() {
  struct sigaction action = {};
  action.sa_handler = NoteCancel;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}

// 'JobCanceled()' - True once SIGTERM has arrived.
bool JobCanceled() {
  return canceled != 0;
}
