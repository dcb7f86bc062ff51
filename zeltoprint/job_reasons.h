// job_reasons.h - A reason for a job PAPPL ends before the driver sees any of it.
//
// PAPPL reads the start of a PWG or Apple raster stream itself: when the sync word or the first
// page header cannot be read it aborts the job without calling the driver and without a word
// for the user. It also takes a document of any type (a PDF) and aborts it as silently. The end of
// such a job is noted here, and its state message is set a moment later on the main loop: the job's
// end is announced while PAPPL holds the job's lock.
#pragma once

#include <pappl/pappl.h>

// Notes a job that has ended (from the system's event callback, for PAPPL_EVENT_JOB_COMPLETED).
void NoteEndedJob(pappl_printer_t* printer, pappl_job_t* job);

// Sets the reasons of the noted jobs every second (call before the system runs).
void StartJobReasons(pappl_system_t* system);
