// vector_width.cpp - The choice of vector code, made once from the processor and ZELTO_VECTORS.
#include "vector_width.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// 'ProcessorHasAvx2()' - True when the processor runs AVX2.
bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// 'WantWide()' - True when the wide vectors are to be used: AVX2 there, and ZELTO_VECTORS not sse2.
bool WantWide() {
  const char* choice = std::getenv("ZELTO_VECTORS");
  if (choice != nullptr && std::strcmp(choice, "sse2") == 0) return false;
  return ProcessorHasAvx2();
}

// 'Wide()' - The process's choice of vector width.
std::atomic<bool>& Wide() {
  static std::atomic<bool> wide{WantWide()};
  return wide;
}

}  // namespace

// 'UseWideVectors()' - True when the stages take their AVX2 paths.
bool UseWideVectors() {
  return Wide().load(std::memory_order_relaxed);
}

// 'SetWideVectorsForTest()' - Choose the vector width for a test; AVX2 only where the processor has
// it.
void SetWideVectorsForTest(bool wide) {
  Wide().store(wide && ProcessorHasAvx2(), std::memory_order_relaxed);
}
