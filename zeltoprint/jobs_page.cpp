// jobs_page.cpp - The web interface's jobs page, with each job's reason.
//
// PAPPL 1.3.1's page lists a job's state and time but not its message, so an aborted card shows
// only "Aborted at ..." while the reason (a value the printer does not offer, a track text the
// track cannot hold, a document it cannot take) is in job-state-message alone. This page has
// PAPPL's columns, the message, and its cancel, hold and release buttons. It has no "Reprint":
// a card job's track texts are gone once it has printed, and a reprint would have none.
#include "jobs_page.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The most recent jobs shown.
constexpr int kJobsShown = 50;

// What a page request needs while the jobs are listed.
struct JobsListing {
  pappl_client_t* client;
  std::string form_uri;
};

// 'Loc()' - A text of the page in the browser's language.
const char* Loc(pappl_client_t* client, const char* text) {
  return papplClientGetLocString(client, text);
}

// 'When()' - The job's state and the time it got there, as PAPPL's page writes it.
std::string When(pappl_client_t* client, pappl_job_t* job) {
  time_t at = papplJobGetTimeCreated(job);
  const char* format = "Queued at %s";
  switch (papplJobGetState(job)) {
    case IPP_JSTATE_PROCESSING:
    case IPP_JSTATE_STOPPED:
      at = papplJobGetTimeProcessed(job);
      format = papplJobIsCanceled(job) ? "Canceling" : "Started at %s";
      break;
    case IPP_JSTATE_ABORTED:
      at = papplJobGetTimeCompleted(job);
      format = "Aborted at %s";
      break;
    case IPP_JSTATE_CANCELED:
      at = papplJobGetTimeCompleted(job);
      format = "Canceled at %s";
      break;
    case IPP_JSTATE_COMPLETED:
      at = papplJobGetTimeCompleted(job);
      format = "Completed at %s";
      break;
    default:
      break;
  }
  struct tm local {};
  localtime_r(&at, &local);
  char hhmmss[64];
  strftime(hhmmss, sizeof(hhmmss), "%X", &local);
  char when[256];
  papplLocFormatString(papplClientGetLoc(client), when, sizeof(when), format, hhmmss);
  return when;
}

// 'Button()' - A form with one action button for the job.
void Button(const JobsListing& listing, pappl_job_t* job, const char* action, const char* label) {
  papplClientHTMLStartForm(listing.client, listing.form_uri.c_str(), false);
  papplClientHTMLPrintf(listing.client,
                        "<input type=\"hidden\" name=\"action\" value=\"%s\"><input "
                        "type=\"hidden\" name=\"job-id\" value=\"%d\"><input type=\"submit\" "
                        "value=\"%s\"></form>",
                        action, papplJobGetID(job), Loc(listing.client, label));
}

// 'JobRow()' - One job: number, name, owner, impressions, state, reason and its buttons.
void JobRow(pappl_job_t* job, void* data) {
  const auto& listing = *static_cast<const JobsListing*>(data);
  pappl_client_t* client = listing.client;
  const char* message = papplJobGetMessage(job);
  papplClientHTMLPrintf(client,
                        "              <tr><td>%d</td><td>%s</td><td>%s</td><td>%d</td><td>%s</td>"
                        "<td>%s</td><td>",
                        papplJobGetID(job), papplJobGetName(job), papplJobGetUsername(job),
                        papplJobGetImpressionsCompleted(job), When(client, job).c_str(),
                        message != nullptr ? message : "");
  const ipp_jstate_t state = papplJobGetState(job);
  if (state < IPP_JSTATE_CANCELED && !papplJobIsCanceled(job))
    Button(listing, job, "cancel-job", "Cancel Job");
  if (state == IPP_JSTATE_PENDING) Button(listing, job, "hold-job", "Hold Job");
  if (state == IPP_JSTATE_HELD) Button(listing, job, "release-job", "Release Job");
  papplClientHTMLPuts(client, "</td></tr>\n");
}

// 'DoAction()' - Cancel, hold or release the job a form names; the banner text.
const char* DoAction(pappl_client_t* client, pappl_printer_t* printer) {
  cups_option_t* form = nullptr;
  const int count = papplClientGetForm(client, &form);
  const char* status = nullptr;
  const char* action = cupsGetOption("action", count, form);
  const char* id = cupsGetOption("job-id", count, form);
  char* end = nullptr;
  errno = 0;
  const long job_id = id != nullptr ? strtol(id, &end, 10) : 0;
  pappl_job_t* job = id != nullptr && errno != ERANGE && *end == '\0'
                         ? papplPrinterFindJob(printer, static_cast<int>(job_id))
                         : nullptr;
  const char* user = papplClientGetUsername(client);
  if (user == nullptr || *user == '\0') user = "guest";
  if (count == 0) {
    status = "Invalid form data.";
  } else if (!papplClientIsValidForm(client, count, form)) {
    status = "Invalid form submission.";
  } else if (job == nullptr) {
    status = "Invalid Job ID.";
  } else if (action != nullptr && strcmp(action, "cancel-job") == 0) {
    papplJobCancel(job);
    status = "Job canceled.";
  } else if (action != nullptr && strcmp(action, "hold-job") == 0) {
    papplJobHold(job, user, "indefinite", 0);
    status = "Job held.";
  } else if (action != nullptr && strcmp(action, "release-job") == 0) {
    papplJobRelease(job, user);
    status = "Job released.";
  } else {
    status = "Unknown action.";
  }
  cupsFreeOptions(count, form);
  return status;
}

// 'JobsPage()' - The page: a banner after an action, then the jobs, newest first.
bool JobsPage(pappl_client_t* client, void* data) {
  auto* printer = static_cast<pappl_printer_t*>(data);
  if (!papplClientHTMLAuthorize(client)) return true;
  const char* status = nullptr;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) status = DoAction(client, printer);

  char path[256];
  papplPrinterGetPath(printer, "jobs", path, sizeof(path));
  const bool busy = papplPrinterGetState(printer) == IPP_PSTATE_PROCESSING;
  if (papplPrinterGetNumberOfActiveJobs(printer) > 0) {
    char cancel_all[256], url[1024];
    papplPrinterGetPath(printer, "cancelall", cancel_all, sizeof(cancel_all));
    httpAssembleURIf(HTTP_URI_CODING_ALL, url, sizeof(url), "https", nullptr,
                     papplClientGetHostName(client), papplClientGetHostPort(client), "%s",
                     cancel_all);
    papplClientHTMLPrinterHeader(client, printer, Loc(client, "Jobs"), busy ? 10 : 0,
                                 Loc(client, "Cancel All Jobs"), url);
  } else {
    papplClientHTMLPrinterHeader(client, printer, Loc(client, "Jobs"), busy ? 10 : 0, nullptr,
                                 nullptr);
  }
  if (status != nullptr)
    papplClientHTMLPrintf(client,
                          "      <div class=\"row\">\n        <div class=\"col-6\">\n"
                          "          <div class=\"banner\">%s</div>\n        </div>\n"
                          "      </div>\n",
                          Loc(client, status));
  if (papplPrinterGetNumberOfJobs(printer) > 0) {
    papplClientHTMLPrintf(client,
                          "          <table class=\"list\" summary=\"Jobs\">\n            <thead>\n"
                          "              <tr><th>%s</th><th>%s</th><th>%s</th><th>%s</th>"
                          "<th>%s</th><th>%s</th><th></th></tr>\n"
                          "            </thead>\n            <tbody>\n",
                          Loc(client, "Job #"), Loc(client, "Name"), Loc(client, "Owner"),
                          Loc(client, "Pages Completed"), Loc(client, "Status"),
                          Loc(client, "Reason"));
    const JobsListing listing = {client, path};
    papplPrinterIterateAllJobs(printer, JobRow, const_cast<JobsListing*>(&listing), 1, kJobsShown);
    papplClientHTMLPuts(client, "            </tbody>\n          </table>\n");
  } else {
    papplClientHTMLPrintf(client, "        <p>%s</p>\n", Loc(client, "No jobs in history."));
  }
  papplClientHTMLPrinterFooter(client);
  return true;
}

}  // namespace

// 'AddJobsPage()' - Serve our jobs page at the printer's jobs path.
void AddJobsPage(pappl_printer_t* printer) {
  char path[256];
  papplPrinterGetPath(printer, "jobs", path, sizeof(path));
  papplSystemAddResourceCallback(papplPrinterGetSystem(printer), path, "text/html", JobsPage,
                                 printer);
}
