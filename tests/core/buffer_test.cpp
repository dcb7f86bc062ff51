// buffer_test.cpp - Page-sized buffers are kept when released and handed out again.
#include "buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

TEST(Buffers, AReleasedPageBufferServesTheNextPage) {
  ReleaseKeptBuffers();
  ByteBuffer first = AllocBuffer(3 * 648 * 1016);
  ASSERT_TRUE(first);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first.get()) % 64, 0u);  // the vector code's alignment
  first[3 * 648 * 1016 - 1] = 1;
  const uint8_t* where = first.get();
  first.reset();
  EXPECT_GE(KeptBufferBytes(), 3u * 648 * 1016);

  // The next page of the same size gets the same memory, already mapped.
  ByteBuffer second = AllocBuffer(3 * 648 * 1016);
  EXPECT_EQ(second.get(), where);
  EXPECT_EQ(KeptBufferBytes(), 0u);
  second.reset();
  ReleaseKeptBuffers();
  EXPECT_EQ(KeptBufferBytes(), 0u);
}

TEST(Buffers, ASmallRequestDoesNotTakeALargeKeptBlock) {
  ReleaseKeptBuffers();
  AllocBuffer(1 << 20).reset();
  const size_t kept = KeptBufferBytes();
  ByteBuffer small = AllocBuffer(200 * 1024);  // less than half of the kept block
  EXPECT_EQ(KeptBufferBytes(), kept);
  ByteBuffer fitting = AllocBuffer(600 * 1024);
  EXPECT_EQ(KeptBufferBytes(), 0u);
  // Small buffers go straight back to the heap.
  AllocBuffer(100).reset();
  EXPECT_EQ(KeptBufferBytes(), 0u);
  small.reset();
  fitting.reset();
  ReleaseKeptBuffers();
}

}  // namespace
