// kept_buffers.h - The conversion's kept buffers given back when no card job runs.
//
// The core keeps the large buffers of a page for the next one (up to 256 MiB), which pays
// within a job and from one job to the next: a job that finds them takes no memory afresh,
// which costs a one-card job a third of its time. The application runs for months: once no card
// job has run for kIdleRelease, the kept buffers go back to the system, so that an idle server
// holds none of them.
#pragma once

#include <chrono>

// How long the server is idle before the kept buffers go back.
constexpr std::chrono::milliseconds kIdleRelease(5000);

// Held by each card job while it converts pages; once the last one has gone and no other has
// come for kIdleRelease, the kept buffers are released.
class KeptBuffersUse {
 public:
  KeptBuffersUse();
  ~KeptBuffersUse();
  KeptBuffersUse(const KeptBuffersUse&) = delete;
  KeptBuffersUse& operator=(const KeptBuffersUse&) = delete;
};

// Test seam: the idle time before the release (kIdleRelease when not set).
void SetIdleReleaseForTest(std::chrono::milliseconds idle);
