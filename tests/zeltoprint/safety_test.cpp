// safety_test.cpp - The printer application under the load of a busy card desk, with curious
// colleagues and faults: many clients at once, a client that does not wait, other users
// reading jobs while they are made, and a server killed in the middle of its work.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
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

constexpr int kCompleted = 9;  // IPP_JSTATE_COMPLETED
constexpr int kOk = 0;         // IPP_STATUS_OK
constexpr int kBusy = 0x0507;  // IPP_STATUS_ERROR_BUSY

// 'Cards()' - The PRN jobs of a stream; a card that is not whole fails the test.
std::vector<PrnJob> Cards(const std::string& bytes) {
  std::vector<PrnJob> jobs;
  size_t pos = 0;
  while (pos < bytes.size()) {
    PrnJob job{};
    PrnError error;
    const size_t at = pos;
    if (!ReadPrnJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &pos, &job,
                    &error)) {
      ADD_FAILURE() << "PRN job at byte " << at << ": " << error.reason;
      break;
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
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
    const std::vector<PrnJob> received = Cards(app_.Cards(printer_));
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
  const long memory = ResidentKiB(app_.pid());

  constexpr int kClients = 10, kJobsEach = 20;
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
  EXPECT_LT(ResidentKiB(app_.pid()), memory + 64 * 1024) << memory;
}

TEST_F(SafetyTest, AClientThatDoesNotWaitGetsEachJobPrintedOnceOrRefusedBusy) {
  std::vector<std::pair<int, MixedJob>> taken;
  int refusals = 0;
  for (int n = 0; n < 100; ++n) {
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
