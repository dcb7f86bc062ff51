// cancel.h - Cancel of a job by the scheduler.
//
// cupsd cancels a job by sending SIGTERM to its filters. The filters do not stop where the
// signal finds them: that could leave the backend half a PRN job, which the printer would take
// as a broken card. The handler only notes the cancel; the filters look at it between jobs,
// copies and commands, finish what they have started writing and end with status 1.
#pragma once

// Installs the SIGTERM handler. Interrupted writes and reads are restarted (SA_RESTART), so a
// job being written goes out whole.
void InstallCancelHandler();

// True once the scheduler has asked to cancel the job.
bool JobCanceled();
