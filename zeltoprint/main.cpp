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
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "admin_policy.h"
#include "capabilities.h"
#include "card_driver.h"
#include "file_device.h"
#include "job_gate.h"
#include "printer_admin.h"
#include "printer_status.h"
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

std::string g_state_file;
std::string g_program_name;

// How often jobs that wait for their printer's device are looked for, in seconds.
constexpr int kDeviceWatchInterval = 2;

// 'DefaultStateFile()' - Where the printers are kept between runs: as root in /var/lib, else
// in the user's configuration directory.
std::string DefaultStateFile() {
  if (getuid() == 0) return "/var/lib/zeltoprint.state";
  if (const char* config = getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0')
    return std::string(config) + "/zeltoprint.state";
  if (const char* home = getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.config/zeltoprint.state";
  return std::string(papplGetTempDir()) + "/zeltoprint" + std::to_string(getuid()) + ".state";
}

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
}

// 'AutoAddCallback()' - The driver of a found device: every Zelto card printer is zelto_card.
const char* AutoAddCallback(const char*, const char*, const char* device_id, void*) {
  return device_id != nullptr && strstr(device_id, kDeviceIdMaker) != nullptr ? kDriverName
                                                                              : nullptr;
}

// 'ScrubTrackDefaults()' - Clear a track text that was made a printer default (PAPPL offers a
// default for every vendor attribute): card data is no default, and the driver never uses one.
void ScrubTrackDefaults(pappl_printer_t* printer, void*) {
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  cups_option_t cleared[4];
  int count = 0;
  for (const char* track : kTrackAttributes) {
    const std::string name = std::string(track) + "-default";
    ipp_attribute_t* attr = ippFindAttribute(attrs, name.c_str(), IPP_TAG_ZERO);
    const char* value = attr != nullptr ? ippGetString(attr, 0, nullptr) : nullptr;
    if (value != nullptr && *value != '\0')
      cleared[count++] = {const_cast<char*>(track), const_cast<char*>("")};
  }
  ippDelete(attrs);
  if (count == 0) return;
  papplLogPrinter(printer, PAPPL_LOGLEVEL_WARN,
                  "Magnetic track texts are never printer defaults; cleared.");
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  papplPrinterSetDriverDefaults(printer, &data, count, cleared);
}

// 'WithoutTrackDefaults()' - The state file's text with every track default emptied.
std::string WithoutTrackDefaults(const std::string& state) {
  std::string out;
  size_t start = 0;
  while (start < state.size()) {
    size_t end = state.find('\n', start);
    if (end == std::string::npos) end = state.size();
    std::string line = state.substr(start, end - start);
    for (const char* track : kTrackAttributes) {
      const std::string name = std::string(track) + "-default";
      if (line.rfind(name + " ", 0) == 0) line = name + " ";
    }
    out += line;
    if (end < state.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

// 'SaveState()' - Save the printers without any track text.
//
// A client may set a track default while the state is being saved, after the defaults were
// cleared; so the state is written into memory first (a file of the RAM-backed /dev/shm that
// only this process can read, removed at once; PAPPL writes no file through a symlink such as
// a memfd's), every track default is emptied there, and only that text reaches the disk.
bool SaveState(pappl_system_t* system, void*) {
  papplSystemIteratePrinters(system, ScrubTrackDefaults, nullptr);
  char memory_path[] = "/dev/shm/zeltoprint-state-XXXXXX";
  const int memory = mkstemp(memory_path);
  if (memory < 0) return papplSystemSaveState(system, g_state_file.c_str());
  close(memory);
  bool ok = papplSystemSaveState(system, memory_path);
  std::string state;
  const int saved = ok ? open(memory_path, O_RDONLY | O_CLOEXEC) : -1;
  char buffer[65536];
  ssize_t bytes;
  while (saved >= 0 && (bytes = read(saved, buffer, sizeof(buffer))) > 0)
    state.append(buffer, static_cast<size_t>(bytes));
  if (saved >= 0) close(saved);
  unlink(memory_path);
  ok = ok && saved >= 0;
  if (!ok) return false;

  const std::string scrubbed = WithoutTrackDefaults(state);
  const std::string next = g_state_file + ".new";
  const int out = open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return false;
  ok = write(out, scrubbed.data(), scrubbed.size()) == static_cast<ssize_t>(scrubbed.size());
  ok = close(out) == 0 && ok;
  if (ok) ok = rename(next.c_str(), g_state_file.c_str()) == 0;
  if (!ok) unlink(next.c_str());
  return ok;
}

// 'EventCallback()' - Hide the track texts of a new job; free what an ended job left.
void EventCallback(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                   pappl_event_t event, void* data) {
  TrackPrivacyEvent(system, printer, job, event, data);
  if (job != nullptr && (event & PAPPL_EVENT_JOB_COMPLETED)) ReleaseCardJob(job);
}

// 'SystemCallback()' - The server: listeners, state, spool, log, web interface and strings.
//
// Options (-o NAME=VALUE): server-port, listen-hostname (default: localhost; "*" for every
// address),
// server-hostname, spool-directory, state-file, log-file, log-level, admin-group,
// auth-service, server-options=no-tls,web-remote.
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
  const char* port = option("server-port");
  const char* log_file = option("log-file");

  pappl_system_t* system = papplSystemCreate(
      soptions, "zeltoprint", port != nullptr ? atoi(port) : 0, "_print,_universal",
      option("spool-directory"), log_file != nullptr ? log_file : "syslog",
      LogLevel(option("log-level")), option("auth-service"), false);
  if (system == nullptr) return nullptr;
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

  // Our own state file, loaded before the save callback is set, so that PAPPL does not put
  // one of its own in its place.
  const char* state_file = option("state-file");
  g_state_file = state_file != nullptr ? state_file : DefaultStateFile();
  papplSystemLoadState(system, g_state_file.c_str());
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
  return papplMainloop(argc, argv, ZELTOPRINT_VERSION, kFooterHtml,
                       static_cast<int>(sizeof(g_drivers) / sizeof(g_drivers[0])), g_drivers,
                       AutoAddCallback, DriverCallback, nullptr, nullptr, SystemCallback, nullptr,
                       nullptr);
}
