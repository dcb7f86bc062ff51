// messages.h - CUPS message lines on standard error.
#pragma once

// Writes one message line: prefix ("NOTICE: ", "ERROR: ", "ATTR: ", ... or "") then the
// formatted text, in a single write so that lines from one program never interleave.
void Message(const char* prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The prefix of a run's last line ("... Finished ..."): NOTICE after a run that did its work.
// After a run that failed (exit_status not 0) or wrote an ERROR line it is DEBUG: cupsd makes
// every message line above debug the queue's printer-state-message and keeps the last one of
// a job with errors, so the reason before it stays what lpstat shows.
const char* FinishingPrefix(int exit_status);
