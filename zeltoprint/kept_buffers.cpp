// kept_buffers.cpp - The conversion's kept buffers given back when no card job runs.
#include "kept_buffers.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "buffer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The count of card jobs, and the thread that gives the buffers back once they have been idle.
class Releaser {
 public:
  Releaser() = default;
  Releaser(const Releaser&) = delete;
  Releaser& operator=(const Releaser&) = delete;
  // '~Releaser()' - Stop the thread at the end of the process.
  ~Releaser() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // 'JobIn()' - Count a card job in: the buffers stay.
  void JobIn() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++jobs_;
    changed_.notify_all();
  }

  // 'JobOut()' - Count a card job out; the last one starts the idle time.
  void JobOut() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--jobs_ != 0) return;
    idle_since_ = Clock::now();
    due_ = true;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Serve(); });
      } catch (...) {
        ReleaseNow();  // no thread: give the buffers back at once
        return;
      }
    }
    changed_.notify_all();
  }

  // 'SetIdle()' - How long the server is idle before the release.
  void SetIdle(std::chrono::milliseconds idle) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_ = idle;
    changed_.notify_all();
  }

 private:
  // 'ReleaseNow()' - Give the kept buffers and the C library's free memory back; under the
  // lock, so that a job starting meanwhile takes its buffers afresh after it.
  void ReleaseNow() {
    due_ = false;
    ReleaseKeptBuffers();
#ifdef __GLIBC__
    // The C library keeps freed memory of its heaps for the next request; the conversion
    // threads' heaps would hold the buffers' pages all the same.
    malloc_trim(0);
#endif
  }

  // 'Serve()' - The thread: release once no job has run for the idle time, with every signal
  // blocked, so that PAPPL's signal handling stays with its own threads.
  void Serve() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      if (!due_ || jobs_ > 0) {
        changed_.wait(lock);
        continue;
      }
      const Clock::time_point release_at = idle_since_ + idle_;
      if (Clock::now() >= release_at) {
        ReleaseNow();
        continue;
      }
      changed_.wait_until(lock, release_at);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int jobs_ = 0;       // card jobs that may still take or give back buffers
  bool due_ = false;   // the buffers go back once idle
  bool stop_ = false;  // the process ends
  Clock::time_point idle_since_{};
  std::chrono::milliseconds idle_ = kIdleRelease;
  std::thread thread_;
};

// 'TheReleaser()' - The one releaser of the process.
Releaser& TheReleaser() {
  static Releaser releaser;
  return releaser;
}

}  // namespace

// 'KeptBuffersUse::KeptBuffersUse()' - Count a card job in.
KeptBuffersUse::KeptBuffersUse() {
  TheReleaser().JobIn();
}

// 'KeptBuffersUse::~KeptBuffersUse()' - Count a card job out; the last one starts the idle
// time after which the kept buffers are released.
KeptBuffersUse::~KeptBuffersUse() {
  TheReleaser().JobOut();
}

// 'SetIdleReleaseForTest()' - The idle time before the release, for a test.
void SetIdleReleaseForTest(std::chrono::milliseconds idle) {
  TheReleaser().SetIdle(idle);
}
