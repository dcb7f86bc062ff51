// kept_buffers_test.cpp - The conversion's kept buffers are given back once no card job has run
// for the idle time, and kept while a job runs or another comes within it.
#include "kept_buffers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "buffer.h"

namespace {

using namespace std::chrono_literals;

TEST(KeptBuffersUse, TheKeptBuffersGoBackOnceNoCardJobHasRunForTheIdleTime) {
  SetIdleReleaseForTest(200ms);
  ReleaseKeptBuffers();
  std::optional<KeptBuffersUse> first(std::in_place), second(std::in_place);
  // A page's buffer, released: the core keeps it for the next page.
  AllocBuffer(4 << 20).reset();
  ASSERT_GE(KeptBufferBytes(), size_t{4 << 20});
  first.reset();
  EXPECT_GE(KeptBufferBytes(), size_t{4 << 20}) << "another job still runs";
  second.reset();
  EXPECT_GE(KeptBufferBytes(), size_t{4 << 20}) << "the server has only just become idle";
  // A job that comes within the idle time finds them, however long it runs.
  std::optional<KeptBuffersUse> next(std::in_place);
  std::this_thread::sleep_for(400ms);
  EXPECT_GE(KeptBufferBytes(), size_t{4 << 20}) << "a job runs";
  next.reset();
  const auto start = std::chrono::steady_clock::now();
  while (KeptBufferBytes() != 0 && std::chrono::steady_clock::now() - start < 10s)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(KeptBufferBytes(), 0u);
  SetIdleReleaseForTest(kIdleRelease);
}

}  // namespace
