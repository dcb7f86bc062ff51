// job_gate.cpp - One owner of a card printer at a time: one job, or one status query.
#include "job_gate.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

// A job that waits for the printer looks at its cancel this often.
constexpr std::chrono::milliseconds kCancelCheck(100);
// Job ids kept to know a second thread of a job; the oldest go first.
constexpr size_t kEnteredKept = 4096;
// The owner value of a status query (job ids are positive).
constexpr int kStatusOwner = -1;

struct Gate {
  std::condition_variable changed;
  int owner = 0;          // 0: free; a job id; or kStatusOwner
  std::set<int> entered;  // the jobs that have come through
};

std::mutex g_mutex;
std::map<int, std::unique_ptr<Gate>> g_gates;

// 'GateOf()' - The gate of a printer, made at first use (g_mutex held).
Gate& GateOf(pappl_printer_t* printer) {
  std::unique_ptr<Gate>& gate = g_gates[papplPrinterGetID(printer)];
  if (!gate) gate = std::make_unique<Gate>();
  return *gate;
}

// 'EndThread()' - End a second thread of a job before it returns into PAPPL.
[[noreturn]] void EndThread(pappl_job_t* job, const char* why) {
  papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", why);
  pthread_exit(nullptr);
}

}  // namespace

// 'EnterJobGate()' - Wait for the printer and own it; a second thread of the job ends here.
GateEntry EnterJobGate(pappl_job_t* job) {
  const int id = papplJobGetID(job);
  std::unique_lock<std::mutex> lock(g_mutex);
  Gate& gate = GateOf(papplJobGetPrinter(job));
  if (gate.owner == id || gate.entered.count(id) != 0) {
    lock.unlock();
    EndThread(job, "A second thread was started for this job; the first one prints it.");
  }
  gate.entered.insert(id);
  if (gate.entered.size() > kEnteredKept) gate.entered.erase(gate.entered.begin());
  while (gate.owner != 0) {
    if (papplJobIsCanceled(job)) return GateEntry::kCanceled;
    gate.changed.wait_for(lock, kCancelCheck);
  }
  gate.owner = id;
  return GateEntry::kOwner;
}

// 'LeaveJobGate()' - Free the printer if the job owns it.
void LeaveJobGate(pappl_job_t* job) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_gates.find(papplPrinterGetID(papplJobGetPrinter(job)));
  if (it == g_gates.end() || it->second->owner != papplJobGetID(job)) return;
  it->second->owner = 0;
  it->second->changed.notify_all();
}

// 'TryEnterStatusGate()' - Own the printer for a status query, unless a job owns it.
bool TryEnterStatusGate(pappl_printer_t* printer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Gate& gate = GateOf(printer);
  if (gate.owner != 0) return false;
  gate.owner = kStatusOwner;
  return true;
}

// 'LeaveStatusGate()' - Free the printer after a status query.
void LeaveStatusGate(pappl_printer_t* printer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Gate& gate = GateOf(printer);
  if (gate.owner != kStatusOwner) return;
  gate.owner = 0;
  gate.changed.notify_all();
}

// 'ForgetJobGate()' - Drop a deleted printer's gate.
void ForgetJobGate(pappl_printer_t* printer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_gates.erase(papplPrinterGetID(printer));
}

// 'EndStrayRasterThread()' - A job thread started beside a streamed raster job ends here.
bool EndStrayRasterThread(pappl_job_t* job, pappl_device_t*, void*) {
  EndThread(job, "A job thread was started beside this streamed job; the stream prints it.");
}
