// vector_width.cpp - The choice of instruction set for the vector kernels, from ZELTO_VECTORS.
#include "vector_width.h"

#include <hwy/targets.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> g_wide{true};

// 'Restrict()' - Let Highway dispatch to every target the processor runs, or the baseline alone.
void Restrict(bool wide) {
  hwy::DisableTargets(wide ? 0 : ~int64_t{HWY_STATIC_TARGET});
  g_wide.store(wide, std::memory_order_relaxed);
}

}  // namespace

// 'ChooseVectorsOnce()' - Keep to the baseline when ZELTO_VECTORS=baseline, once a run.
void ChooseVectorsOnce() {
  static const bool chosen = [] {
    const char* choice = std::getenv("ZELTO_VECTORS");
    if (choice != nullptr && std::strcmp(choice, "baseline") == 0) Restrict(false);
    return true;
  }();
  (void)chosen;
}

// 'UseWideVectors()' - True when the kernels may take the processor's widest vectors.
bool UseWideVectors() {
  ChooseVectorsOnce();
  return g_wide.load(std::memory_order_relaxed);
}

// 'SetWideVectorsForTest()' - Choose the vector code for a test.
void SetWideVectorsForTest(bool wide) {
  ChooseVectorsOnce();
  Restrict(wide);
}
