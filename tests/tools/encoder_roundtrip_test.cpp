// encoder_roundtrip_test.cpp - Planes coded by the driver's plane encoder read back by the PRN
// reader to exactly the same levels: the two sides of the format must agree on every row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "plane_encoder.h"
#include "prn_builder.h"
#include "prn_reader.h"

namespace {

// 'ReadBack()' - Wrap coded rows into a one-plane job and read it back.
bool ReadBack(const std::vector<uint8_t>& coded, int32_t length, uint8_t encoding,
              uint16_t first_row, uint16_t width, uint16_t rows, PrnJob* job, PrnError* error) {
  pb::Job frame;
  frame.panel_mask = 0x08;
  frame.rows = rows;
  frame.columns = width;
  frame.planes.push_back(pb::Plane{
      0x08, encoding, first_row,
      std::string(reinterpret_cast<const char*>(coded.data()), static_cast<size_t>(length))});
  const std::string bytes = pb::JobBytes(frame);
  size_t pos = 0;
  return ReadPrnJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &pos, job, error);
}

// 'TestPlane()' - A plane that exercises every run shape: flat stretches of every length around the
// repeat and literal limits, noise, and every level.
std::vector<uint8_t> TestPlane(uint16_t width, uint16_t rows, unsigned seed) {
  std::vector<uint8_t> plane(size_t{width} * rows);
  std::srand(seed);
  for (uint16_t r = 0; r < rows; ++r) {
    uint8_t* row = &plane[size_t{r} * width];
    switch (r % 4) {
      case 0:  // stretches of 1 to 140 equal pixels
        for (uint16_t c = 0; c < width;) {
          const int run = 1 + std::rand() % 140;
          const uint8_t v = static_cast<uint8_t>(std::rand() % 3 ? 0 : std::rand());
          for (int i = 0; i < run && c < width; ++i) row[c++] = v;
        }
        break;
      case 1:  // noise
        for (uint16_t c = 0; c < width; ++c) row[c] = static_cast<uint8_t>(std::rand());
        break;
      case 2:  // every level in turn
        for (uint16_t c = 0; c < width; ++c) row[c] = static_cast<uint8_t>(c + r);
        break;
      default:  // an empty row
        break;
    }
  }
  return plane;
}

TEST(EncoderRoundTrip, WholePlanesOfManyWidthsReadBackExactly) {
  for (uint16_t width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 81, 127, 128, 300, 1016, 2048}) {
    const uint16_t rows = 9;
    const std::vector<uint8_t> plane = TestPlane(width, rows, width);
    std::vector<uint8_t> coded(EncodeBufferSize(width, rows));
    const int32_t length = EncodePlane(coded.data(), plane.data(), width, rows);
    ASSERT_GT(length, 0) << width;
    PrnJob job;
    PrnError error;
    ASSERT_TRUE(ReadBack(coded, length, 0, 0, width, rows, &job, &error))
        << width << " columns: " << error.offset << ": " << error.reason;
    EXPECT_EQ(job.planes[0].pixels, plane) << width << " columns";
  }
}

TEST(EncoderRoundTrip, WindowsReadBackInPlace) {
  const uint16_t width = 64, rows = 500;
  std::vector<uint8_t> plane(size_t{width} * rows, 0);
  const std::vector<uint8_t> content = TestPlane(width, 40, 7);
  std::copy(content.begin(), content.end(), plane.begin() + 200 * width);
  for (int half_panel : {0, 1}) {
    std::vector<uint8_t> coded(EncodeBufferSize(width, rows));
    uint16_t first_row = 0;
    const int32_t length =
        EncodePlaneWindow(&first_row, half_panel, 0, coded.data(), plane.data(), width, rows);
    ASSERT_GT(length, 0);
    PrnJob job;
    PrnError error;
    ASSERT_TRUE(ReadBack(coded, length, 2, first_row, width, rows, &job, &error))
        << "half panel " << half_panel << ": " << error.offset << ": " << error.reason;
    EXPECT_EQ(job.planes[0].pixels, plane) << "half panel " << half_panel;
    // Without the half-panel rule the window ends at the last row with content (the 40th row
    // of the block is empty); with it, the window is the first 450 rows.
    EXPECT_EQ(job.planes[0].window_rows, half_panel ? 450u : 39u);
  }
}

}  // namespace
