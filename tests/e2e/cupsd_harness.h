// cupsd_harness.h - A private cupsd for the end-to-end tests, with the card printer emulator.
//
// The server lives in a directory of its own under /tmp (ServerRoot, spool, logs, a ServerBin
// that holds the system's filters and backends next to ours, a DataDir with the self-test
// cards), listens on a free loopback port only, and is stopped when the harness goes away, when
// the test process dies, and at the latest when its time runs out. The command-line tools run
// against it through CUPS_SERVER; every wait is bounded.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct ToolResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// The state of a job as cupsd sees it.
struct JobState {
  int state = 0;  // ipp_jstate_t, 0 when the job could not be asked for
  std::string reasons;
};

// The emulator's printer reply (see zelto_emulator.cpp).
struct PrinterReply {
  unsigned ribbon_info = 0x20;
  unsigned capacity = 100;
  unsigned remaining = 1000;
  unsigned media = 0x04;
  unsigned cover = 0x00;
  unsigned errors = 0;
  bool silent = false;  // the printer takes the request and never answers
};

// What a test changes in the server's configuration.
struct ServerSettings {
  // The body of cupsd.conf's "<Policy default>"; empty: every job value readable by everyone.
  std::string policy;
  // Further cupsd.conf lines, for example "PreserveJobFiles No".
  std::string directives;
  // cupsd also listens on the local socket LocalSocket(), where it knows a client's user by the
  // socket's peer credentials.
  bool local_socket = false;
};

// How a queue's device is named.
struct QueueSettings {
  // The device URI holds "usb:", as a USB printer's does: cupsd 2.4 leaves the printer-state
  // reason offline-report of such a queue to its filters instead of clearing it after each job.
  bool usb_uri = false;
};

class CupsServer {
 public:
  CupsServer() = default;
  ~CupsServer() { Stop(); }
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Why the suite cannot run here (cupsd is not installed), or "" when it can. A cupsd without
  // the rest of CUPS and cups-filters makes Start fail instead.
  static std::string Unavailable();

  // Builds the server's tree and starts cupsd; false with *error set when it does not come up.
  bool Start(std::string* error, const ServerSettings& settings = {});
  // Stops cupsd as a system shutdown does (it saves its queues and jobs) and starts it again on
  // the same tree and port; false with *error set when it does not come back.
  bool Restart(std::string* error);
  // Stops cupsd (SIGTERM, then SIGKILL) and removes its tree unless ZELTO_E2E_KEEP is set.
  void Stop();

  // Adds a queue with our PPD as one of cupsd's models ("lpadmin -m zelto/zelto-card.ppd"), in
  // colour as the README says, and an emulator of its own; false with *error on failure.
  bool AddQueue(const std::string& queue, const std::vector<std::string>& lpadmin_args,
                std::string* error, const QueueSettings& settings = {});
  // The emulator directory of a queue.
  std::string EmulatorDir(const std::string& queue) const;
  void SetReply(const std::string& queue, const PrinterReply& reply) const;

  // Runs a CUPS command-line tool (lp, lpadmin, lpstat, ipptool, cancel) against this server.
  // The requests go in the name of user (CUPS_USER) when one is given, otherwise of the caller.
  ToolResult Tool(const std::string& name, const std::vector<std::string>& args,
                  double timeout_seconds = 30, const std::string& user = "") const;
  // lp -d queue args...; the job id, or 0 with *error set.
  int Submit(const std::string& queue, const std::vector<std::string>& args, std::string* error,
             const std::string& user = "") const;
  // Waits until the job ends (completed, aborted, canceled). A job that stops or is held, or
  // that is not done when the time runs out, is cancelled; its last state is returned.
  JobState WaitJob(int job_id, double timeout_seconds = 90) const;
  // The printer's attributes as ipptool prints them: name -> value text.
  std::map<std::string, std::string> PrinterAttributes(const std::string& queue) const;

  // The lines of cupsd's error log about one job ("[Job N] ..."), for the filters' messages.
  std::string JobLog(int job_id) const;
  // The tail of cupsd's error log, for failure messages.
  std::string ErrorLogTail(size_t bytes = 6000) const;

  const std::string& root() const { return root_; }
  std::string LocalSocket() const { return root_ + "/cups.sock"; }
  int port() const { return port_; }

 private:
  bool BuildTree(std::string* error);
  bool Launch(std::string* error);
  bool WaitReady(double timeout_seconds);
  void StopProcess();

  ServerSettings settings_;
  std::string root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace e2e
