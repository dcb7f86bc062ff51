// worker_pool.cpp - A small pool of threads, started on the first batch and kept for the run.
//
// A page runs some ten batches one after the other, each a fraction of a millisecond, so the
// hand-over must cost microseconds: a batch is published in one atomic word (its generation and
// the index of its next task), and the caller works on its own batch and then waits for the
// batch's tasks, not for threads that come late. A thread that waits looks for its batch for up
// to 100 microseconds before it sleeps: that covers the gaps between the batches of a page, not
// those between pages. Sleeping at once made a 200-card job a third slower for no less processor
// time, and 30 microseconds a tenth slower (a futex wake-up on a busy machine takes longer than
// the gap) for 4 % less processor time.
#include "worker_pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A page has at most seven panels, and its bands are memory-bound: beyond a few threads a card
// gets no faster, while the print server runs other jobs beside it.
constexpr int kMostThreads = 6;
// The index word of a batch that takes no more tasks.
constexpr uint32_t kClosed = 0xFFFFFFFFu;
// How long a waiting thread keeps looking before it sleeps.
constexpr std::chrono::microseconds kLookTime{100};

// 'WantedThreads()' - The threads ZELTO_THREADS asks for, else those the process may run on, up to
// kMostThreads.
int WantedThreads() {
  if (const char* text = std::getenv("ZELTO_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1) return static_cast<int>(std::min<long>(n, 64));
  }
  cpu_set_t cpus;
  int available = 0;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) available = CPU_COUNT(&cpus);
  if (available <= 0) available = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(available, 1, kMostThreads);
}

// 'State()' - The batch word of a generation and the index of its next task.
constexpr uint64_t State(uint32_t generation, uint32_t index) {
  return static_cast<uint64_t>(generation) << 32 | index;
}
// 'Generation()' - The generation of a batch word.
constexpr uint32_t Generation(uint64_t state) {
  return static_cast<uint32_t>(state >> 32);
}

class Pool {
 public:
  // '~Pool()' - Stop the threads at exit.
  ~Pool() { Stop(); }

  // 'Run()' - Run a batch; see RunTasks.
  void Run(size_t count, const std::function<void(size_t)>& task) {
    std::unique_lock<std::mutex> batch(batch_mutex_, std::try_to_lock);
    if (!batch.owns_lock() || count <= 1 || threads_wanted_ <= 1 || count >= kClosed) {
      for (size_t i = 0; i < count; ++i) task(i);
      return;
    }
    Start();
    if (threads_.empty()) {
      for (size_t i = 0; i < count; ++i) task(i);
      return;
    }
    // The batch before this one is closed (and finished); a thread that still holds its state
    // fails to take a task from it.
    const uint32_t generation = Generation(state_.load()) + 1;
    task_.store(&task, std::memory_order_relaxed);
    count_.store(static_cast<uint32_t>(count), std::memory_order_relaxed);
    finished_.store(0);
    // Publish the batch and then look for sleepers; a sleeper counts itself and then looks at
    // the batch. Each side writes with a read-modify-write, so that neither can miss the other
    // even where stores wait behind later loads (an emulated arm64 on an x86 host).
    state_.exchange(State(generation, 0));
    if (sleepers_.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      wake_.notify_all();
    }
    Work(generation);
    WaitForTasks(count);
    state_.store(State(generation, kClosed));
  }

  // 'Threads()' - The number of threads a batch runs on.
  int Threads() {
    std::lock_guard<std::mutex> batch(batch_mutex_);
    return threads_wanted_;
  }

  // 'SetThreads()' - Stop the threads and take n from now on (0: as ZELTO_THREADS says).
  void SetThreads(int n) {
    std::lock_guard<std::mutex> batch(batch_mutex_);
    Stop();
    threads_wanted_ = n > 0 ? n : WantedThreads();
    no_threads_ = false;
  }

 private:
  // 'Start()' - Start the threads on the first batch, so that a job without pages starts none.
  void Start() {
    if (!threads_.empty() || no_threads_) return;
    stop_.store(false);
    // Without a thread the batches still run, on fewer threads or the calling one alone.
    try {
      for (int i = 1; i < threads_wanted_; ++i) threads_.emplace_back([this] { Serve(); });
    } catch (...) {
      no_threads_ = threads_.empty();
    }
  }

  // 'Stop()' - Stop and join every thread.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  // 'Work()' - Take tasks of the given batch one after the other until none is left.
  void Work(uint32_t generation) {
    for (;;) {
      uint64_t state = state_.load();
      const uint32_t index = static_cast<uint32_t>(state);
      if (Generation(state) != generation || index == kClosed) return;
      const uint32_t count = count_.load(std::memory_order_relaxed);
      if (index >= count) return;
      if (!state_.compare_exchange_weak(state, state + 1)) continue;
      // The task taken keeps the batch open until it has finished, so the batch's task and
      // count stay as read.
      (*task_.load(std::memory_order_relaxed))(index);
      if (finished_.fetch_add(1) + 1 == count && caller_sleeps_.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_all();
      }
    }
  }

  // 'WaitForTasks()' - Wait until count tasks of the batch have finished.
  void WaitForTasks(size_t count) {
    const auto until = std::chrono::steady_clock::now() + kLookTime;
    while (finished_.load() < count && std::chrono::steady_clock::now() < until) continue;
    if (finished_.load() >= count) return;
    std::unique_lock<std::mutex> lock(mutex_);
    caller_sleeps_.exchange(true);
    done_.wait(lock, [&] { return finished_.load() >= count; });
    caller_sleeps_.store(false);
  }

  // 'Serve()' - A thread of the pool: works on every batch it sees, sleeping between pages.
  void Serve() {
    // Signals go to the threads the program had before, as they always did.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    uint32_t seen = 0;
    for (;;) {
      const auto until = std::chrono::steady_clock::now() + kLookTime;
      while (Generation(state_.load()) == seen && !stop_.load() &&
             std::chrono::steady_clock::now() < until)
        continue;
      if (Generation(state_.load()) == seen && !stop_.load()) {
        std::unique_lock<std::mutex> lock(mutex_);
        sleepers_.fetch_add(1);
        wake_.wait(lock, [&] { return stop_.load() || Generation(state_.load()) != seen; });
        sleepers_.fetch_sub(1);
      }
      if (stop_.load()) return;
      seen = Generation(state_.load());
      Work(seen);
    }
  }

  std::mutex batch_mutex_;  // one batch at a time
  int threads_wanted_ = WantedThreads();
  std::vector<std::thread> threads_;
  bool no_threads_ = false;  // none could be started

  std::atomic<uint64_t> state_{0};  // the batch's generation and its next task
  std::atomic<const std::function<void(size_t)>*> task_{nullptr};
  std::atomic<uint32_t> count_{0};
  std::atomic<size_t> finished_{0};

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::atomic<bool> stop_{false};
  std::atomic<int> sleepers_{0};
  std::atomic<bool> caller_sleeps_{false};
};

// 'ThePool()' - The process's conversion threads.
Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

// 'RunTasks()' - Run task for 0 to count - 1 on the conversion threads and wait for all of them.
void RunTasks(size_t count, const std::function<void(size_t)>& task) {
  ThePool().Run(count, task);
}

// 'ConversionThreads()' - The number of threads a conversion runs on.
int ConversionThreads() {
  return ThePool().Threads();
}

// 'SetConversionThreadsForTest()' - Set the number of conversion threads for a test.
void SetConversionThreadsForTest(int n) {
  ThePool().SetThreads(n);
}
