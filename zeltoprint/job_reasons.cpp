// job_reasons.cpp - A reason for a job PAPPL ends before the driver sees any of it: a raster
// stream it cannot read, or a document of a type the printer cannot take.
#include "job_reasons.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "capabilities.h"

namespace {

constexpr char kUnreadableStream[] =
    "The raster stream cannot be read: it does not start with a PWG or Apple raster sync word, "
    "or its first page header is cut off or not valid; nothing was printed.";

// A job whose reason is still to be set.
struct EndedJob {
  pappl_printer_t* printer;  // looked for among the system's printers before it is used
  int job_id;
};

// A printer looked for by its address.
struct PrinterSearch {
  pappl_printer_t* wanted;
  bool found;
};

// 'MatchPrinter()' - Note whether this is the printer searched for.
void MatchPrinter(pappl_printer_t* printer, void* data) {
  auto* search = static_cast<PrinterSearch*>(data);
  if (printer == search->wanted) search->found = true;
}

std::mutex g_mutex;
std::vector<EndedJob> g_ended;

// 'IsRasterStream()' - True for the formats PAPPL reads itself as they arrive.
bool IsRasterStream(const char* format) {
  return format != nullptr &&
         (strcmp(format, "image/pwg-raster") == 0 || strcmp(format, "image/urf") == 0);
}

// 'IsPrintable()' - True for the formats the printer takes: raster, pictures and PRN jobs.
//
// PAPPL 1.3.1 checks the document format against a list it never fills, so a PDF or a text
// file is taken and then aborted without a word.
bool IsPrintable(const char* format) {
  static const char* const kPrintable[] = {"image/pwg-raster", "image/urf", "image/png",
                                           "image/jpeg", kPrnFormat};
  for (const char* printable : kPrintable) {
    if (format != nullptr && strcmp(format, printable) == 0) return true;
  }
  return false;
}

// 'UnprintableFormat()' - The reason of a job whose document the printer cannot take.
std::string UnprintableFormat(const char* format) {
  return std::string("Documents of type ") + (format != nullptr ? format : "unknown") +
         " cannot be printed here: the printer takes PWG and Apple raster, PNG, JPEG and its own "
         "PRN jobs. Print other documents (PDF, text) through a CUPS queue; nothing was printed.";
}

// 'SetReasons()' - Give the noted jobs their reason (a timer on the main loop, where PAPPL also
// removes old jobs, so that a noted job is still there).
bool SetReasons(pappl_system_t* system, void*) {
  std::vector<EndedJob> ended;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    ended.swap(g_ended);
  }
  for (const EndedJob& noted : ended) {
    // A printer deleted since is no longer among the system's printers.
    PrinterSearch search = {noted.printer, false};
    papplSystemIteratePrinters(system, MatchPrinter, &search);
    pappl_job_t* job = search.found ? papplPrinterFindJob(noted.printer, noted.job_id) : nullptr;
    if (job == nullptr) continue;
    const char* format = papplJobGetFormat(job);
    const std::string reason = IsPrintable(format) ? kUnreadableStream : UnprintableFormat(format);
    papplJobSetReasons(job,
                       IsPrintable(format) ? PAPPL_JREASON_DOCUMENT_FORMAT_ERROR
                                           : PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                       PAPPL_JREASON_NONE);
    papplJobSetMessage(job, "%s", reason.c_str());
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", reason.c_str());
  }
  return true;
}

}  // namespace

// 'NoteEndedJob()' - Note an aborted raster job that ended without a reason. Only what needs
// no lock of PAPPL's is read: the job's lock is held by the caller.
void NoteEndedJob(pappl_printer_t* printer, pappl_job_t* job) {
  const char* format = papplJobGetFormat(job);
  if (printer == nullptr || job == nullptr || papplJobGetState(job) != IPP_JSTATE_ABORTED ||
      (!IsRasterStream(format) && IsPrintable(format)))
    return;
  const char* message = papplJobGetMessage(job);
  if (message != nullptr && *message != '\0') return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ended.push_back({printer, papplJobGetID(job)});
}

// 'StartJobReasons()' - The timer that sets the noted jobs' reasons.
void StartJobReasons(pappl_system_t* system) {
  papplSystemAddTimerCallback(system, 0, 1, SetReasons, nullptr);
}
