// messages.h - CUPS message lines on standard error.
#pragma once

// Writes one message line: prefix ("NOTICE: ", "ERROR: ", "ATTR: ", ... or "") then the
// formatted text, in a single write so that lines from one program never interleave.
void Message(const char* prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));
