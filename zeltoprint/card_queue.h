// card_queue.h - A job's cards converted and sent on a thread of their own, in order, while
// PAPPL's job thread reads the next page.
//
// PAPPL decodes a raster job's rows on its own thread and hands them over one by one; a page is
// only converted once its last row is in. The conversion of a page and the writing of its card
// go to this queue, so that the next page's rows are decoded meanwhile, as the raster filter
// reads the next page while one converts.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CardQueue {
 public:
  CardQueue() = default;
  CardQueue(const CardQueue&) = delete;
  CardQueue& operator=(const CardQueue&) = delete;
  // '~CardQueue()' - Let the work given run to its end, then end the thread.
  ~CardQueue();

  // Runs work on the queue's thread once the work given before it has run. While a piece of work
  // waits to start, the caller waits first, so that a job holds no more than a page being read,
  // one waiting and one being converted. Work returns false when it fails (it has said why); the
  // work given after it is dropped. With one conversion thread (ZELTO_THREADS=1), or when no
  // thread can be had, the work runs on the calling thread.
  void Add(std::function<bool()> work);
  // Waits until all work given has run. False when a piece of it failed.
  bool Finish();
  // Whether a piece of work has failed.
  bool Failed();

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<bool()>> waiting_;
  bool running_ = false;  // a piece of work is running on the thread
  bool failed_ = false;
  bool stop_ = false;
  bool inline_ = false;  // the work runs on the caller's thread
  std::thread thread_;
};
