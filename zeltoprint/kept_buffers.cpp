// kept_buffers.cpp - The conversion's kept buffers given back when no card job runs.
#include "kept_buffers.h"

#include <malloc.h>

#include <mutex>

#include "buffer.h"

namespace {

std::mutex g_mutex;
int g_jobs = 0;  // card jobs that may still take or give back buffers

}  // namespace

// 'KeptBuffersUse::KeptBuffersUse()' - Count a card job in.
KeptBuffersUse::KeptBuffersUse() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_jobs;
}

// 'KeptBuffersUse::~KeptBuffersUse()' - Count a card job out; the last one releases the kept
// buffers. The release is made under the count's lock, so that a job starting meanwhile takes
// its buffers afresh after it.
KeptBuffersUse::~KeptBuffersUse() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (--g_jobs != 0) return;
  ReleaseKeptBuffers();
#ifdef __GLIBC__
  // The C library keeps freed memory of its heaps for the next request; the conversion threads'
  // heaps would hold the buffers' pages all the same.
  malloc_trim(0);
#endif
}
