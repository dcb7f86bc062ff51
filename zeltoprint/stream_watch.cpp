// stream_watch.cpp - A raster job streamed by its client ends when it is canceled, and when its
// client stops sending in the middle of it.
//
// Each watched stream is the job, its client's socket and when the client or the driver last
// moved. The socket belongs to the client's thread: the watch forgets it on that thread before
// PAPPL answers the client and closes the connection, and shuts it only under the same lock,
// so no socket is ever shut after it has been closed and its number given to another one.
// Shutting the reading half leaves the writing half: PAPPL still answers the client.
#include "stream_watch.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "connection_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest idle bound a server option may set (an hour).
constexpr int kLongestIdleSeconds = 3600;

struct Stream {
  pappl_job_t* job = nullptr;
  int fd = -1;
  // Set by the client's thread in the driver's callbacks, read by the watch.
  std::atomic<Clock::rep> driver_moved{0};
  std::atomic<int> in_driver{0};
  // The watch's own, under g_mutex.
  Clock::time_point client_moved;
  std::optional<uint64_t> bytes;
  bool shut = false;
  std::string stall;
};

std::mutex g_mutex;
std::vector<std::shared_ptr<Stream>> g_streams;
std::atomic<int> g_idle_seconds{kDefaultStreamIdleSeconds};

// The connection of the client this thread serves (-1 on a thread that serves none), and the
// stream this thread feeds.
thread_local int t_client_fd = -1;
thread_local std::shared_ptr<Stream> t_stream;

// 'Find()' - The watched stream of a job (g_mutex held).
std::shared_ptr<Stream> Find(pappl_job_t* job) {
  for (const std::shared_ptr<Stream>& stream : g_streams)
    if (stream->job == job) return stream;
  return nullptr;
}

// 'Shut()' - End the stream's reads (g_mutex held): PAPPL's blocked read returns at once.
void Shut(Stream* stream) {
  if (stream->shut) return;
  stream->shut = true;
  shutdown(stream->fd, SHUT_RD);
}

// 'Stamp()' - Note that the driver moved now.
void Stamp(Stream* stream) {
  stream->driver_moved.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

// 'IdleFor()' - How long neither the client nor the driver has moved (g_mutex held); zero while
// the driver is in a callback.
Clock::duration IdleFor(Stream* stream, Clock::time_point now) {
  if (stream->in_driver.load(std::memory_order_relaxed) > 0) return Clock::duration::zero();
  const std::optional<uint64_t> bytes = ConnectionBytesReceived(stream->fd);
  if (bytes != stream->bytes) {
    stream->bytes = bytes;
    stream->client_moved = now;
  }
  const Clock::time_point driver_moved(
      Clock::duration(stream->driver_moved.load(std::memory_order_relaxed)));
  return now - std::max(stream->client_moved, driver_moved);
}

// 'WatchStreams()' - End every stream that has sent nothing for the idle bound.
bool WatchStreams(pappl_system_t*, void*) {
  const int idle_seconds = g_idle_seconds.load();
  if (idle_seconds <= 0) return true;
  const Clock::time_point now = Clock::now();
  std::vector<std::pair<pappl_job_t*, std::string>> ended;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const std::shared_ptr<Stream>& stream : g_streams) {
      if (stream->shut || IdleFor(stream.get(), now) < std::chrono::seconds(idle_seconds)) continue;
      stream->stall = "The client sent nothing for " + std::to_string(idle_seconds) +
                      " seconds and the job was ended";
      Shut(stream.get());
      ended.emplace_back(stream->job, stream->stall);
    }
  }
  // The job lives until its stream is forgotten, and its thread is now on its way there.
  for (const auto& [job, stall] : ended)
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s.", stall.c_str());
  return true;
}

}  // namespace

// 'NoteClientThread()' - Remember the connection of the client this thread serves.
void NoteClientThread(pappl_client_t* client) {
  t_client_fd = client != nullptr ? httpGetFd(papplClientGetHTTP(client)) : -1;
}

// 'WatchStream()' - Watch the job's stream when this thread is its client's.
void WatchStream(pappl_job_t* job) {
  if (t_client_fd < 0 || job == nullptr) return;
  auto stream = std::make_shared<Stream>();
  stream->job = job;
  stream->fd = t_client_fd;
  stream->client_moved = Clock::now();
  stream->bytes = ConnectionBytesReceived(stream->fd);
  Stamp(stream.get());
  std::lock_guard<std::mutex> lock(g_mutex);
  g_streams.push_back(stream);
  // A cancel that came before the watch did not see the stream.
  if (papplJobIsCanceled(job)) Shut(stream.get());
  t_stream = std::move(stream);
}

// 'ForgetStream()' - Stop watching the job's stream; its stall message, if it stalled.
std::string ForgetStream(pappl_job_t* job) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::shared_ptr<Stream> stream = Find(job);
  if (stream == nullptr) return "";
  g_streams.erase(std::find(g_streams.begin(), g_streams.end(), stream));
  if (t_stream == stream) t_stream.reset();
  return stream->stall;
}

// 'StreamIsWatched()' - Whether the job's stream is watched.
bool StreamIsWatched(pappl_job_t* job) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Find(job) != nullptr;
}

// 'StreamStall()' - The stall message of a watched stream, if it stalled.
std::string StreamStall(pappl_job_t* job) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::shared_ptr<Stream> stream = Find(job);
  return stream != nullptr ? stream->stall : "";
}

// 'StreamActivity::StreamActivity()' - The driver takes over from the client.
StreamActivity::StreamActivity(pappl_job_t* job)
    : watched_(t_stream != nullptr && t_stream->job == job) {
  if (!watched_) return;
  t_stream->in_driver.fetch_add(1, std::memory_order_relaxed);
  Stamp(t_stream.get());
}

// 'StreamActivity::~StreamActivity()' - The driver waits for the client again.
StreamActivity::~StreamActivity() {
  if (!watched_ || t_stream == nullptr) return;
  Stamp(t_stream.get());
  t_stream->in_driver.fetch_sub(1, std::memory_order_relaxed);
}

// 'EndCanceledStream()' - Shut the stream of a canceled job; forget it at the job's end.
void EndCanceledStream(pappl_job_t* job) {
  // The job's end announced on its own client thread: the stream is over (the end-job
  // callback has forgotten it already, unless the job ended before that).
  if (t_stream != nullptr && t_stream->job == job) {
    ForgetStream(job);
    return;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::shared_ptr<Stream> stream = Find(job);
  if (stream != nullptr && papplJobIsCanceled(job)) Shut(stream.get());
}

// 'StartStreamWatch()' - Set the idle bound and look at the streams every second.
void StartStreamWatch(pappl_system_t* system, int idle_seconds) {
  g_idle_seconds.store(idle_seconds);
  papplSystemAddTimerCallback(system, 0, 1, WatchStreams, nullptr);
}

// 'ParseStreamIdleSeconds()' - The idle bound a server option gives.
int ParseStreamIdleSeconds(const char* value) {
  if (value == nullptr) return kDefaultStreamIdleSeconds;
  int seconds = 0;
  const char* p = value;
  if (*p == '\0') return -1;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    seconds = seconds * 10 + (*p - '0');
    if (seconds > kLongestIdleSeconds) return -1;
  }
  return seconds;
}
