// cupsd_harness.cpp - A private cupsd for the end-to-end tests, with the card printer emulator.
#include "cupsd_harness.h"

#include <cups/cups.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server_process.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

const char* const kToolDirs[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
const char* const kSystemServerBin = "/usr/lib/cups";
const char* const kSystemDataDir = "/usr/share/cups";

// 'FindTool()' - The path of a CUPS program in the usual directories, or "" when it is not there.
std::string FindTool(const std::string& name) {
  for (const char* dir : kToolDirs) {
    std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// 'CopyProgram()' - Copy a program with the mode cupsd accepts for filters and backends.
bool CopyProgram(const std::string& from, const std::string& to, mode_t mode) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec && chmod(to.c_str(), mode) == 0;
}

// 'LinkEntries()' - Link every entry of a system directory into ours, except the skipped names.
void LinkEntries(const std::string& from, const std::string& to,
                 const std::vector<std::string>& skip) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
    std::string name = entry.path().filename();
    bool skipped = false;
    for (const std::string& s : skip) skipped = skipped || s == name;
    if (!skipped) fs::create_directory_symlink(entry.path(), fs::path(to) / name, ec);
  }
}

// 'FilterUser()' - The user cupsd runs filters as; root only runs cupsd, never a filter.
const passwd* FilterUser() {
  return geteuid() == 0 ? getpwnam("lp") : nullptr;
}

}  // namespace

// 'CupsServer::Unavailable()' - Why the suite cannot run here, or "" when it can.
std::string CupsServer::Unavailable() {
  return FindTool("cupsd").empty() ? "cupsd is not installed" : "";
}

// 'MissingParts()' - The CUPS tools and cups-filters RIPs the tests drive, when cupsd is there
// without them: that is a broken setup, not one to skip.
static std::string MissingParts() {
  std::string missing;
  for (const char* tool : {"lpadmin", "lp", "lpstat", "lpoptions", "cancel", "ipptool"}) {
    if (FindTool(tool).empty()) missing += std::string(" ") + tool;
  }
  for (const char* filter : {"imagetoraster", "gstoraster", "pdftopdf"}) {
    std::string path = std::string(kSystemServerBin) + "/filter/" + filter;
    if (access(path.c_str(), X_OK) != 0) missing += " " + path;
  }
  return missing;
}

// 'CupsServer::BuildTree()' - Make the server's tree: configuration, programs, data, spool.
bool CupsServer::BuildTree(std::string* error) {
  char pattern[] = "/tmp/zelto-e2e-XXXXXX";
  if (!mkdtemp(pattern)) {
    *error = "mkdtemp failed";
    return false;
  }
  root_ = pattern;
  // Filters run as lp and must reach their programs, the PPD and the self-test cards.
  chmod(root_.c_str(), 0755);
  for (const char* dir : {"conf", "spool", "spool/tmp", "log", "cache", "state", "sb", "sb/filter",
                          "sb/backend", "sb/zelto-real", "data", "data/data", "emu"}) {
    mkdir((root_ + "/" + dir).c_str(), 0755);
  }

  // ServerBin: the system's filters and helpers, our filters, the emulator as the only backend.
  // cupsd runs them only when they and their directory are root-owned and not writable by others.
  LinkEntries(kSystemServerBin, root_ + "/sb", {"filter", "backend"});
  LinkEntries(std::string(kSystemServerBin) + "/filter", root_ + "/sb/filter",
              {"rastertozelto", "zeltocommand"});
  bool copied = CopyProgram(ZELTO_RASTER_PROBE, root_ + "/sb/filter/rastertozelto", 0755) &&
                CopyProgram(ZELTO_RASTERTOZELTO, root_ + "/sb/zelto-real/rastertozelto", 0755) &&
                CopyProgram(ZELTO_ZELTOCOMMAND, root_ + "/sb/filter/zeltocommand", 0755) &&
                // Mode 0700: cupsd runs the backend as root, so it may write where the test reads.
                CopyProgram(ZELTO_EMULATOR, root_ + "/sb/backend/zeltoemu", 0700);
  if (!copied) {
    *error = "cannot copy the programs into " + root_ + "/sb";
    return false;
  }

  // DataDir: the system's data with our self-test cards in data/, and our PPD among the models,
  // where cups-driverd finds it for "lpadmin -m zelto/zelto-card.ppd" (installed under
  // /usr/share/ppd, which cupsd reads but a test cannot fill, its name is lsb/usr/zelto/...).
  LinkEntries(kSystemDataDir, root_ + "/data", {"data", "model"});
  mkdir((root_ + "/data/model").c_str(), 0755);
  mkdir((root_ + "/data/model/zelto").c_str(), 0755);
  LinkEntries(std::string(kSystemDataDir) + "/model", root_ + "/data/model", {"zelto"});
  std::error_code copy_error;
  fs::copy_file(std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd",
                root_ + "/data/model/zelto/zelto-card.ppd", copy_error);
  if (copy_error) {
    *error = "cannot copy the PPD into the test server's models";
    return false;
  }
  LinkEntries(std::string(kSystemDataDir) + "/data", root_ + "/data/data", {});
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(ZELTO_SELFTEST_DIR, ec)) {
    std::string name = entry.path().filename();
    if (name.rfind("cardprinter_zelto_", 0) == 0) {
      fs::copy_file(entry.path(), root_ + "/data/data/" + name, ec);
    }
  }

  std::ofstream files(root_ + "/conf/cups-files.conf");
  files << "ServerRoot " << root_ << "/conf\n"
        << "ServerBin " << root_ << "/sb\n"
        << "DataDir " << root_ << "/data\n"
        << "RequestRoot " << root_ << "/spool\n"
        << "TempDir " << root_ << "/spool/tmp\n"
        << "StateDir " << root_ << "/state\n"
        << "CacheDir " << root_ << "/cache\n"
        << "AccessLog " << root_ << "/log/access_log\n"
        << "ErrorLog " << root_ << "/log/error_log\n"
        << "PageLog " << root_ << "/log/page_log\n"
        << "FileDevice No\n";
  if (FilterUser()) files << "User lp\nGroup lp\nSystemGroup root\n";
  return true;
}

// 'CupsServer::Start()' - Build the tree and start cupsd on a free port.
bool CupsServer::Start(std::string* error, const ServerSettings& settings) {
  std::string missing = MissingParts();
  if (!missing.empty()) {
    *error = "cupsd is installed, but not all of CUPS and cups-filters:" + missing;
    return false;
  }
  settings_ = settings;
  if (!BuildTree(error)) return false;
  // A port picked here may be taken before cupsd binds it; then cupsd exits and we try another.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = zt::FreePort();
    if (Launch(error)) return true;
  }
  return false;
}

// 'CupsServer::Restart()' - Stop cupsd and start it again on the same tree and port.
bool CupsServer::Restart(std::string* error) {
  StopProcess();
  // The queues do not depend on the port: should another server have taken it meanwhile, the
  // restarted one listens on another.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (Launch(error)) return true;
    port_ = zt::FreePort();
  }
  return false;
}

// 'CupsServer::Launch()' - Write cupsd.conf for the current port and start cupsd on the tree.
bool CupsServer::Launch(std::string* error) {
  std::ofstream conf(root_ + "/conf/cupsd.conf", std::ios::trunc);
  conf << "LogLevel debug\n"
       << "MaxLogSize 0\n"
       << "Listen 127.0.0.1:" << port_ << "\n"
       << (settings_.local_socket ? "Listen " + LocalSocket() + "\n" : "") << "Browsing Off\n"
       << "WebInterface No\n"
       << "DefaultAuthType None\n"
       << "ErrorPolicy abort-job\n"
       << "PreserveJobHistory Yes\n"
       << settings_.directives << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
       << "<Policy default>\n"
       << (settings_.policy.empty() ? "  JobPrivateAccess all\n  JobPrivateValues none\n"
                                    : settings_.policy)
       << "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
  conf.close();

  const std::string conf_path = root_ + "/conf/cupsd.conf";
  const std::string files_path = root_ + "/conf/cups-files.conf";
  pid_ =
      zt::StartServerProcess(FindTool("cupsd"), {"cupsd", "-f", "-c", conf_path, "-s", files_path},
                             root_ + "/log/cupsd.out");
  if (pid_ < 0) {
    *error = "fork failed";
    return false;
  }
  if (WaitReady(20)) return true;
  *error = "cupsd did not come up; its log:\n" + ErrorLogTail();
  StopProcess();
  return false;
}

// 'CupsServer::WaitReady()' - Wait until cupsd answers; false when it exits or time runs out.
bool CupsServer::WaitReady(double timeout_seconds) {
  return zt::WaitServerProcess(&pid_, port_, timeout_seconds, 100,
                               [this] { return Tool("lpstat", {"-r"}, 10).exit_status == 0; });
}

// 'CupsServer::Stop()' - Stop cupsd and remove its tree unless ZELTO_E2E_KEEP is set.
void CupsServer::Stop() {
  StopProcess();
  if (!root_.empty() && !getenv("ZELTO_E2E_KEEP")) {
    std::error_code ec;
    fs::remove_all(root_, ec);
    root_.clear();
  }
}

// 'CupsServer::StopProcess()' - Stop cupsd: SIGTERM, then SIGKILL after ten seconds.
void CupsServer::StopProcess() {
  zt::StopServerProcess(&pid_);
}

// 'CupsServer::EmulatorDir()' - The emulator directory of a queue.
std::string CupsServer::EmulatorDir(const std::string& queue) const {
  return root_ + "/emu/" + queue;
}

// 'CupsServer::SetReply()' - Write the printer reply the queue's emulator gives.
void CupsServer::SetReply(const std::string& queue, const PrinterReply& reply) const {
  std::ofstream out(EmulatorDir(queue) + "/reply", std::ios::trunc);
  out << "ribbon_info " << reply.ribbon_info << "\ncapacity " << reply.capacity << "\nremaining "
      << reply.remaining << "\nmedia " << reply.media << "\ncover " << reply.cover << "\nerrors "
      << reply.errors << "\nsilent " << (reply.silent ? 1 : 0) << "\n";
}

// 'CupsServer::AddQueue()' - Add a queue with the driver's PPD and an emulator of its own.
bool CupsServer::AddQueue(const std::string& queue, const std::vector<std::string>& lpadmin_args,
                          std::string* error, const QueueSettings& settings) {
  std::string dir = EmulatorDir(queue);
  mkdir(dir.c_str(), 0755);
  // The raster probe runs as the filter user and writes here too.
  if (const passwd* user = FilterUser()) {
    if (chown(dir.c_str(), user->pw_uid, user->pw_gid) != 0) {
      *error = "cannot hand " + dir + " to lp";
      return false;
    }
  }
  SetReply(queue, PrinterReply{});
  // The emulator takes the path of the URI as its directory; "usb:" goes into a second name
  // of that directory.
  std::string device = dir;
  if (settings.usb_uri) {
    device = root_ + "/emu/usb:" + queue;
    if (symlink(dir.c_str(), device.c_str()) != 0) {
      *error = "cannot link " + device;
      return false;
    }
  }
  // cupsd 2.4.2 sets print-color-mode-default to monochrome whenever it reads the PPD, because
  // it knows no ColorModel choice named "Standard" or "Premium" as colour; it leaves the
  // queue's default alone when the queue has an option named printer-color-mode (its check
  // misspells the name). Both together keep the queue in colour through PPD rewrites.
  std::vector<std::string> args = {"-p",
                                   queue,
                                   "-E",
                                   "-v",
                                   "zeltoemu:" + device,
                                   "-m",
                                   "zelto/zelto-card.ppd",
                                   "-o",
                                   "print-color-mode-default=color",
                                   "-o",
                                   "printer-color-mode-default=color"};
  args.insert(args.end(), lpadmin_args.begin(), lpadmin_args.end());
  ToolResult added = Tool("lpadmin", args);
  if (added.exit_status != 0) {
    *error = "lpadmin failed: " + added.err;
    return false;
  }
  return true;
}

// 'CupsServer::Tool()' - Run a CUPS command-line tool against this server, as user if given.
ToolResult CupsServer::Tool(const std::string& name, const std::vector<std::string>& args,
                            double timeout_seconds, const std::string& user) const {
  zt::Launch command;
  command.program = FindTool(name);
  command.args = args;
  command.env["CUPS_SERVER"] = "127.0.0.1:" + std::to_string(port_);
  // Keep the machine's client.conf and lpoptions out of the way.
  command.env["CUPS_SERVERROOT"] = root_ + "/conf";
  command.env["HOME"] = root_;
  command.env["LANG"] = "C";
  command.env["LC_ALL"] = "C";
  if (!user.empty()) command.env["CUPS_USER"] = user;
  command.timeout_seconds = timeout_seconds;
  zt::RunResult run = zt::Run(command);
  ToolResult result;
  result.exit_status = run.timed_out ? -2 : run.exit_status;
  result.out = run.out;
  result.err = run.err;
  return result;
}

// 'CupsServer::Submit()' - Print with lp on the queue; the job id, or 0 with *error set.
int CupsServer::Submit(const std::string& queue, const std::vector<std::string>& args,
                       std::string* error, const std::string& user) const {
  std::vector<std::string> lp_args = {"-d", queue};
  lp_args.insert(lp_args.end(), args.begin(), args.end());
  ToolResult lp = Tool("lp", lp_args, 30, user);
  std::string marker = "request id is " + queue + "-";
  size_t at = lp.out.find(marker);
  if (lp.exit_status != 0 || at == std::string::npos) {
    *error = "lp failed (" + std::to_string(lp.exit_status) + "): " + lp.out + lp.err;
    return 0;
  }
  return atoi(lp.out.c_str() + at + marker.size());
}

// 'CupsServer::WaitJob()' - Wait for the job's end; cancel a stopped, held or late job.
JobState CupsServer::WaitJob(int job_id, double timeout_seconds) const {
  JobState last;
  http_t* http =
      httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (!http) return last;
  std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/" + std::to_string(job_id);
  auto start = std::chrono::steady_clock::now();
  bool done = false;
  while (!done) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
    if (ipp_t* response = cupsDoRequest(http, request, "/jobs/")) {
      if (ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
        last.state = ippGetInteger(state, 0);
      }
      last.reasons.clear();
      if (ipp_attribute_t* reasons =
              ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(reasons); ++i) {
          last.reasons += (i ? "," : "") + std::string(ippGetString(reasons, i, nullptr));
        }
      }
      ippDelete(response);
    }
    switch (last.state) {
      case IPP_JSTATE_COMPLETED:
      case IPP_JSTATE_ABORTED:
      case IPP_JSTATE_CANCELED:
        done = true;
        break;
      case IPP_JSTATE_STOPPED:
      case IPP_JSTATE_HELD:
        // A stopped job never ends by itself: a filter failed or the queue stopped.
        Tool("cancel", {std::to_string(job_id)});
        done = true;
        break;
      default:
        if (zt::Since(start) > timeout_seconds) {
          Tool("cancel", {std::to_string(job_id)});
          last.reasons += ",timed-out-in-test";
          done = true;
        } else {
          zt::Pause(100);
        }
    }
  }
  httpClose(http);
  return last;
}

// 'CupsServer::PrinterAttributes()' - The printer's attributes, name to value, as ipptool prints
// them.
std::map<std::string, std::string> CupsServer::PrinterAttributes(const std::string& queue) const {
  std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/printers/" + queue;
  ToolResult ipp = Tool("ipptool", {"-tv", uri, "get-printer-attributes.test"});
  // Lines look like "        marker-levels (1setOf integer) = 72,72,72".
  return zt::IpptoolAttributes(ipp.out);
}

// 'CupsServer::JobLog()' - The lines of cupsd's error log about one job.
std::string CupsServer::JobLog(int job_id) const {
  std::istringstream log(zt::ReadFile(root_ + "/log/error_log"));
  std::string tag = "[Job " + std::to_string(job_id) + "] ";
  std::string lines;
  for (std::string line; std::getline(log, line);) {
    if (line.find(tag) != std::string::npos) lines += line + "\n";
  }
  return lines;
}

// 'CupsServer::ErrorLogTail()' - The tail of cupsd's error log, for failure messages.
std::string CupsServer::ErrorLogTail(size_t bytes) const {
  std::string log = zt::ReadFile(root_ + "/log/error_log");
  std::string out = zt::ReadFile(root_ + "/log/cupsd.out");
  if (log.size() > bytes) log = log.substr(log.size() - bytes);
  return out + log;
}

}  // namespace e2e
