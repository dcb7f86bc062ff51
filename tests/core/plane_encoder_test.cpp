// plane_encoder_test.cpp - Row records, bit planes, run coding and the encoding window.
#include "plane_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "buffer.h"
#include "vector_width.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 'Encode()' - The encoding of a whole plane, checked to succeed.
Bytes Encode(const Bytes& plane, int32_t width, int32_t height) {
  Bytes dst(EncodeBufferSize(width, height));
  const int32_t length = EncodePlane(dst.data(), plane.data(), width, height);
  EXPECT_GE(length, 0);
  dst.resize(length > 0 ? length : 0);
  return dst;
}

// 'Concat()' - The parts one after another.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// 'Repeat()' - The bytes of unit, times times over.
Bytes Repeat(Bytes unit, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), unit.begin(), unit.end());
  return all;
}

// 'Counts()' - 16-bit counts, little-endian.
Bytes Counts(std::initializer_list<uint16_t> counts) {
  Bytes all;
  for (uint16_t c : counts) {
    all.push_back(static_cast<uint8_t>(c));
    all.push_back(static_cast<uint8_t>(c >> 8));
  }
  return all;
}

struct RowCase {
  const char* name;
  int32_t width;
  Bytes row;
  Bytes encoded;
};

class EncodedRows : public testing::TestWithParam<RowCase> {};

TEST_P(EncodedRows, MatchTheBytesThePrinterExpects) {
  const RowCase& c = GetParam();
  EXPECT_EQ(Encode(c.row, c.width, 1), c.encoded);
}

// 'MarkedRow()' - A row of 88 pixels at 255 with the given number of 223s (top bit plane clear) at
// the head of each group of 8: the bit-plane sequence starts with that many 0x7F and ends in 0xFF.
Bytes MarkedRow(int marks) {
  Bytes row(88, 255);
  for (int i = 0; i < marks; ++i) row[8 * i] = 223;
  return row;
}
const Bytes kFullRecord =
    Concat({{0x28, 0x57, 0, 0}, Counts({88, 88, 88, 88, 88, 88, 88, 88, 88, 88, 88, 88})});
// 'MarkedRecord()' - The encoded row record of MarkedRow(marks).
Bytes MarkedRecord(int marks) {
  Bytes record = kFullRecord;
  const uint32_t sum = 88 * 255 - 32 * marks;
  record[0] = static_cast<uint8_t>(sum);
  record[1] = static_cast<uint8_t>(sum >> 8);
  record[4] = static_cast<uint8_t>(88 - marks);
  return record;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, EncodedRows,
    testing::Values(
        RowCase{"OnePixelFull",
                8,
                {255, 0, 0, 0, 0, 0, 0, 0},
                Concat({{0xFF, 0, 0, 0}, Repeat({1, 0}, 12), {0x0C, 0x80}})},
        RowCase{"EmptyRow", 8, Bytes(8, 0), Concat({Bytes(28, 0), {0x0C, 0x00}})},
        RowCase{"MixedLevels",
                8,
                {33, 64, 7, 8, 200, 255, 31, 32},
                Concat({{0x76, 0x02, 0, 0},
                        Counts({1, 2, 2, 2, 2, 3, 5, 2, 4, 3, 3, 4}),
                        {0x81, 0x04, 0x04, 0x0C, 0x87, 0x4C, 0xCD, 0x06, 0x1E, 0x26, 0x26, 0xA6}})},
        RowCase{"NarrowRow",
                3,
                {100, 100, 100},
                Concat({{0x2C, 0x01, 0, 0},
                        Counts({0, 0, 0, 0, 3, 3, 3, 0, 0, 3, 0, 0}),
                        {0x04, 0x00, 0x88, 0xE0, 0xE0, 0xE0, 0x00, 0x00, 0xE0, 0x00, 0x00}})},
        RowCase{"ZerosAcrossBitPlanes", 20, Bytes(20, 0), Concat({Bytes(28, 0), {0x24, 0x00}})},
        // 129, 130 and 128 equal bytes at the end of a row.
        RowCase{"Tail129", 88, MarkedRow(3),
                Concat({MarkedRecord(3), {0x83, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0x02, 0xFF}})},
        RowCase{"Tail130", 88, MarkedRow(2),
                Concat({MarkedRecord(2), {0x82, 0x7F, 0x7F, 0x7F, 0xFF, 0x03, 0xFF}})},
        // Four equal bytes at the head become a repeat run at once.
        RowCase{"Tail128", 88, MarkedRow(4),
                Concat({MarkedRecord(4), {0x04, 0x7F, 0x7F, 0xFF, 0x81, 0xFF}})}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// 'ModelEncodeRow()' - A plain model of the encoding, pixel by pixel and run by run, to hold the
// fast encoder to.
Bytes ModelEncodeRow(const uint8_t* row, int32_t width) {
  const int n = (width + 7) / 8;
  Bytes seq(12 * n, 0);
  uint32_t sum = 0;
  uint16_t counts[12] = {};
  for (int c = 0; c < width; ++c) {
    const int v = row[c];
    sum += v;
    for (int k = 0; k < 12; ++k) {
      const bool set = k < 7 ? (v >> 5) >= 7 - k : (v & (0x10 >> (k - 7))) != 0;
      if (set) {
        seq[k * n + c / 8] |= 0x80 >> (c % 8);
        ++counts[k];
      }
    }
  }
  Bytes out = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
               static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
  for (uint16_t c : counts) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }

  Bytes literal;
  int equal = 0;
  int repeat = 0;  // count of the open repeat run, 0 when a literal is open
  uint8_t rb = 0;
  auto close_literal = [&](size_t count) {
    out.push_back(static_cast<uint8_t>(0x80 + count));
    out.insert(out.end(), literal.begin(), literal.begin() + count);
  };
  for (size_t i = 0; i < seq.size(); ++i) {
    const uint8_t x = seq[i];
    if (i == 0) {
      literal = {x};
      equal = 1;
    } else if (repeat > 0) {
      if (x == rb && repeat < 127) {
        ++repeat;
      } else {
        out.push_back(static_cast<uint8_t>(repeat));
        out.push_back(rb);
        repeat = 0;
        literal = {x};
        equal = 1;
      }
    } else if (x == literal.back()) {
      if (equal == 3) {
        if (literal.size() > 3) close_literal(literal.size() - 3);
        repeat = 4;
        rb = x;
      } else if (literal.size() == 127) {
        close_literal(127);
        literal = {x};
        equal = 1;
      } else {
        literal.push_back(x);
        ++equal;
      }
    } else if (literal.size() == 127) {
      close_literal(127);
      literal = {x};
      equal = 1;
    } else {
      literal.push_back(x);
      equal = 1;
    }
  }
  if (repeat > 0) {
    out.push_back(static_cast<uint8_t>(repeat));
    out.push_back(rb);
  } else if (!seq.empty()) {
    if (literal.size() >= 2 && equal == static_cast<int>(literal.size())) {
      out.push_back(static_cast<uint8_t>(literal.size()));
      out.push_back(literal.back());
    } else {
      close_literal(literal.size());
    }
  }
  return out;
}

// Rows of many widths and kinds of content: random levels, few levels (long runs of equal
// bytes broken at every length), runs of equal pixels, rows repeating the row before, and
// stretches of one level with rare changes (repeat runs longer than 127 bytes).
TEST(PlaneEncoder, AgreesWithThePlainModelAndStaysWithinTheWorstCase) {
  for (bool wide : {false, true}) {
    SetWideVectorsForTest(wide);
    std::srand(7);
    for (int32_t width : {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 63, 80, 81, 127, 300, 1016, 2048}) {
      for (int kind = 0; kind < 6; ++kind) {
        const int32_t height = 6;
        Bytes plane(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < plane.size(); ++i) {
          const int r = std::rand();
          switch (kind) {
            case 0:
              plane[i] = static_cast<uint8_t>(r);
              break;
            case 1:
              plane[i] = (r % 5 == 0) ? 255 : 0;
              break;
            case 2:
              plane[i] = static_cast<uint8_t>((i / (1 + r % 40)) * 37);
              break;
            case 4:  // rows 1, 2, 4 and 5 repeat the row before
              plane[i] = (i / width) % 3 != 0 ? plane[i - width] : static_cast<uint8_t>(r);
              break;
            case 5:
              plane[i] = (r % 500 == 0) ? static_cast<uint8_t>(r >> 9)
                                        : (i > 0 ? plane[i - 1] : uint8_t{160});
              break;
            default:
              plane[i] = (r % 97 == 0) ? static_cast<uint8_t>(r >> 8) : 224;
              break;
          }
        }
        Bytes expected;
        for (int32_t r = 0; r < height; ++r) {
          const Bytes row = ModelEncodeRow(plane.data() + static_cast<size_t>(r) * width, width);
          EXPECT_LE(row.size(), MaxEncodedRowSize(width));
          expected.insert(expected.end(), row.begin(), row.end());
        }
        ASSERT_EQ(Encode(plane, width, height), expected)
            << "width " << width << " kind " << kind << (wide ? " widest vectors" : " baseline");
      }
    }
  }
  SetWideVectorsForTest(true);
}

TEST(PlaneEncoder, LiteralRunsStopAt127Bytes) {
  // Distinct neighbouring bytes all along: 1016 pixels alternating 0x55-like patterns give
  // literal runs that must be cut at 127 bytes.
  Bytes row(1016);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 131 + (i >> 3));
  const Bytes encoded = Encode(row, 1016, 1);
  EXPECT_EQ(encoded, ModelEncodeRow(row.data(), 1016));
  bool saw_full_literal = false;
  for (size_t p = kRowRecordSize; p < encoded.size();) {
    const uint8_t control = encoded[p];
    ASSERT_NE(control, 0x00);
    ASSERT_NE(control, 0x01);
    ASSERT_NE(control, 0x80);
    if (control == 0xFF) saw_full_literal = true;
    p += control > 0x80 ? 1 + (control - 0x80) : 2;
  }
  EXPECT_TRUE(saw_full_literal);
}

TEST(PlaneEncoder, EmptyPlaneAndMissingRowBuffer) {
  const Bytes plane(64, 255);
  uint8_t dst[16];
  EXPECT_EQ(EncodePlane(dst, plane.data(), 8, 0), 0);

  Bytes big(EncodeBufferSize(8, 8));
  FailNthAllocationForTest(1);
  EXPECT_EQ(EncodePlane(big.data(), plane.data(), 8, 8), -1);
  FailNthAllocationForTest(0);
}

// 'ContentRows()' - A plane of width 8 whose rows from..to (inclusive) are full and the rest empty.
Bytes ContentRows(int32_t height, int32_t from, int32_t to) {
  Bytes plane(static_cast<size_t>(height) * 8, 0);
  for (int32_t r = from; r <= to; ++r) std::fill_n(plane.begin() + r * 8, 8, uint8_t{255});
  return plane;
}

struct WindowCase {
  int32_t height;
  int half_panel;
  int32_t quality;
  int32_t from, to;  // content rows
  int32_t a, b;      // expected window
};

class EncodingWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(EncodingWindow, CoversTheExpectedRows) {
  const WindowCase& c = GetParam();
  const Bytes plane = ContentRows(c.height, c.from, c.to);
  Bytes dst(EncodeBufferSize(8, c.height));
  uint16_t first_row = 0xFFFF;
  const int32_t length =
      EncodePlaneWindow(&first_row, c.half_panel, c.quality, dst.data(), plane.data(), 8, c.height);
  EXPECT_EQ(first_row, c.a);
  const int32_t rows = c.b - c.a + 1;
  ASSERT_EQ(length, 30 * rows);  // every row of width 8, full or empty, takes 30 bytes
  dst.resize(length);
  const Bytes window(plane.begin() + c.a * 8, plane.begin() + (c.b + 1) * 8);
  EXPECT_EQ(dst, Encode(window, 8, rows));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, EncodingWindow,
    testing::Values(
        WindowCase{20, 0, 0, 3, 10, 3, 10}, WindowCase{20, 0, 1, 0, 19, 0, 19},
        // Half panels of a 1016-row plane.
        WindowCase{1016, 1, 0, 500, 800, 426, 875}, WindowCase{1016, 1, 0, 500, 801, 426, 875},
        WindowCase{1016, 1, 0, 600, 600, 376, 825}, WindowCase{1016, 1, 0, 900, 1000, 566, 1015},
        WindowCase{1016, 1, 0, 582, 1000, 566, 1015}, WindowCase{1016, 1, 0, 10, 500, 10, 459},
        WindowCase{1016, 1, 0, 100, 300, 0, 449}, WindowCase{1016, 1, 1, 100, 300, 100, 300},
        WindowCase{1016, 1, 1, 10, 500, 10, 459},
        // Planes shorter than a half panel are sent whole, never past their end.
        WindowCase{100, 1, 0, 10, 20, 0, 99}, WindowCase{100, 1, 1, 10, 20, 10, 20},
        WindowCase{450, 1, 0, 449, 449, 0, 449}),
    [](const testing::TestParamInfo<WindowCase>& info) {
      const WindowCase& c = info.param;
      std::string name = "H";
      name.append(std::to_string(c.height));
      if (c.half_panel) name.append("Half");
      if (c.quality) name.append("Partial");
      name.append("Rows").append(std::to_string(c.from));
      name.append("To").append(std::to_string(c.to));
      return name;
    });

TEST(PlaneEncoder, LowLevelsAloneAreNoContentForTheWindow) {
  Bytes plane(8 * 30, 7);
  Bytes dst(EncodeBufferSize(8, 30));
  uint16_t first_row = 12;
  EXPECT_EQ(EncodePlaneWindow(&first_row, 0, 0, dst.data(), plane.data(), 8, 30), 0);
  EXPECT_EQ(first_row, 0);
  // A single level of 8 is content.
  plane[8 * 17 + 5] = 8;
  const int32_t length = EncodePlaneWindow(&first_row, 0, 0, dst.data(), plane.data(), 8, 30);
  EXPECT_EQ(first_row, 17);
  EXPECT_EQ(Bytes(dst.begin(), dst.begin() + length),
            Encode(Bytes(plane.begin() + 8 * 17, plane.begin() + 8 * 18), 8, 1));
}

TEST(PlaneEncoder, WindowWithoutRowBufferKeepsItsFirstRow) {
  const Bytes plane = ContentRows(1016, 600, 600);
  Bytes dst(EncodeBufferSize(8, 1016));
  uint16_t first_row = 0;
  FailNthAllocationForTest(1);
  EXPECT_EQ(EncodePlaneWindow(&first_row, 1, 0, dst.data(), plane.data(), 8, 1016), -1);
  FailNthAllocationForTest(0);
  EXPECT_EQ(first_row, 376);
}

}  // namespace
