// row_bands.cpp - Cutting a page's rows into bands for the conversion threads.
#include "row_bands.h"

#include <algorithm>
#include <cstddef>

#include "worker_pool.h"

namespace {

// Rows of a band below which its fixed costs would show.
constexpr int32_t kFewestBandRows = 48;

}  // namespace

// 'CutRows()' - The rows in bands of near the same size, one band on one thread.
std::vector<RowBand> CutRows(int32_t rows, int threads) {
  const int32_t total = std::max(rows, 0);
  const int count =
      threads <= 1 ? 1 : std::clamp(std::min(2 * threads, total / kFewestBandRows), 1, kMostBands);
  std::vector<RowBand> bands(static_cast<size_t>(count));
  for (int b = 0; b < count; ++b) {
    bands[b].first = static_cast<int32_t>(static_cast<int64_t>(total) * b / count);
    bands[b].end = static_cast<int32_t>(static_cast<int64_t>(total) * (b + 1) / count);
  }
  return bands;
}

// 'PageBands()' - The rows in bands for this conversion's threads.
std::vector<RowBand> PageBands(int32_t rows) {
  return CutRows(rows, ConversionThreads());
}
