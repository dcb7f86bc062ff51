// kept_buffers.h - The conversion's kept buffers given back when no card job runs.
//
// The core keeps the large buffers of a page for the next one (up to 256 MiB), which pays
// within a job. The application runs for months: once the last card job of every printer has
// ended, the kept buffers go back to the system, so that an idle server holds none of them.
#pragma once

// Held by each card job while it converts pages; the last one to go releases the kept buffers.
class KeptBuffersUse {
 public:
  KeptBuffersUse();
  ~KeptBuffersUse();
  KeptBuffersUse(const KeptBuffersUse&) = delete;
  KeptBuffersUse& operator=(const KeptBuffersUse&) = delete;
};
