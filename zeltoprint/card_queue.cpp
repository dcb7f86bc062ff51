// card_queue.cpp - A job's cards converted and sent on a thread of their own, in order.
#include "card_queue.h"

#include <pthread.h>
#include <signal.h>

#include "worker_pool.h"

// '~CardQueue()' - Let the work given run to its end, then end the thread.
CardQueue::~CardQueue() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.empty() && !running_; });
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// 'CardQueue::Add()' - Run work after the work before it, on the queue's thread.
void CardQueue::Add(std::function<bool()> work) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable() && !inline_) {
    inline_ = ConversionThreads() <= 1;
    if (!inline_) {
      try {
        thread_ = std::thread([this] { Serve(); });
      } catch (...) {
        inline_ = true;
      }
    }
  }
  if (inline_) {
    if (!failed_) failed_ = !work();
    return;
  }
  changed_.wait(lock, [&] { return waiting_.empty(); });
  if (failed_) return;
  waiting_.push_back(std::move(work));
  changed_.notify_all();
}

// 'CardQueue::Finish()' - Wait until all work given has run; false when a piece failed.
bool CardQueue::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.empty() && !running_; });
  return !failed_;
}

// 'CardQueue::Failed()' - Whether a piece of work has failed.
bool CardQueue::Failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

// 'CardQueue::Serve()' - The thread: runs the work in order, with every signal blocked, so that
// PAPPL's signal handling stays with its own threads.
void CardQueue::Serve() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    std::function<bool()> work = std::move(waiting_.front());
    waiting_.pop_front();
    running_ = true;
    changed_.notify_all();
    const bool skip = failed_;
    lock.unlock();
    const bool ok = skip || work();
    work = nullptr;  // what the work holds goes before the queue says it is done
    lock.lock();
    if (!ok) failed_ = true;
    running_ = false;
    changed_.notify_all();
  }
}
