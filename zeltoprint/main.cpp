// main.cpp - zeltoprint, the printer application of the card printers: the main loop and its
// system and driver callbacks.
//
// papplMainloop gives the usual sub-commands (server, add, delete, devices, drivers, submit,
// status, options, shutdown, ...). The system callback makes the server: its listeners, state
// file, spool, log, web interface, strings and the one driver, zelto_card, that serves the
// whole family: the loaded ribbon is read from the printer.
#include <fcntl.h>
#include <pappl/pappl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admin_policy.h"
#include "capabilities.h"
#include "card_driver.h"
#include "defaults_page.h"
#include "file_device.h"
#include "job_gate.h"
#include "job_reasons.h"
#include "jobs_page.h"
#include "picture_job.h"
#include "printer_admin.h"
#include "printer_status.h"
#include "state_file.h"
#include "stream_watch.h"
#include "subcommands.h"
#include "supplies_page.h"
#include "track_privacy.h"
#include "zeltoprint_strings.h"

namespace {

constexpr char kDriverName[] = "zelto_card";
// The card printers' IEEE 1284 device ID starts with these keys.
constexpr char kDeviceIdMaker[] = "MFG:Zelto;";

pappl_pr_driver_t g_drivers[] = {
    {kDriverName, "Zelto Card Printer", "MFG:Zelto;MDL:Card Printer;", nullptr}};

// Trap of PAPPL 1.3: every web page crashes when the system has no footer HTML.
constexpr char kFooterHtml[] = "zeltoprint &middot; Zelto card printers";

std::string g_program_name;

// How often jobs that wait for their printer's device are looked for, in seconds.
constexpr int kDeviceWatchInterval = 2;

// 'LogLevel()' - The log level asked for. PAPPL's debug level logs every attribute of every
// request, the magnetic track texts among them, so it is not offered.
pappl_loglevel_t LogLevel(const char* value) {
  if (value == nullptr || strcmp(value, "info") == 0) return PAPPL_LOGLEVEL_INFO;
  if (strcmp(value, "warn") == 0) return PAPPL_LOGLEVEL_WARN;
  if (strcmp(value, "error") == 0) return PAPPL_LOGLEVEL_ERROR;
  if (strcmp(value, "fatal") == 0) return PAPPL_LOGLEVEL_FATAL;
  if (strcmp(value, "debug") == 0)
    fputs(
        "zeltoprint: log-level=debug would log the magnetic track texts of jobs; logging at "
        "info\n",
        stderr);
  return PAPPL_LOGLEVEL_INFO;
}

// 'DriverCallback()' - The zelto_card driver; any other name is refused, so that no printer
// with a driver that cannot print is ever made (PAPPL would keep it in its state file).
bool DriverCallback(pappl_system_t*, const char* driver_name, const char*, const char*,
                    pappl_pr_driver_data_t* data, ipp_t** attributes, void*) {
  if (driver_name == nullptr || strcmp(driver_name, kDriverName) != 0) return false;
  FillCardDriverData(data, attributes);
  SetCardCallbacks(data);
  data->extension = CreatePrinterMonitor();
  return true;
}

// 'OneJobAtATime()' - A printer takes one active job: a further one is answered with
// server-error-busy, which a client retries, and PAPPL's job check has one job to start.
void OneJobAtATime(pappl_printer_t* printer, void* = nullptr) {
  papplPrinterSetMaxActiveJobs(printer, 1);
}

// 'CreateCallback()' - A new printer takes one job at a time and has pages of our own,
// registered before PAPPL's.
void CreateCallback(pappl_printer_t* printer, void*) {
  OneJobAtATime(printer);
  AddSuppliesPage(printer);
  AddJobsPage(printer);
  AddDefaultsPage(printer);
}

// 'AutoAddCallback()' - The driver of a found device: every Zelto card printer is zelto_card.
const char* AutoAddCallback(const char*, const char*, const char* device_id, void*) {
  return device_id != nullptr && strstr(device_id, kDeviceIdMaker) != nullptr ? kDriverName
                                                                              : nullptr;
}

// 'EventCallback()' - Hide the track texts of a new job; free what an ended job left.
void EventCallback(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                   pappl_event_t event, void* data) {
  TrackPrivacyEvent(system, printer, job, event, data);
  if (job != nullptr && (event & PAPPL_EVENT_JOB_COMPLETED)) {
    NoteEndedJob(printer, job);
    // A canceled stream's thread is still in the driver's callbacks: its end-job callback
    // frees the card, not this event.
    if (!StreamIsWatched(job)) ReleaseCardJob(job);
    EndCanceledStream(job);
  }
  SaveStateForEvent(system, event);
}

// 'SpoolDirectory()' - Where jobs wait: the option's directory, else /var/spool/zeltoprint as
// root, else a directory beside the state file; made private to the server. (PAPPL's own
// default changes with every process, so a restart would not find the waiting jobs.)
std::string SpoolDirectory(const char* option, const char* state_file) {
  std::string directory;
  if (option != nullptr) {
    directory = option;
  } else if (getuid() == 0 && state_file == nullptr) {
    directory = "/var/spool/zeltoprint";
  } else {
    const std::string state = state_file != nullptr ? state_file : DefaultStateFile();
    directory = state + ".d";
  }
  mkdir(directory.c_str(), S_IRWXU);
  return directory;
}

// 'SystemCallback()' - The server: listeners, state, spool, log, web interface and strings.
//
// Options (-o NAME=VALUE): server-port, listen-hostname (default: localhost; "*" for every
// address),
// server-hostname, spool-directory, state-file, log-file, log-level, admin-group,
// auth-service, stream-idle-timeout, server-options=no-tls,web-remote.
pappl_system_t* SystemCallback(int num_options, cups_option_t* options, void*) {
  auto option = [&](const char* name) { return cupsGetOption(name, num_options, options); };
  pappl_soptions_t soptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE |
                              PAPPL_SOPTIONS_WEB_SECURITY | PAPPL_SOPTIONS_WEB_TLS;
  bool tls = true;
  if (const char* server_options = option("server-options")) {
    if (strstr(server_options, "no-tls") != nullptr) tls = false;
    if (strstr(server_options, "web-remote") != nullptr) soptions |= PAPPL_SOPTIONS_WEB_REMOTE;
  }
  if (!tls) soptions = (soptions & ~PAPPL_SOPTIONS_WEB_TLS) | PAPPL_SOPTIONS_NO_TLS;
  // With TLS, remote clients are sent the ipps URI alone (card data crosses the network only
  // encrypted; a local client keeps ipp). PAPPL 1.3.1 reports the security of both schemes
  // otherwise while a local client is given one URI, and IPP clients find the counts differ.
  const char* port = option("server-port");
  const int idle_seconds = ParseStreamIdleSeconds(option("stream-idle-timeout"));
  if (idle_seconds < 0) {
    fputs("zeltoprint: stream-idle-timeout must be a number of seconds from 0 to 3600\n", stderr);
    return nullptr;
  }
  const char* log_file = option("log-file");

  const char* state_file = option("state-file");
  SetStateFile(state_file != nullptr ? state_file : DefaultStateFile());
  const std::string spool = SpoolDirectory(option("spool-directory"), state_file);

  pappl_system_t* system = papplSystemCreate(
      soptions, "zeltoprint", port != nullptr ? atoi(port) : 0, "_print,_universal", spool.c_str(),
      log_file != nullptr ? log_file : "syslog", LogLevel(option("log-level")),
      option("auth-service"), tls);
  if (system == nullptr) return nullptr;
  // PAPPL 1.3.1 rotates a log file by closing and reopening it while its other threads go on
  // writing to the old descriptor, which may by then be a client's socket or the printer's
  // device: the log file grows until logrotate (copytruncate) or the administrator trims it.
  papplSystemSetMaxLogSize(system, 0);
  const char* listen = option("listen-hostname");
  if (listen == nullptr) listen = "localhost";
  papplSystemAddListeners(system, strcmp(listen, "*") == 0 ? nullptr : listen);
  if (const char* host = option("server-hostname")) papplSystemSetHostName(system, host);
  if (const char* group = option("admin-group")) {
    papplSystemSetAdminGroup(system, group);
    SetAdminGroup(group);
  }
  // Every request that needs a permission asks the driver's policy (and PAPPL then no longer
  // lets every loopback client administer the server).
  papplSystemSetAuthCallback(system, "Basic", AuthorizeClient, nullptr);
  GuardDomainSocket(g_program_name);

  papplSystemSetFooterHTML(system, kFooterHtml);
  papplSystemAddStringsData(system, "/en.strings", "en", kZeltoprintStringsEn);
  papplSystemAddStringsData(system, "/de.strings", "de", kZeltoprintStringsDe);
  pappl_version_t version = {};
  papplCopyString(version.name, "zeltoprint", sizeof(version.name));
  papplCopyString(version.sversion, ZELTOPRINT_VERSION, sizeof(version.sversion));
  sscanf(ZELTOPRINT_VERSION, "%hu.%hu.%hu", &version.version[0], &version.version[1],
         &version.version[2]);
  papplSystemSetVersions(system, 1, &version);
  papplSystemSetPrinterDrivers(system, 1, g_drivers, AutoAddCallback, CreateCallback,
                               DriverCallback, nullptr);
  papplSystemAddMIMEFilter(system, "image/pwg-raster", "image/pwg-raster", EndStrayRasterThread,
                           nullptr);
  papplSystemAddMIMEFilter(system, "image/urf", "image/pwg-raster", EndStrayRasterThread, nullptr);
  papplSystemSetEventCallback(system, EventCallback, nullptr);
  papplSystemSetOperationCallback(system, PrinterAdminOperation, nullptr);
  papplSystemAddTimerCallback(system, 0, kDeviceWatchInterval, WatchDeviceWaits, nullptr);
  StartJobReasons(system);
  StartStreamWatch(system, idle_seconds);
  // PAPPL's own picture filters stay registered but are never chosen: these go to the
  // driver's format, which PAPPL looks for first.
  AddPictureFilters(system, kPrnFormat);

  // Our own state file, loaded before the save callback is set, so that PAPPL does not put
  // one of its own in its place; what a crash left is mended first.
  const std::vector<InterruptedJob> interrupted = EndInterruptedJobs();
  LoadState(system);
  ExplainInterruptedJobs(system, interrupted);
  RemoveUnrecordedSpoolFiles(system, spool);
  papplSystemIteratePrinters(system, OneJobAtATime, nullptr);
  papplSystemSetSaveCallback(system, SaveState, nullptr);
  return system;
}

}  // namespace

// 'main()' - Run the printer application: PAPPL's main loop with the card driver.
int main(int argc, char* argv[]) {
  // A core of the server would hold the track texts of the jobs in hand.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const char* slash = argc > 0 ? strrchr(argv[0], '/') : nullptr;
  g_program_name = slash != nullptr ? slash + 1 : (argc > 0 ? argv[0] : "zeltoprint");
  RegisterDeviceSchemes();
  bool handled = false;
  const int status = RunOwnSubcommand(argc, argv, &handled);
  if (handled) return status;
  SetSelfTestDirectory(ZELTOPRINT_SELF_TEST_DIR);
  const int ran = papplMainloop(argc, argv, ZELTOPRINT_VERSION, kFooterHtml,
                                static_cast<int>(sizeof(g_drivers) / sizeof(g_drivers[0])),
                                g_drivers, AutoAddCallback, DriverCallback, nullptr, nullptr,
                                SystemCallback, nullptr, nullptr);
  if (ran == 0) RemoveServerSocket(argc, argv);
  return ran;
}
