// worker_pool.cpp - A small pool of threads, started on the first batch and kept for the run.
#include "worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A page has at most seven panels, and its bands are memory-bound: beyond a few threads a card
// gets no faster, while the print server runs other jobs beside it.
constexpr int kMostThreads = 6;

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

class Pool {
 public:
  ~Pool() { Stop(); }

  // Runs a batch; see RunTasks.
  void Run(size_t count, const std::function<void(size_t)>& task) {
    std::unique_lock<std::mutex> batch(batch_mutex_, std::try_to_lock);
    if (!batch.owns_lock() || count <= 1 || threads_wanted_ <= 1) {
      for (size_t i = 0; i < count; ++i) task(i);
      return;
    }
    Start();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task_ = &task;
      count_ = count;
      next_.store(0);
      finished_.store(0);
      open_ = true;
      ++generation_;
    }
    wake_.notify_all();
    Work();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return finished_.load() == count_ && active_ == 0; });
    // Workers that wake from now on leave this batch alone.
    open_ = false;
    task_ = nullptr;
  }

  int Threads() {
    std::lock_guard<std::mutex> batch(batch_mutex_);
    return threads_wanted_;
  }

  void SetThreads(int n) {
    std::lock_guard<std::mutex> batch(batch_mutex_);
    Stop();
    threads_wanted_ = n > 0 ? n : WantedThreads();
  }

 private:
  // Starts the workers on the first batch, so that a job without pages starts no thread.
  void Start() {
    if (!threads_.empty()) return;
    stop_ = false;
    for (int i = 1; i < threads_wanted_; ++i) threads_.emplace_back([this] { Serve(); });
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  // Takes the batch's tasks one after the other until none is left.
  void Work() {
    for (;;) {
      const size_t i = next_.fetch_add(1);
      if (i >= count_) return;
      (*task_)(i);
      if (finished_.fetch_add(1) + 1 == count_) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_all();
      }
    }
  }

  // A worker: joins every batch it wakes up to while the batch is open.
  void Serve() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || (open_ && generation_ != seen); });
      if (stop_) return;
      seen = generation_;
      ++active_;
      lock.unlock();
      Work();
      lock.lock();
      if (--active_ == 0) done_.notify_all();
    }
  }

  std::mutex batch_mutex_;  // one batch at a time
  int threads_wanted_ = WantedThreads();
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool stop_ = false;
  bool open_ = false;
  uint64_t generation_ = 0;
  int active_ = 0;
  const std::function<void(size_t)>* task_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> finished_{0};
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
