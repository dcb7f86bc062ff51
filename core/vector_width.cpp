// vector_width.cpp - The choice of vector code, made once from the processor and ZELTO_VECTORS.
#include "vector_width.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool WantWide() {
  const char* choice = std::getenv("ZELTO_VECTORS");
  if (choice != nullptr && std::strcmp(choice, "sse2") == 0) return false;
  return ProcessorHasAvx2();
}

std::atomic<bool>& Wide() {
  static std::atomic<bool> wide{WantWide()};
  return wide;
}

}  // namespace

bool UseWideVectors() {
  return Wide().load(std::memory_order_relaxed);
}

void SetWideVectorsForTest(bool wide) {
  Wide().store(wide && ProcessorHasAvx2(), std::memory_order_relaxed);
}
