// job_summary.h - What a PRN job will do, in words: the info command's text and JSON blocks.
#pragma once

#include <cstdio>
#include <string>

#include "prn_reader.h"

struct SummaryOptions {
  bool show_tracks = false;  // track texts may be access credentials: shown only on request
};

// "one-sided", "front side of a two-sided card" or "back side of a two-sided card".
const char* SideWords(const PrnJob& job);
// "front" or "back": the card side a job prints, for file names.
const char* SideName(const PrnJob& job);

// The job's block of the info command; index counts from 1.
void WriteJobText(FILE* out, const PrnJob& job, size_t index, const SummaryOptions& options);
// The job as one JSON object (no trailing newline).
void WriteJobJson(FILE* out, const PrnJob& job, const SummaryOptions& options);
// A JSON string literal of text, quotes included.
std::string JsonString(const std::string& text);
