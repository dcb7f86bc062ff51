// stream_watch.h - A raster job streamed by its client ends when it is canceled, and when its
// client stops sending in the middle of it.
//
// PAPPL 1.3.1 prints a PWG or Apple raster job on the thread of the client that sends it, as
// the bytes arrive, and reads them with a blocking read that no cancel reaches: a client that
// stops sending inside a page (or ends its request after a cut page and waits for the answer)
// keeps the job, and the printer, for as long as it keeps its connection. The client's thread
// is also the thread that calls the driver's raster callbacks, so the driver knows which
// connection feeds which job. When the job is canceled, or when nothing has come for the idle
// bound while the driver waits for the client, the connection's reading half is shut: PAPPL's
// read ends, PAPPL ends the job (canceled, or aborted with the stall as its message) and
// answers the client, and the printer takes the next job.
#pragma once

#include <pappl/pappl.h>

#include <string>

// How long a raster stream may send nothing while the driver waits for it, unless the server
// is told otherwise (seconds).
inline constexpr int kDefaultStreamIdleSeconds = 60;

// Notes the connection of the client whose request this thread is serving (from the
// authorization callback, which PAPPL calls on the client's thread for every request).
void NoteClientThread(pappl_client_t* client);

// Starts watching the job's stream when this thread is the client thread that streams it (from
// the driver's raster start-job callback); a job printed from a job thread is not watched.
void WatchStream(pappl_job_t* job);

// Stops watching the job's stream (from the driver's raster end-job callback, before PAPPL
// answers the client and closes its connection). Returns the stall message when the stream
// was ended for sending nothing, else "".
std::string ForgetStream(pappl_job_t* job);

// Whether the job's stream is watched: its thread is inside PAPPL's raster loop and will call
// the end-job callback, which frees what the driver keeps for the job.
bool StreamIsWatched(pappl_job_t* job);

// The stall message of a watched stream that was ended for sending nothing, else "".
std::string StreamStall(pappl_job_t* job);

// Marks the time the driver spends in a raster callback as the driver's, not the client's:
// only the time the driver waits for the client counts towards the idle bound.
class StreamActivity {
 public:
  explicit StreamActivity(pappl_job_t* job);
  ~StreamActivity();
  StreamActivity(const StreamActivity&) = delete;
  StreamActivity& operator=(const StreamActivity&) = delete;

 private:
  bool watched_;
};

// Ends the stream of a canceled job (from the system's event callback, for
// PAPPL_EVENT_JOB_COMPLETED, which papplJobCancel sends while the job still runs).
void EndCanceledStream(pappl_job_t* job);

// Sets the idle bound (0: none) and starts the once-a-second look at the watched streams (call
// before the system runs).
void StartStreamWatch(pappl_system_t* system, int idle_seconds);

// The idle bound a server option asks for: a whole number of seconds from 0 to 3600; the
// default for nothing, -1 for a value that is none of these.
int ParseStreamIdleSeconds(const char* value);
