// buffer.cpp - Heap buffers for pages, planes and jobs.
#include "buffer.h"

namespace {
int g_fail_countdown = 0;
uint64_t g_allocations = 0;
}  // namespace

ByteBuffer AllocBuffer(size_t size) {
  ++g_allocations;
  if (g_fail_countdown > 0 && --g_fail_countdown == 0) return nullptr;
  return ByteBuffer(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
}

void FailNthAllocationForTest(int n) {
  g_fail_countdown = n;
}

uint64_t AllocationsForTest() {
  return g_allocations;
}
