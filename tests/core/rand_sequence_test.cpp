// rand_sequence_test.cpp - The dither noise is the C library's rand() sequence, value for value.
#include "rand_sequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Ten million values, drawn in rows of changing length as the halftoning draws them, against
// rand() itself: unseeded (the same as seed 1) and after other seeds.
TEST(RandSequence, IsTheCLibrarysRandValueForValue) {
  for (unsigned seed : {1u, 3u, 0x80000001u}) {
    std::srand(seed);
    SeedRandValues(seed);
    std::vector<int32_t> row(1536);
    size_t drawn = 0;
    size_t length = 1;
    size_t first_difference = 0;
    bool same = true;
    while (drawn < (seed == 1 ? 10000000u : 1000000u)) {
      DrawRandValues(row.data(), length);
      for (size_t i = 0; i < length && same; ++i) {
        if (row[i] != std::rand()) {
          same = false;
          first_difference = drawn + i;
        }
      }
      drawn += length;
      length = length % 1499 + 37;
    }
    EXPECT_TRUE(same) << "seed " << seed << ": value " << first_difference << " differs";
  }
}

// Skipped stretches, short ones stepped and long ones jumped, leave the sequence exactly where
// drawing them would.
TEST(RandSequence, SkippingIsDrawingWithoutTheValues) {
  for (uint64_t skip : {0ull, 1ull, 30ull, 31ull, 4095ull, 4096ull, 658368ull, 2345678ull}) {
    std::srand(7);
    SeedRandValues(7);
    int32_t first = 0;
    DrawRandValues(&first, 1);
    EXPECT_EQ(first, std::rand());
    SkipRandValues(skip);
    for (uint64_t i = 0; i < skip; ++i) std::rand();
    std::vector<int32_t> after(40);
    DrawRandValues(after.data(), after.size());
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(after[i], std::rand()) << "after skipping " << skip << ", value " << i;
  }
  // Skips add up before they are settled.
  std::srand(9);
  SeedRandValues(9);
  SkipRandValues(3000);
  SkipRandValues(5000);
  for (int i = 0; i < 8000; ++i) std::rand();
  int32_t next = 0;
  DrawRandValues(&next, 1);
  EXPECT_EQ(next, std::rand());
  SeedRandValues(1);
}

}  // namespace
