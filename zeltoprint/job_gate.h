// job_gate.h - One owner of a card printer at a time: one job, or one status query.
//
// PAPPL 1.3.1 starts a job thread from several places (a job's arrival, the end of the job
// before, a closed status device) and tests whether the printer is busy before it takes the
// printer's lock, while the new thread says so only later: two threads can start for one job,
// and a job thread can start beside a raster job streamed by its client. Each printer takes
// one active job only (PAPPL then answers a further job with server-error-busy), and every
// path of the driver that touches the device passes this gate first: the job that owns it,
// or the status query that owns it, is the only one writing the printer.
#pragma once

#include <pappl/pappl.h>

// How a job thread came through the gate.
enum class GateEntry {
  kOwner,     // the job owns the printer until LeaveJobGate
  kCanceled,  // the job was canceled while it waited
};

// Waits until the job's printer is free and makes the job its owner. A second thread of a
// job that has already come through ends here, without returning into PAPPL (which would
// finish the job twice): the thread that came first prints the job.
GateEntry EnterJobGate(pappl_job_t* job);

// Frees the printer if the job owns it (at the job's end, however it ends).
void LeaveJobGate(pappl_job_t* job);

// Makes a status query the printer's owner if no job owns it; false when one does.
bool TryEnterStatusGate(pappl_printer_t* printer);
void LeaveStatusGate(pappl_printer_t* printer);

// Forgets the gate of a deleted printer.
void ForgetJobGate(pappl_printer_t* printer);

// The filter PAPPL finds for a raster job in a job thread: raster jobs are streamed by the
// client's thread, so a job thread that reaches this was started beside the stream by PAPPL's
// job check; it ends here and leaves the job to its stream.
bool EndStrayRasterThread(pappl_job_t* job, pappl_device_t* device, void* data);
