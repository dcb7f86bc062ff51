// worker_pool.h - The few threads a page conversion runs its independent pieces on.
//
// The panels of a card side are independent of each other through most of the conversion, and
// so are bands of rows within a panel; the page conversion hands such pieces out as tasks. A
// task never depends on another task of the same batch and writes only its own part of the
// page, so the bytes that come out are the same whatever thread runs which task. The number of
// threads comes from ZELTO_THREADS (1: everything on the calling thread), else from the
// machine, at most a few.
#pragma once

#include <cstddef>
#include <functional>

// Runs task(0) to task(count - 1), spread over the conversion threads and the calling thread,
// and returns when every one has finished. When another conversion holds the threads (a front
// end converting two pages at once), the tasks run on the calling thread alone.
void RunTasks(size_t count, const std::function<void(size_t)>& task);

// The threads a conversion runs on, the calling thread included.
int ConversionThreads();

// Test seam: run on n threads from now on (1: the calling thread alone; 0: as ZELTO_THREADS or
// the machine says).
void SetConversionThreadsForTest(int n);
