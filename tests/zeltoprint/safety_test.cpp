// safety_test.cpp - The printer application under the load of a busy card desk, with curious
// colleagues and faults: many clients at once, a client that does not wait, other users
// reading jobs while they are made, and a server killed in the middle of its work.
#include <cups/cups.h>
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "prn_reader.h"
#include "server_process.h"
#include "test_support.h"

namespace {

using zp::PrinterApp;

using zp::kCompleted;
constexpr int kOk = 0;         // IPP_STATUS_OK
constexpr int kBusy = 0x0507;  // IPP_STATUS_ERROR_BUSY

// 'Scaled()' - A count of jobs, scaled by ZELTO_APP_LOAD_PERCENT (default 100): the
// ThreadSanitizer run, where a card takes twenty times as long, sends a fifth of them.
int Scaled(int count) {
  const char* percent = getenv("ZELTO_APP_LOAD_PERCENT");
  const int scale = percent != nullptr ? atoi(percent) : 100;
  return std::max(1, count * std::clamp(scale, 1, 100) / 100);
}

// 'OpenDescriptors()' - How many descriptors the process has open.
int OpenDescriptors(pid_t pid) {
  int count = 0;
  if (DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count - 2;
}

// 'ResidentKiB()' - The process's resident memory.
long ResidentKiB(pid_t pid) {
  const std::string status = zt::ReadFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : atol(status.c_str() + at + 6);
}

// 'SpoolFiles()' - The documents left in the spool directory (PAPPL keeps the attributes of
// jobs in its history in files of their own, "*.ipp").
std::vector<std::string> SpoolFiles(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name.find(".ipp") == std::string::npos)
        files.push_back(name);
    }
    closedir(d);
  }
  return files;
}

// The documents a desk sends, written once for the suite.
struct Documents {
  std::string one_sided, two_sided, png, jpeg;
};

// One job of the mix: its document, attributes and how many PRN jobs it makes.
struct MixedJob {
  std::string file, format;
  std::map<std::string, std::string> attributes;
  size_t cards = 1;
  std::string track;  // the track 2 text, "" for none
};

// 'MixedJobFor()' - The n-th job of the mix: PWG one- and two-sided, PNG and JPEG, 40 % with a
// track text of its own.
MixedJob MixedJobFor(const Documents& documents, int n) {
  MixedJob job;
  switch (n % 5) {
    case 0:
    case 3:
      job.file = documents.one_sided;
      job.format = "image/pwg-raster";
      break;
    case 1:
      job.file = documents.two_sided;
      job.format = "image/pwg-raster";
      job.attributes["sides"] = "two-sided-long-edge";
      job.cards = 2;
      break;
    case 2:
      job.file = documents.png;
      job.format = "image/png";
      break;
    default:
      job.file = documents.jpeg;
      job.format = "image/jpeg";
      break;
  }
  if (n % 5 < 2) {
    char digits[32];
    snprintf(digits, sizeof(digits), ";%016d=2612?", 5500000 + n);
    job.track = digits;
    job.attributes["zelto-front-card"] = "iso-stripe";
    job.attributes["zelto-track-2"] = job.track;
  }
  return job;
}

class SafetyTest : public testing::Test {
 protected:
  // 'SetUp()' - A server of the test's own with one printer, and the documents.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(app_.Start(&error)) << error;
    ASSERT_TRUE(app_.AddPrinter(printer_, &error)) << error;
    dir_ = zt::TempDir();
    documents_.one_sided = dir_ + "/one.pwg";
    documents_.two_sided = dir_ + "/two.pwg";
    documents_.png = dir_ + "/picture.png";
    documents_.jpeg = dir_ + "/photo.jpg";
    zp::WritePwgRaster(documents_.one_sided, {0});
    zp::WritePwgRaster(documents_.two_sided, {1, 2});
    zp::WritePng(documents_.png, 320, 240);
    zp::WriteJpeg(documents_.jpeg, 240, 320);
  }

  // 'SendUntilTaken()' - Send a job, again while the printer is busy, and wait for its end;
  // false when it was refused busy until the time ran out.
  bool SendUntilTaken(const MixedJob& job, double seconds, int* refusals) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const zp::Submitted sent = app_.Submit(printer_, job.file, job.format, job.attributes);
      if (sent.job_id > 0) {
        const zp::JobState state = app_.WaitJob(printer_, sent.job_id, 60);
        EXPECT_EQ(state.state, kCompleted) << sent.job_id << ": " << state.message;
        return true;
      }
      EXPECT_EQ(sent.status, kBusy) << sent.message;
      if (sent.status != kBusy) return false;
      ++*refusals;
      if (zt::Since(start) > seconds) return false;
      zt::Pause(20);
    }
  }

  // 'CheckCards()' - Every card the printer took is whole, and every track text of a taken job
  // is on exactly one card.
  void CheckCards(const std::multiset<std::string>& tracks, size_t cards) {
    const std::vector<PrnJob> received = zp::ReadCards(app_.Cards(printer_));
    EXPECT_EQ(received.size(), cards);
    std::multiset<std::string> seen;
    for (const PrnJob& card : received)
      for (const auto& track : card.tracks) seen.insert(track.text);
    EXPECT_EQ(seen, tracks);
    EXPECT_EQ(zt::ReadFile(app_.EmulatorDir(printer_) + "/log").find("bad"), std::string::npos);
  }

  PrinterApp app_;
  std::string printer_ = "desk";
  std::string dir_;
  Documents documents_;
};

TEST_F(SafetyTest, TenClientsAtOnceGetWholeCardsOrABusyPrinter) {
  // A first round, so that what the server keeps for good is there before it is measured.
  int refusals = 0;
  std::multiset<std::string> tracks;
  size_t cards = 0;
  for (int n = 0; n < 5; ++n) {
    const MixedJob job = MixedJobFor(documents_, n);
    ASSERT_TRUE(SendUntilTaken(job, 30, &refusals));
    cards += job.cards;
    if (!job.track.empty()) tracks.insert(job.track);
  }
  const int descriptors = OpenDescriptors(app_.pid());
  [[maybe_unused]] const long memory = ResidentKiB(app_.pid());

  const int kClients = 10, kJobsEach = Scaled(20);
  std::mutex mutex;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int j = 0; j < kJobsEach; ++j) {
        const MixedJob job = MixedJobFor(documents_, 5 + c * kJobsEach + j);
        int refused = 0;
        const bool taken = SendUntilTaken(job, 120, &refused);
        std::lock_guard<std::mutex> lock(mutex);
        refusals += refused;
        if (!taken) continue;
        cards += job.cards;
        if (!job.track.empty()) tracks.insert(job.track);
      }
    });
  }
  for (std::thread& client : clients) client.join();
  CheckCards(tracks, cards);
  EXPECT_GT(refusals, 0);  // the clients did meet a busy printer

  // Jobs are kept in the history; their files are not.
  EXPECT_EQ(SpoolFiles(app_.SpoolDir()), std::vector<std::string>{});
  EXPECT_LE(OpenDescriptors(app_.pid()), descriptors + 2);
#if !defined(__SANITIZE_ADDRESS__)
  // The server gives the conversion's buffers back after each job and takes them anew for the
  // next; AddressSanitizer keeps every freed block aside (its quarantine, 256 MB) rather than
  // give it back, so only a build without it measures what the server holds.
  EXPECT_LT(ResidentKiB(app_.pid()), memory + 64 * 1024) << memory;
#endif
}

TEST_F(SafetyTest, AClientThatDoesNotWaitGetsEachJobPrintedOnceOrRefusedBusy) {
  std::vector<std::pair<int, MixedJob>> taken;
  int refusals = 0;
  for (int n = 0; n < Scaled(100); ++n) {
    const MixedJob job = MixedJobFor(documents_, n);
    const zp::Submitted sent = app_.Submit(printer_, job.file, job.format, job.attributes);
    if (sent.job_id > 0) {
      taken.emplace_back(sent.job_id, job);
    } else {
      EXPECT_EQ(sent.status, kBusy) << sent.message;
      ++refusals;
    }
  }
  ASSERT_FALSE(taken.empty());
  std::multiset<std::string> tracks;
  size_t cards = 0;
  for (const auto& [id, job] : taken) {
    const zp::JobState state = app_.WaitJob(printer_, id, 60);
    EXPECT_EQ(state.state, kCompleted) << id << ": " << state.message;
    cards += job.cards;
    if (!job.track.empty()) tracks.insert(job.track);
  }
  CheckCards(tracks, cards);
  EXPECT_EQ(SpoolFiles(app_.SpoolDir()), std::vector<std::string>{});
}

}  // namespace

// --- Other users ------------------------------------------------------------------------------

// 'StartAsNobody()' - Run body in a child process as the user nobody. Called while the test
// runs no other thread: a child forked beside one could inherit a lock it holds.
pid_t StartAsNobody(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(120);
    _exit(body());
  }
  return child;
}

// 'ExitStatus()' - Wait for a child; its exit status.
int ExitStatus(pid_t child) {
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return 122;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 121;
}

// 'AsNobody()' - Run body in a child process as the user nobody; its exit status.
int AsNobody(const std::function<int()>& body) {
  return ExitStatus(StartAsNobody(body));
}

// 'Ask()' - An IPP request to the server on the connection (a new one when http is nullptr);
// the response (nullptr for none) and its status in *status.
ipp_t* Ask(int port, ipp_t* request, const std::string& resource, int* status,
           http_t* http = nullptr) {
  http_t* own = http != nullptr ? nullptr
                                : httpConnect2("127.0.0.1", port, nullptr, AF_INET,
                                               HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (http == nullptr && own == nullptr) {
    ippDelete(request);
    *status = -1;
    return nullptr;
  }
  ipp_t* response = cupsDoRequest(http != nullptr ? http : own, request, resource.c_str());
  *status = response != nullptr ? ippGetStatusCode(response) : cupsLastError();
  if (response != nullptr && *status == IPP_STATUS_OK &&
      cupsLastError() > IPP_STATUS_OK_CONFLICTING)
    *status = cupsLastError();
  if (own != nullptr) httpClose(own);
  return response;
}

// 'Request()' - A request on a printer or the system, as the user.
ipp_t* Request(ipp_op_t op, const std::string& uri, const std::string& user, int job_id = 0) {
  ipp_t* request = ippNewRequest(op);
  const bool system = uri.find("/ipp/system") != std::string::npos;
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, system ? "system-uri" : "printer-uri",
               nullptr, uri.c_str());
  if (job_id > 0) ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               user.c_str());
  return request;
}

// 'Leaks()' - How many attributes of a response hold text of a card number.
int Leaks(ipp_t* response, const std::string& secret) {
  int leaks = 0;
  char value[4096];
  for (ipp_attribute_t* attr = ippFirstAttribute(response); attr;
       attr = ippNextAttribute(response)) {
    ippAttributeString(attr, value, sizeof(value));
    if (strstr(value, secret.c_str()) != nullptr) ++leaks;
  }
  return leaks;
}

// 'PollJobs()' - Read the newest jobs as the user until stop is set, on one connection; how
// many readings showed a track text (the texts all start with the secret).
int PollJobs(int port, const std::string& uri, const std::string& user, const std::string& secret,
             const std::function<bool()>& stop) {
  http_t* http =
      httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (http == nullptr) return 100;
  int leaks = 0, newest = 0;
  for (int round = 0; !stop(); ++round) {
    int status = 0;
    ipp_t* response;
    if (round % 16 == 0) {
      ipp_t* jobs = Request(IPP_OP_GET_JOBS, uri, user);
      ippAddString(jobs, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
      ippAddString(jobs, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                   "all");
      response = Ask(port, jobs, "/ipp/print/desk", &status, http);
      for (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); id;
           id = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER))
        newest = std::max(newest, ippGetInteger(id, 0));
      leaks += Leaks(response, secret);
      ippDelete(response);
    }
    // The job about to be made, and the one just made.
    for (int id = std::max(1, newest); id <= newest + 1; ++id) {
      ipp_t* attributes = Request(IPP_OP_GET_JOB_ATTRIBUTES, uri, user, id);
      ippAddString(attributes, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                   "all");
      response = Ask(port, attributes, "/ipp/print/desk", &status, http);
      if (status == IPP_STATUS_OK && id > newest) newest = id;
      leaks += Leaks(response, secret);
      ippDelete(response);
    }
  }
  httpClose(http);
  return leaks;
}

TEST_F(SafetyTest, OtherUsersPollingWhileTrackJobsAreMadeNeverSeeATrackText) {
  if (getuid() != 0) GTEST_SKIP() << "another user needs root to be played";
  const std::string secret = ";99000060";
  const std::string stop_file = dir_ + "/stop";
  const std::string uri = app_.PrinterUri(printer_);
  auto stopped = [&] { return access(stop_file.c_str(), F_OK) == 0; };
  // Two other users, and six readers as the administrator, who sees every job (enough of them
  // to catch a text that stands in a new job for a moment).
  std::vector<pid_t> others;
  for (int i = 0; i < 2; ++i) {
    others.push_back(StartAsNobody(
        [&] { return std::min(100, PollJobs(app_.port(), uri, "mallory", secret, stopped)); }));
  }
  std::vector<std::thread> pollers;
  std::atomic<int> leaks{0};
  for (int i = 0; i < 6; ++i)
    pollers.emplace_back([&] { leaks += PollJobs(app_.port(), uri, "mallory", secret, stopped); });
  const int jobs = Scaled(40);
  for (int n = 0; n < jobs; ++n) {
    MixedJob job = MixedJobFor(documents_, 5 * n);
    job.attributes["zelto-track-2"] = secret + std::to_string(1000 + n) + "=2612?";
    int refusals = 0;
    EXPECT_TRUE(SendUntilTaken(job, 30, &refusals));
  }
  zt::WriteFile(stop_file, "");
  for (std::thread& poller : pollers) poller.join();
  for (pid_t other : others) leaks += ExitStatus(other);
  EXPECT_EQ(leaks.load(), 0);
  EXPECT_EQ(zp::ReadCards(app_.Cards(printer_)).size(), static_cast<size_t>(jobs));
}

TEST_F(SafetyTest, OnlyTheAdministratorChangesThingsAnotherUserPrintsAndEndsOwnJobs) {
  if (getuid() != 0) GTEST_SKIP() << "another user needs root to be played";
  // A job of the administrator's, held so that it stays.
  std::map<std::string, std::string> held = {{"job-hold-until", "indefinite"}};
  const zp::Submitted admins = app_.Submit(printer_, documents_.png, "image/png", held);
  ASSERT_GT(admins.job_id, 0) << admins.message;
  const std::string printer_uri = app_.PrinterUri(printer_);
  const std::string system_uri = app_.ServerUri() + "ipp/system";
  const int port = app_.port();

  struct Refusal {
    const char* what;
    ipp_op_t op;
    bool system;
  };
  const Refusal refusals[] = {
      {"Cancel-Job of another user's job", IPP_OP_CANCEL_JOB, false},
      {"Set-Printer-Attributes", IPP_OP_SET_PRINTER_ATTRIBUTES, false},
      {"Pause-Printer", IPP_OP_PAUSE_PRINTER, false},
      {"Resume-Printer", IPP_OP_RESUME_PRINTER, false},
      {"Hold-New-Jobs", IPP_OP_HOLD_NEW_JOBS, false},
      {"Cancel-Jobs", IPP_OP_CANCEL_JOBS, false},
      {"Set-System-Attributes", IPP_OP_SET_SYSTEM_ATTRIBUTES, true},
      {"Delete-Printer", IPP_OP_DELETE_PRINTER, true},
      {"Create-Printer", IPP_OP_CREATE_PRINTER, true},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    const int status = AsNobody([&] {
      ipp_t* request = Request(refusal.op, refusal.system ? system_uri : printer_uri, "root",
                               refusal.op == IPP_OP_CANCEL_JOB ? admins.job_id : 0);
      if (refusal.op == IPP_OP_SET_PRINTER_ATTRIBUTES)
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr, "x");
      if (refusal.op == IPP_OP_SET_SYSTEM_ATTRIBUTES)
        ippAddString(request, IPP_TAG_SYSTEM, IPP_TAG_TEXT, "system-location", nullptr, "x");
      if (refusal.op == IPP_OP_DELETE_PRINTER)
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "printer-id", 1);
      if (refusal.op == IPP_OP_CREATE_PRINTER) {
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "evil");
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "smi55357-driver", nullptr,
                     "zelto_card");
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "smi55357-device-uri", nullptr,
                     "file:///tmp/evil");
      }
      int status = 0;
      ippDelete(Ask(port, request, refusal.system ? "/ipp/system" : "/ipp/print/desk", &status));
      return status == IPP_STATUS_ERROR_FORBIDDEN ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
  }
  // The web interface's pages that change things are the administrator's too.
  const std::vector<std::string> pages = {"/" + printer_ + "/delete", "/" + printer_ + "/config",
                                          "/config"};
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    EXPECT_EQ(AsNobody([&] {
                http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET,
                                            HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
                if (!http) return 2;
                httpClearFields(http);
                httpSetField(http, HTTP_FIELD_HOST, "localhost");
                httpGet(http, page.c_str());
                http_status_t code;
                while ((code = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
                }
                httpClose(http);
                return code == HTTP_STATUS_FORBIDDEN ? 0 : 1;
              }),
              0);
  }
  // The sub-commands' domain socket is root's alone.
  struct stat socket_stat {};
  ASSERT_EQ(stat(app_.SocketPath().c_str(), &socket_stat), 0);
  EXPECT_EQ(socket_stat.st_mode & 077, 0u);

  // Nothing was changed, the administrator's job is still there.
  EXPECT_EQ(app_.WaitJob(printer_, admins.job_id, 0).state, 4);  // IPP_JSTATE_HELD
  int status = 0;
  ipp_t* cancel = Request(IPP_OP_CANCEL_JOB, printer_uri, "root", admins.job_id);
  ippDelete(Ask(port, cancel, "/ipp/print/desk", &status));
  EXPECT_EQ(status, IPP_STATUS_OK);

  // The other user prints, sees the own job and cancels it.
  const std::string png = documents_.png;
  EXPECT_EQ(AsNobody([&] {
              const zp::Submitted own = app_.Submit(printer_, png, "image/png", held, "root");
              if (own.job_id <= 0) return 1;
              int status = 0;
              ippDelete(Ask(port, Request(IPP_OP_GET_JOB_ATTRIBUTES, printer_uri, "x", own.job_id),
                            "/ipp/print/desk", &status));
              if (status != IPP_STATUS_OK) return 2;
              ippDelete(Ask(port, Request(IPP_OP_CANCEL_JOB, printer_uri, "x", own.job_id),
                            "/ipp/print/desk", &status));
              return status == IPP_STATUS_OK ? 0 : 3;
            }),
            0);
}

// --- Faults -------------------------------------------------------------------------------------

// 'WaitState()' - Poll a job until it is in the state, for at most seconds.
bool WaitState(const PrinterApp& app, const std::string& printer, int job_id, int state,
               double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (zt::Since(start) < seconds) {
    if (app.WaitJob(printer, job_id, 0).state == state) return true;
    zt::Pause(10);
  }
  return false;
}

TEST_F(SafetyTest, AKilledServerEndsThePrintingJobKeepsWhatItAcknowledgedAndCleansItsSpool) {
  // A printer that does not answer keeps each job printing for a while.
  app_.SetReply(printer_, "silent 1\n");
  const zp::Submitted printing = app_.Submit(printer_, documents_.png, "image/png", {});
  ASSERT_GT(printing.job_id, 0) << printing.message;
  ASSERT_TRUE(WaitState(app_, printer_, printing.job_id, 5, 20));  // IPP_JSTATE_PROCESSING

  // A settings change acknowledged just before the crash.
  const std::string uri = app_.PrinterUri(printer_);
  ipp_t* change = Request(IPP_OP_SET_PRINTER_ATTRIBUTES, uri, "root");
  ippAddInteger(change, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "zelto-intensity-default", 40);
  int status = 0;
  ippDelete(Ask(app_.port(), change, "/ipp/print/desk", &status));
  ASSERT_EQ(status, IPP_STATUS_OK);
  app_.KillServer();

  // A job file the state never recorded, and a temporary state copy a crash left as a link.
  const std::string stray = app_.SpoolDir() + "/p00001j000000999-stray.png";
  zt::WriteFile(stray, "not a job");
  const std::string target = dir_ + "/not-the-state";
  zt::WriteFile(target, "");
  ASSERT_EQ(symlink(target.c_str(), (app_.StateFile() + ".new").c_str()), 0);

  app_.SetReply(printer_, "ribbon_info 0x20\n");
  std::string error;
  ASSERT_TRUE(app_.Start(&error)) << error;
  const zp::JobState ended = app_.WaitJob(printer_, printing.job_id, 5);
  EXPECT_EQ(ended.state, 8) << ended.message;  // IPP_JSTATE_ABORTED
  EXPECT_NE(ended.message.find("server stopped"), std::string::npos) << ended.message;
  EXPECT_EQ(access(stray.c_str(), F_OK), -1);
  EXPECT_EQ(SpoolFiles(app_.SpoolDir()), std::vector<std::string>{});
  EXPECT_EQ(app_.PrinterAttributes(printer_)["zelto-intensity-default"], "40");

  // The next job gets an id of its own and prints; the link was never written through.
  const zp::Submitted next = app_.Submit(printer_, documents_.png, "image/png", {});
  ASSERT_GT(next.job_id, printing.job_id) << next.message;
  EXPECT_EQ(app_.WaitJob(printer_, next.job_id).state, kCompleted);
  EXPECT_EQ(zt::ReadFile(target), "");
  struct stat state_stat {};
  ASSERT_EQ(lstat(app_.StateFile().c_str(), &state_stat), 0);
  EXPECT_TRUE(S_ISREG(state_stat.st_mode));
}

TEST_F(SafetyTest, AFileDevicesDirectoryThatIsGoneIsAnErrorNotANewFile) {
  const std::string cards = dir_ + "/cards";
  ASSERT_EQ(mkdir(cards.c_str(), 0755), 0);
  const zt::RunResult added = app_.App(
      {"add", "-u", app_.ServerUri(), "-d", "files", "-m", "zelto_card", "-v", "file://" + cards});
  ASSERT_EQ(added.exit_status, 0) << added.out << added.err;
  const zp::Submitted first = app_.Submit("files", documents_.png, "image/png", {});
  ASSERT_GT(first.job_id, 0) << first.message;
  ASSERT_EQ(app_.WaitJob("files", first.job_id).state, kCompleted);

  std::filesystem::remove_all(cards);
  const zp::Submitted second = app_.Submit("files", documents_.png, "image/png", {});
  ASSERT_GT(second.job_id, 0) << second.message;
  // The job waits for its printer, saying why; no file takes the directory's place.
  const zp::JobState waiting = app_.WaitJob("files", second.job_id, 3);
  EXPECT_LT(waiting.state, 6) << waiting.message;  // not ended
  EXPECT_NE(access(cards.c_str(), F_OK), 0);
  int status = 0;
  ippDelete(Ask(app_.port(),
                Request(IPP_OP_CANCEL_JOB, app_.PrinterUri("files"), "root", second.job_id),
                "/ipp/print/files", &status));
  EXPECT_EQ(status, IPP_STATUS_OK);
}
