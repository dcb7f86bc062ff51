// row_bands.h - A page's rows in bands, the pieces the conversion threads share out.
//
// Every stage after the quarter turn works on the rows of a plane, and bands of rows are
// independent of each other within a stage: each stage cuts its rows into bands and runs one
// task a band (and a panel) on the conversion threads (worker_pool.h). On one thread the page is
// one band, and every stage runs over all of its rows in one piece.
#pragma once

#include <cstdint>
#include <vector>

// Rows first to end - 1.
struct RowBand {
  int32_t first;
  int32_t end;
};

// The most bands a plane is cut into.
constexpr int kMostBands = 16;

// The rows 0 to rows - 1 in bands for threads conversion threads: enough that every thread has
// work whatever the number of panels, and one band on one thread. Every row is in one band.
std::vector<RowBand> CutRows(int32_t rows, int threads);

// The rows in bands for the threads this conversion runs on (ConversionThreads()).
std::vector<RowBand> PageBands(int32_t rows);
