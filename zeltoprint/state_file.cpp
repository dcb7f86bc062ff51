// state_file.cpp - The server's state file: printers, their defaults and the job history, saved
// without track texts, on disk before a change is acknowledged, and mended after a crash.
#include "state_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>

#include "capabilities.h"
#include "job_options.h"

namespace {

// Saves run in the main loop and in the threads of events, without a lock of ours around
// PAPPL's (which would order it against PAPPL's own locks): each save has a number, and a copy
// never replaces the state written by a later one.
std::mutex g_write_mutex;
std::atomic<unsigned long> g_next_save{0};
unsigned long g_written_save = 0;  // g_write_mutex
bool g_written_any = false;        // g_write_mutex
std::string g_state_file;
std::atomic<bool> g_loading{false};

// The job-state numbers of the state file (ipp_jstate_t).
constexpr int kPending = 3;
constexpr int kHeld = 4;
constexpr int kProcessing = 5;
constexpr int kAborted = 8;

// 'ParentOf()' - The directory of a path.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// 'PrivateDirectory()' - Whether only this user (or root) can write in the directory: the
// temporary copy of the state is made there.
bool PrivateDirectory(const std::string& directory) {
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != geteuid() && info.st_uid != 0) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// 'ReadAll()' - The bytes of a file; false when it cannot be read.
bool ReadAll(const std::string& path, std::string* text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t bytes;
  while ((bytes = read(fd, buffer, sizeof(buffer))) > 0)
    text->append(buffer, static_cast<size_t>(bytes));
  close(fd);
  return bytes == 0;
}

// 'WriteStateText()' - Replace the state file with the text: a new copy made with
// O_EXCL|O_NOFOLLOW in the state file's own directory, written, synced and renamed over it.
bool WriteStateText(const std::string& text) {
  const std::string directory = ParentOf(g_state_file);
  if (!PrivateDirectory(directory)) return false;
  const std::string next = g_state_file + ".new";
  // A copy left by a crash is ours (nobody else can write here): it goes first.
  unlink(next.c_str());
  const int out =
      open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (out < 0) return false;
  bool ok = write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = fsync(out) == 0 && ok;
  ok = close(out) == 0 && ok;
  if (ok) ok = rename(next.c_str(), g_state_file.c_str()) == 0;
  if (!ok) {
    unlink(next.c_str());
    return false;
  }
  // The rename itself reaches the disk with the directory.
  if (const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// 'EditLines()' - The state text with each line as edit leaves it; a last line without a
// newline stays without one.
std::string EditLines(const std::string& state, const std::function<void(std::string*)>& edit) {
  std::string out;
  size_t start = 0;
  while (start < state.size()) {
    size_t end = state.find('\n', start);
    if (end == std::string::npos) end = state.size();
    std::string line = state.substr(start, end - start);
    edit(&line);
    out += line;
    if (end < state.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

// 'WithoutTrackDefaults()' - The state file's text with every track default emptied.
std::string WithoutTrackDefaults(const std::string& state) {
  return EditLines(state, [](std::string* line) {
    for (const char* track : kTrackAttributes) {
      const std::string name = std::string(track) + "-default";
      if (line->rfind(name + " ", 0) == 0) *line = name + " ";
    }
  });
}

// 'ScrubTrackDefaults()' - Clear a track text that was made a printer default (PAPPL offers a
// default for every vendor attribute): card data is no default, and the driver never uses one.
void ScrubTrackDefaults(pappl_printer_t* printer, void*) {
  // Set-Printer-Attributes and the web interface's defaults page store vendor values unchecked;
  // they are checked here, in the main loop (an event comes with a printer lock held).
  ResetUnofferedDefaults(printer);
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

// 'SaveScrubbed()' - Save the state through a copy in memory with every track default emptied.
//
// A client may set a track default while the state is being saved, after the defaults were
// cleared; so the state is written into memory first (a file of the RAM-backed /dev/shm that
// only this process can read, removed at once; PAPPL writes no file through a symlink such as
// a memfd's), every track default is emptied there, and only that text reaches the disk.
bool SaveScrubbed(pappl_system_t* system) {
  const unsigned long number = g_next_save++;
  char memory_path[] = "/dev/shm/zeltoprint-state-XXXXXX";
  const int memory = mkstemp(memory_path);
  if (memory < 0) {
    // Without the copy in memory the state is not saved at all: PAPPL's text could hold a
    // track default.
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to save the state: no memory file (%s).",
             strerror(errno));
    return false;
  }
  close(memory);
  std::string state;
  bool ok = papplSystemSaveState(system, memory_path) && ReadAll(memory_path, &state);
  unlink(memory_path);
  if (ok) {
    std::lock_guard<std::mutex> lock(g_write_mutex);
    // A later save has written already: its state is the newer one.
    if (g_written_any && g_written_save > number) return true;
    ok = WriteStateText(WithoutTrackDefaults(state));
    if (ok) {
      g_written_save = number;
      g_written_any = true;
    }
  }
  if (!ok)
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to save the state to '%s'.",
             g_state_file.c_str());
  return ok;
}

// The NAME="VALUE" fields of a state file's Job line.
struct JobFields {
  int count = 0;
  cups_option_t* options = nullptr;

  // 'JobFields()' - Parse the fields after "Job ".
  explicit JobFields(const std::string& line) {
    count = static_cast<int>(cupsParseOptions(line.c_str() + 4, 0, &options));
  }
  ~JobFields() { cupsFreeOptions(count, options); }
  JobFields(const JobFields&) = delete;
  JobFields& operator=(const JobFields&) = delete;

  // 'Value()' - A field's value, or "".
  std::string Value(const char* name) const {
    const char* value = cupsGetOption(name, count, options);
    return value != nullptr ? value : "";
  }
  // 'Set()' - Set a field.
  void Set(const char* name, const std::string& value) {
    count = static_cast<int>(cupsAddOption(name, value.c_str(), count, &options));
  }
  // 'Line()' - The Job line, written as PAPPL writes it.
  std::string Line() const {
    std::string line = "Job";
    for (int i = 0; i < count; ++i) {
      line += std::string(" ") + options[i].name + "=\"";
      for (const char* p = options[i].value; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '"') line += '\\';
        line += *p;
      }
      line += '"';
    }
    return line;
  }
};

// 'EndsAtRestart()' - Whether a job of the state file ends at a restart: it was printing, or it
// waits without its document (the server died before it was received, or before the state
// was saved again once it was).
bool EndsAtRestart(const JobFields& job) {
  const int state = atoi(job.Value("state").c_str());
  if (state == kProcessing) return true;
  if (state != kPending && state != kHeld) return false;
  const std::string file = job.Value("filename");
  struct stat info {};
  return file.empty() || stat(file.c_str(), &info) != 0;
}

// 'ParseSpoolName()' - The printer and job ids of a spool file "pPPPPPjJJJJJJJJJ-...".
bool ParseSpoolName(const char* name, int* printer_id, int* job_id) {
  int used = 0;
  return sscanf(name, "p%5dj%9d-%n", printer_id, job_id, &used) == 2 && used > 0;
}

}  // namespace

// 'DefaultStateFile()' - Where the printers are kept when no state-file option says.
std::string DefaultStateFile() {
  if (getuid() == 0) return "/var/lib/zeltoprint.state";
  if (const char* config = getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0')
    return std::string(config) + "/zeltoprint.state";
  if (const char* home = getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.config/zeltoprint.state";
  // A directory of this user's own, never the shared temporary directory itself.
  const std::string directory =
      std::string(papplGetTempDir()) + "/zeltoprint" + std::to_string(getuid()) + ".d";
  mkdir(directory.c_str(), S_IRWXU);
  return directory + "/zeltoprint.state";
}

// 'SetStateFile()' - The state file this server saves to and loads from.
void SetStateFile(const std::string& path) {
  g_state_file = path;
}

// 'SaveState()' - The save callback: clear track defaults, then save the scrubbed state.
bool SaveState(pappl_system_t* system, void*) {
  if (g_loading) return false;
  papplSystemIteratePrinters(system, ScrubTrackDefaults, nullptr);
  return SaveScrubbed(system);
}

// 'SaveStateForEvent()' - Save at once what a client is about to be told was done.
void SaveStateForEvent(pappl_system_t* system, pappl_event_t event) {
  const pappl_event_t acknowledged = PAPPL_EVENT_JOB_CREATED | PAPPL_EVENT_PRINTER_CONFIG_CHANGED |
                                     PAPPL_EVENT_SYSTEM_CONFIG_CHANGED |
                                     PAPPL_EVENT_PRINTER_CREATED;
  // A deleted printer is saved by the main loop: the event comes while it is being freed.
  if (g_loading || !(event & acknowledged) || (event & PAPPL_EVENT_PRINTER_DELETED)) return;
  SaveScrubbed(system);
}

// 'EndInterruptedJobs()' - Mark the jobs that were printing when the server died as aborted.
std::vector<InterruptedJob> EndInterruptedJobs() {
  std::vector<InterruptedJob> ended;
  std::string state;
  if (!ReadAll(g_state_file, &state)) return ended;
  int printer = 0;
  const std::string out = EditLines(state, [&](std::string* line) {
    if (line->rfind("<Printer ", 0) == 0 && line->back() == '>') {
      cups_option_t* fields = nullptr;
      const std::string inside = line->substr(9, line->size() - 10);
      const int count = static_cast<int>(cupsParseOptions(inside.c_str(), 0, &fields));
      const char* id = cupsGetOption("id", count, fields);
      printer = id != nullptr ? atoi(id) : 0;
      cupsFreeOptions(count, fields);
    } else if (line->rfind("Job ", 0) == 0) {
      JobFields job(*line);
      if (EndsAtRestart(job)) {
        const bool printing = atoi(job.Value("state").c_str()) == kProcessing;
        ended.push_back({printer, atoi(job.Value("id").c_str()), printing});
        job.Set("state", std::to_string(kAborted));
        job.Set("state_reasons", std::to_string(PAPPL_JREASON_ABORTED_BY_SYSTEM));
        job.Set("completed", std::to_string(static_cast<long>(time(nullptr))));
        *line = job.Line();
      }
    }
  });
  g_loading = true;
  if (!ended.empty() && !WriteStateText(out)) ended.clear();
  return ended;
}

// 'LoadState()' - Load the state file, saving nothing meanwhile.
void LoadState(pappl_system_t* system) {
  g_loading = true;
  papplSystemLoadState(system, g_state_file.c_str());
  g_loading = false;
}

// 'ExplainInterruptedJobs()' - Say why each job that was printing at the crash ended.
void ExplainInterruptedJobs(pappl_system_t* system, const std::vector<InterruptedJob>& jobs) {
  for (const InterruptedJob& ended : jobs) {
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, ended.printer_id, nullptr);
    pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, ended.job_id) : nullptr;
    if (job == nullptr) continue;
    if (ended.printing) {
      papplJobSetMessage(job,
                         "The server stopped while this job was printing; it is not printed "
                         "again. Check the last card and send the job again if it is not whole.");
    } else {
      papplJobSetMessage(job,
                         "The server stopped before this job's document was kept; send the job "
                         "again.");
    }
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Aborted at the restart: %s",
                ended.printing ? "it was printing" : "its document was not kept");
  }
}

// 'RemoveUnrecordedSpoolFiles()' - Remove the files of jobs that do not wait to be printed.
void RemoveUnrecordedSpoolFiles(pappl_system_t* system, const std::string& spool_directory) {
  DIR* dir = opendir(spool_directory.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    int printer_id = 0, job_id = 0;
    if (!ParseSpoolName(entry->d_name, &printer_id, &job_id)) continue;
    pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printer_id, nullptr);
    pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, job_id) : nullptr;
    // A waiting job keeps its document and its attributes.
    if (job != nullptr && papplJobGetState(job) < IPP_JSTATE_STOPPED) continue;
    const std::string path = spool_directory + "/" + entry->d_name;
    if (unlink(path.c_str()) == 0)
      papplLog(system, PAPPL_LOGLEVEL_INFO, "Removed '%s': no waiting job has it.", path.c_str());
  }
  closedir(dir);
}
