// buffer.cpp - Heap buffers for pages, planes and jobs.
#include "buffer.h"

namespace {
int g_fail_countdown = 0;
uint64_t g_allocations = 0;
}  // namespace

// 'AllocBuffer()' - A new buffer of size bytes, or none when memory (or the test seam) says so.
ByteBuffer AllocBuffer(size_t size) {
  ++g_allocations;
  if (g_fail_countdown > 0 && --g_fail_countdown == 0) return nullptr;
  return ByteBuffer(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
}

// 'FailNthAllocationForTest()' - Make the n-th request from now on fail; 0 turns it off.
void FailNthAllocationForTest(int n) {
  g_fail_countdown = n;
}

// 'AllocationsForTest()' - The number of requests so far.
uint64_t AllocationsForTest() {
  return g_allocations;
}
