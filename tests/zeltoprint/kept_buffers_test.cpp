// kept_buffers_test.cpp - The conversion's kept buffers are given back once the last card job
// has ended, and kept while another still runs.
#include "kept_buffers.h"

#include <gtest/gtest.h>

#include <optional>

#include "buffer.h"

namespace {

TEST(KeptBuffersUse, TheLastCardJobToEndGivesTheKeptBuffersBack) {
  ReleaseKeptBuffers();
  std::optional<KeptBuffersUse> first(std::in_place), second(std::in_place);
  // A page's buffer, released: the core keeps it for the next page.
  AllocBuffer(4 << 20).reset();
  ASSERT_GE(KeptBufferBytes(), size_t{4 << 20});
  first.reset();
  EXPECT_GE(KeptBufferBytes(), size_t{4 << 20}) << "another job still runs";
  second.reset();
  EXPECT_EQ(KeptBufferBytes(), 0u);
}

}  // namespace
