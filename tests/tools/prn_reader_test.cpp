// prn_reader_test.cpp - The PRN reader on hand-made jobs: valid ones read back to their pixels,
// broken ones fail at the right byte with a reason a person understands.
#include "prn_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "prn_builder.h"
#include "prn_samples.h"

namespace {

// 'Read()' - Read a stream of bytes with the PRN reader.
bool Read(const std::string& bytes, std::vector<PrnJob>* jobs, PrnError* error) {
  // The explicit size carries the zero bytes a job is full of; a length taken up to the first zero
  // would end the dot job at byte 3, inside its header.
  return ReadPrnStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), jobs, error);
}

using pb::Hex;
using pb::OneRowJob;
using pb::Repeat;
// Both calls build their bytes from literals and touch no other global, so these strings do not
// depend on the order in which the test program's files initialise their globals.
const std::string kBlackDotRow = pb::BlackDotRow();
const std::string kBlackDotJob = pb::BlackDotJob();

TEST(PrnReader, BlackDotJobOfRibbonKReadsBackItsHeaderAndPixel) {
  // 58 is a 20-byte header, an 8-byte plane record and 30 bytes of row: a 28-byte row record and
  // one 2-byte run. The offsets expected below rest on this layout.
  ASSERT_EQ(kBlackDotJob.size(), 58u);
  std::vector<PrnJob> jobs;
  PrnError error;
  ASSERT_TRUE(Read(kBlackDotJob, &jobs, &error)) << error.offset << ": " << error.reason;
  ASSERT_EQ(jobs.size(), 1u);
  const PrnJob& job = jobs[0];
  EXPECT_EQ(job.version, 2);
  EXPECT_EQ(job.job_flags, 0);
  EXPECT_EQ(job.total_length, 58u);
  EXPECT_EQ(job.panel_mask, 0x08);
  EXPECT_EQ(job.rows, 1);
  EXPECT_EQ(job.columns, 8);
  EXPECT_TRUE(job.tracks.empty());
  EXPECT_FALSE(job.rewritable_tail);
  ASSERT_EQ(job.planes.size(), 1u);
  const PrnPlane* k = FindPlane(job, 0x08);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(FindPlane(job, 0x10), nullptr);
  // offset points at the plane record itself, while length counts only the encoded rows behind its
  // 8 bytes: 20 + 8 + 30 reaches the job's end at 58.
  EXPECT_EQ(k->offset, 20u);
  EXPECT_EQ(k->length, 30u);
  EXPECT_EQ(k->encoding, 0);
  EXPECT_EQ(k->window_rows, 1u);
  EXPECT_TRUE(k->decoded);
  // The run 0C 80 repeats the byte 0x80 twelve times, once for each bit plane. The high bit is the
  // leftmost pixel, so pixel 0 is set in all twelve planes and reads 255.
  EXPECT_EQ(k->pixels, (std::vector<uint8_t>{255, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(k->inked_pixels, 1u);
}

TEST(PrnReader, EncodedRowExamplesDecodeToTheirPixels) {
  struct Case {
    uint16_t columns;
    std::string row;
    std::vector<uint8_t> pixels;
  };
  // A row is a 32-bit little-endian pixel sum, twelve 16-bit counts of the pixels set in each bit
  // plane, then the runs. Planes 0 to 6 are set for values from 224, 192, 160, 128, 96, 64 and 32
  // up; planes 7 to 11 hold the low five bits. In the second case the sum is 630 (0x0276) and
  // plane 0 counts one pixel, the 255. Code 81 copies one byte, 04 0C repeats 0C four times and 87
  // copies seven, twelve bytes in all. Twenty columns take three bytes a plane, so that blank row
  // is 36 zeros.
  const Case cases[] = {
      {8, Hex("00000000") + std::string(24, '\0') + Hex("0C00"), std::vector<uint8_t>(8, 0)},
      {8,
       Hex("76020000 0100 0200 0200 0200 0200 0300 0500 0200 0400 0300 0300 0400"
           "8104 040C 874CCD061E2626A6"),
       {33, 64, 7, 8, 200, 255, 31, 32}},
      {3,
       Hex("2C010000 0000 0000 0000 0000 0300 0300 0300 0000 0000 0300 0000 0000 0400 "
           "88E0E0E00000E00000"),
       {100, 100, 100}},
      {20, Hex("00000000") + std::string(24, '\0') + Hex("2400"), std::vector<uint8_t>(20, 0)},
  };
  for (const Case& c : cases) {
    std::vector<PrnJob> jobs;
    PrnError error;
    ASSERT_TRUE(Read(OneRowJob(c.columns, c.row), &jobs, &error))
        << c.columns << " columns: " << error.offset << ": " << error.reason;
    EXPECT_EQ(jobs[0].planes[0].pixels, c.pixels) << c.columns << " columns";
  }
}

TEST(PrnReader, EveryLevelSurvivesTheTwelveBitPlanesAndLongRuns) {
  // 256 levels, then long stretches that need repeat runs of 127 and literals cut at 127.
  const uint32_t width = 1100;
  // Row 0 goes through each byte value in its first 256 columns. In row 1 the value 224 sets
  // planes 0 to 6 and leaves the low five empty. At 138 bytes a plane that makes 690 zero bytes on
  // end, more than five repeats of 127 can hold, after 966 bytes in which no two neighbours are
  // equal, which have to go out as several literals.
  std::vector<uint8_t> plane(width * 2);
  for (uint32_t c = 0; c < width; ++c) {
    plane[c] = static_cast<uint8_t>(c < 256 ? c : (c < 700 ? 0xFF : (c * 37) & 0xFF));
    plane[width + c] = static_cast<uint8_t>(c % 3 ? 0 : 224);
  }
  pb::Job job;
  job.panel_mask = 0x10;
  job.rows = 2;
  job.columns = width;
  job.planes.push_back(pb::WholePlane(0x10, plane, width, 2));
  std::vector<PrnJob> jobs;
  PrnError error;
  ASSERT_TRUE(Read(pb::JobBytes(job), &jobs, &error)) << error.offset << ": " << error.reason;
  EXPECT_EQ(jobs[0].planes[0].pixels, plane);
}

TEST(PrnReader, RewritableJobEndsInEightZeroBytes) {
  pb::Job job;
  // A rewritable job has 0x100 alone in its mask, although its one record names panel 0x08.
  job.panel_mask = 0x100;
  job.rows = 1;
  job.columns = 8;
  job.planes.push_back(pb::Plane{0x08, 0, 0, kBlackDotRow});
  job.rewritable_tail = true;
  const std::string bytes = pb::JobBytes(job);
  ASSERT_EQ(bytes.size(), 66u);
  std::vector<PrnJob> jobs;
  PrnError error;
  ASSERT_TRUE(Read(bytes, &jobs, &error)) << error.offset << ": " << error.reason;
  EXPECT_TRUE(jobs[0].rewritable_tail);
  EXPECT_EQ(jobs[0].panel_mask, 0x100);
  EXPECT_EQ(jobs[0].planes[0].pixels[0], 255);
}

TEST(PrnReader, EncodingOnlyJobCarriesFourTrackBlocks) {
  pb::Job job;
  job.tracks = {{1, 3, "%B1234^TEST^?"}, {2, 3, ";1234=5678?"}, {4, 0, "0123"}, {8, 3, "JIS"}};
  const std::string bytes = pb::JobBytes(job);
  // Each track block takes 4100 bytes however short its text: four for track, coercivity and
  // length, then 4096 for the text and its zero fill. 20 + 4 * 4100 is 16420.
  ASSERT_EQ(bytes.size(), 16420u);
  std::vector<PrnJob> jobs;
  PrnError error;
  ASSERT_TRUE(Read(bytes, &jobs, &error)) << error.offset << ": " << error.reason;
  const PrnJob& read = jobs[0];
  EXPECT_EQ(read.track_flags, 0x0F);
  EXPECT_EQ(read.panel_mask, 0);
  EXPECT_TRUE(read.planes.empty());
  ASSERT_EQ(read.tracks.size(), 4u);
  EXPECT_EQ(read.tracks[0].text, "%B1234^TEST^?");
  EXPECT_EQ(read.tracks[2].track, 4);
  EXPECT_EQ(read.tracks[2].coercivity, 0);
  EXPECT_EQ(read.tracks[3].offset, 20u + 3 * 4100);
  EXPECT_EQ(read.tracks[3].text_length, 3);
}

TEST(PrnReader, WindowRecordFillsOnlyItsRows) {
  const uint32_t width = 16, rows = 20;
  std::vector<uint8_t> plane(width * rows, 0);
  // Row r has one inked pixel, at column r and with its own value (60 in row 3, 200 in row 10), so
  // a window placed one row off cannot compare equal.
  for (uint32_t r = 3; r <= 10; ++r) plane[r * width + r] = static_cast<uint8_t>(20 * r);
  pb::Job job;
  job.panel_mask = 0x18;
  job.rows = rows;
  job.columns = width;
  job.planes.push_back(pb::Plane{0x08, 2, 3, pb::EncodeRows(plane, width, 3, 8)});
  job.planes.push_back(pb::Plane{0x10, 2, 0, ""});  // an empty window: nothing to send
  std::vector<PrnJob> jobs;
  PrnError error;
  ASSERT_TRUE(Read(pb::JobBytes(job), &jobs, &error)) << error.offset << ": " << error.reason;
  const PrnPlane& k = jobs[0].planes[0];
  EXPECT_EQ(k.first_row, 3);
  EXPECT_EQ(k.window_rows, 8u);
  EXPECT_EQ(k.pixels, plane);
  EXPECT_EQ(jobs[0].planes[1].window_rows, 0u);
  // Even an empty window yields a plane of full size, all zeros.
  EXPECT_EQ(jobs[0].planes[1].pixels, std::vector<uint8_t>(width * rows, 0));
}

TEST(PrnReader, StreamOfSeveralJobsAndTheEmptyStream) {
  std::vector<PrnJob> jobs;
  PrnError error;
  ASSERT_TRUE(Read(kBlackDotJob + kBlackDotJob + kBlackDotJob, &jobs, &error)) << error.reason;
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[2].offset, 116u);
  // jobs still holds three entries here, so the empty result also shows that a read replaces what
  // the vector held.
  ASSERT_TRUE(Read("", &jobs, &error));
  EXPECT_TRUE(jobs.empty());
  EXPECT_FALSE(ReadPrnFile("/nonexistent/job.prn", &jobs, &error));
  EXPECT_EQ(error.offset, 0u);
  EXPECT_FALSE(ReadPrnFile(ZELTO_BINARY_DIR, &jobs, &error));  // a directory
  EXPECT_NE(error.reason.find("cannot read"), std::string::npos) << error.reason;
  const std::string path = std::string(ZELTO_BINARY_DIR) + "/three-dots.prn";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string three = kBlackDotJob + kBlackDotJob + kBlackDotJob;
  std::fwrite(three.data(), 1, three.size(), file);
  std::fclose(file);
  ASSERT_TRUE(ReadPrnFile(path, &jobs, &error)) << error.reason;
  EXPECT_EQ(jobs.size(), 3u);
}

TEST(PrnReader, HugeHeaderWithoutDataTakesNoHugeBuffer) {
  pb::Job job;
  job.panel_mask = 0x08;
  job.rows = 65535;
  job.columns = 65535;
  job.planes.push_back(pb::Plane{0x08, 0, 0, ""});
  std::vector<PrnJob> jobs;
  PrnError error;
  // The header announces over four billion pixels. A record without encoded rows is accepted but
  // stays undecoded, and pixels is left empty.
  ASSERT_TRUE(Read(pb::JobBytes(job), &jobs, &error)) << error.reason;
  EXPECT_FALSE(jobs[0].planes[0].decoded);
  EXPECT_TRUE(jobs[0].planes[0].pixels.empty());
}

TEST(PrnReader, BrokenStreamsFailAtTheFirstFaultWithItsReason) {
  for (const pb::Broken& c : pb::BrokenStreams()) {
    std::vector<PrnJob> jobs;
    PrnError error;
    // EXPECT lets the remaining cases run after a failure, and the fresh jobs and error keep one
    // case's offset or reason from answering for the next.
    EXPECT_FALSE(Read(c.bytes, &jobs, &error)) << c.name;
    EXPECT_EQ(error.offset, c.offset) << c.name << ": " << error.reason;
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.name << ": " << error.reason;
  }
}

TEST(PrnReader, EveryCutAndEveryFlippedByteGivesAnErrorOrAJobButNeverACrash) {
  const uint32_t width = 21, rows = 5;
  std::vector<uint8_t> plane(width * rows);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 53);
  pb::Job job;
  job.flags = 0x11;
  job.panel_mask = 0x18;
  job.rows = rows;
  job.columns = width;
  job.tracks = {{2, 3, "1234"}};
  job.planes.push_back(pb::WholePlane(0x08, plane, width, rows));
  job.planes.push_back(pb::Plane{0x10, 2, 1, pb::EncodeRows(plane, width, 1, 3)});
  const std::string bytes = pb::JobBytes(job);
  std::vector<PrnJob> jobs;
  PrnError error;
  ASSERT_TRUE(Read(bytes, &jobs, &error)) << error.offset << ": " << error.reason;
  // Cuts begin at 1 because zero bytes are a valid stream of no jobs. Any other proper prefix is
  // shorter than its total_length claims, or too short to hold a header.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(Read(bytes.substr(0, cut), &jobs, &error)) << cut;
    EXPECT_LE(error.offset, cut);
  }
  // Flip each byte outside the track text, one at a time; the fault must be found unless the
  // flipped byte still makes a consistent job.
  for (size_t at = 0; at < bytes.size(); at += (at >= 24 && at < 4120) ? 97 : 1) {
    std::string bad = bytes;
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    if (!Read(bad, &jobs, &error)) {
      EXPECT_LT(error.offset, bad.size()) << at;
      EXPECT_FALSE(error.reason.empty()) << at;
    }
  }
}

}  // namespace
