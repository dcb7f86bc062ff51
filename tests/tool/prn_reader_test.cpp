// prn_reader_test.cpp - The PRN reader on hand-made jobs: valid ones read back to their pixels,
// broken ones fail at the right byte with a reason a person understands.
#include "prn_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "prn_builder.h"

namespace {

// Feeds job bytes to the PRN reader and checks the parsed fields and pixels, or the offset and
// reason of the error. The bytes come from hex text through Hex, or from pb::JobBytes, which
// frames rows that are hand-written or coded by the builder. Many failure cases take a valid job
// and alter it with Patched, WithLength or a substring, so their offsets rest on the fixed layout:
// 20 header bytes, 8 of plane record, then 28 of row record before the runs.
std::string Hex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // Spaces may stand only between byte pairs; one inside a pair would end that byte early.
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    i += 2;
  }
  return out;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

bool Read(const std::string& bytes, std::vector<PrnJob>* jobs, PrnError* error) {
  return ReadPrnStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), jobs, error);
}

// The 58-byte job of ribbon K: one row of 8 pixels, the first one full black.
const std::string kBlackDotRow = Hex("FF000000") + Repeat(Hex("0100"), 12) + Hex("0C80");
// Length 0x3A is 58: 20 header bytes, 8 of plane record and 30 (0x1E) of data. The data is a row
// record with sum 255 and twelve counts of 1, then the run 0C 80, which repeats 0x80 for all
// twelve bit planes. kBlackDotRow must stay defined above, since these globals are initialised in
// order of definition.
const std::string kBlackDotJob =
    Hex("43 50 02 00 3A 00 00 00 00 00 08 00 00 00 00 00 01 00 08 00 08 00 00 00 1E 00 00 00") +
    kBlackDotRow;

// A job with one K plane of one row holding this encoded row, for the row examples.
std::string OneRowJob(uint16_t columns, const std::string& row) {
  pb::Job job;
  job.panel_mask = 0x08;
  job.rows = 1;
  job.columns = columns;
  // The row bytes go in untouched, so a test can hand the reader a row the builder would not
  // produce.
  job.planes.push_back(pb::Plane{0x08, 0, 0, row});
  return pb::JobBytes(job);
}

TEST(PrnReader, BlackDotJobOfRibbonKReadsBackItsHeaderAndPixel) {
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
  EXPECT_EQ(k->offset, 20u);
  // Counts the data alone, without the 8 bytes of the record's own header.
  EXPECT_EQ(k->length, 30u);
  EXPECT_EQ(k->encoding, 0);
  EXPECT_EQ(k->window_rows, 1u);
  EXPECT_TRUE(k->decoded);
  EXPECT_EQ(k->pixels, (std::vector<uint8_t>{255, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(k->inked_pixels, 1u);
}

TEST(PrnReader, EncodedRowExamplesDecodeToTheirPixels) {
  struct Case {
    uint16_t columns;
    std::string row;
    std::vector<uint8_t> pixels;
  };
  // In the row of eight levels the sum 0x0276 is 630, the total of the levels. Its runs give 1
  // literal byte, 4 repeated and 7 literal, 12 in all, one for each bit plane. The first, 04,
  // marks pixel 5 alone, as only 255 has its top three bits all set. Twenty columns need 3 bytes a
  // plane, so that empty row is one repeat of 36 (0x24) zeros.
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
  std::vector<uint8_t> plane(width * 2);
  for (uint32_t c = 0; c < width; ++c) {
    plane[c] = static_cast<uint8_t>(c < 256 ? c : (c < 700 ? 0xFF : (c * 37) & 0xFF));
    // Level 224 sets bit planes 0 to 6 and leaves 7 to 11 empty. A plane takes 138 bytes, so the
    // row ends in 690 zeros, coded as five repeats of 127 and one of 55. Every third pixel gives
    // the bytes 92 49 24 in turn, with no equal neighbours, so the first 966 bytes become seven
    // literals of 127 and one of 77.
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
  // The mask differs from the record's panel, 0x08, and the reader has to accept the pair.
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
  // A track block is 4 bytes plus a 4096-byte text field, however short the text: 20 + 4 * 4100 =
  // 16420.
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
  // Each lit pixel has its own column and its own level, from 60 to 200, so a row decoded into the
  // wrong place changes the result.
  for (uint32_t r = 3; r <= 10; ++r) plane[r * width + r] = static_cast<uint8_t>(20 * r);
  pb::Job job;
  job.panel_mask = 0x18;
  job.rows = rows;
  job.columns = width;
  // The record stores the first row but no row count; the reader has to find the 8 rows from the
  // data.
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
  // An empty window still gives a buffer for the whole plane, all zeros.
  EXPECT_EQ(jobs[0].planes[1].pixels, std::vector<uint8_t>(width * rows, 0));
}

TEST(PrnReader, StreamOfSeveralJobsAndTheEmptyStream) {
  std::vector<PrnJob> jobs;
  PrnError error;
  ASSERT_TRUE(Read(kBlackDotJob + kBlackDotJob + kBlackDotJob, &jobs, &error)) << error.reason;
  ASSERT_EQ(jobs.size(), 3u);
  // Offsets count from the start of the stream, and two jobs of 58 bytes lie before the third.
  EXPECT_EQ(jobs[2].offset, 116u);
  // jobs still holds three entries here, so the next check also shows that a read replaces the
  // earlier result.
  ASSERT_TRUE(Read("", &jobs, &error));
  EXPECT_TRUE(jobs.empty());
  EXPECT_FALSE(ReadPrnFile("/nonexistent/job.prn", &jobs, &error));
  EXPECT_EQ(error.offset, 0u);
}

TEST(PrnReader, HugeHeaderWithoutDataTakesNoHugeBuffer) {
  pb::Job job;
  job.panel_mask = 0x08;
  // 65535 * 65535 is over four billion pixels, claimed by a job of just 28 bytes.
  job.rows = 65535;
  job.columns = 65535;
  job.planes.push_back(pb::Plane{0x08, 0, 0, ""});
  std::vector<PrnJob> jobs;
  PrnError error;
  ASSERT_TRUE(Read(pb::JobBytes(job), &jobs, &error)) << error.reason;
  // The read succeeds but leaves the plane undecoded, so users of pixels have to check this flag
  // first.
  EXPECT_FALSE(jobs[0].planes[0].decoded);
  EXPECT_TRUE(jobs[0].planes[0].pixels.empty());
}

// A broken stream: the bytes, and where and why the reader must stop.
struct Broken {
  const char* name;
  std::string bytes;
  // Compared exactly; it can equal the stream's size when data is missing at the end, as 58 does
  // for an absent second plane record.
  size_t offset;
  const char* reason;  // part of the reason
};

// Overwrites as many bytes as it is given, so later offsets still hold. The job is taken by value,
// which keeps the caller's base job unchanged for the next case.
std::string Patched(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

// Changes only the length field, so a caller who wants the stream to match the new total has to
// cut it too.
std::string WithLength(std::string bytes, uint32_t total) {
  pb::Put32(&bytes, 4, total);
  return bytes;
}

// The data is two coded rows whatever plane_rows says: a height of 1 makes it too long, and 3
// leaves a whole plane short. A window from row 1 of 2 has room for one row, so the second fails
// at byte 58, where its row record starts.
std::string TwoRowPlaneJob(uint8_t encoding, uint16_t first_row, uint16_t plane_rows) {
  pb::Job job;
  job.panel_mask = 0x08;
  job.rows = plane_rows;
  job.columns = 8;
  job.planes.push_back(pb::Plane{0x08, encoding, first_row, kBlackDotRow + kBlackDotRow});
  return pb::JobBytes(job);
}

std::vector<Broken> BrokenStreams() {
  const std::string dot = kBlackDotJob;
  const size_t row = 28;   // the row record of the dot job
  const size_t runs = 56;  // its runs
  pb::Job track_job;
  track_job.tracks = {{1, 3, "ABC"}};
  // The track block starts at byte 20, with its text length at 22 and its text at 24.
  const std::string tracks = pb::JobBytes(track_job);
  pb::Job rewritable;
  rewritable.panel_mask = 0x100;
  rewritable.rows = 1;
  rewritable.columns = 8;
  rewritable.planes.push_back(pb::Plane{0x08, 0, 0, kBlackDotRow});
  rewritable.rewritable_tail = true;
  const std::string rw = pb::JobBytes(rewritable);
  // W = 3: the padding bits of each bit-plane byte are its low five.
  const std::string narrow = OneRowJob(3, Hex("2C010000 0000 0000 0000 0000 0300 0300 0300 0000 "
                                              "0000 0300 0000 0000 0400 88E0E0E00000E00000"));
  // Bit plane 0 set alone on pixel 0 (value 255 has all seven).
  const std::string stray_top =
      OneRowJob(8, Hex("00000000 0100") + Repeat(Hex("0000"), 11) + Hex("81 80 0B 00"));

  // Where a case aims at an inner check, the outer lengths have to agree first: the record cut to
  // 10 bytes also sets the total to 20 + 8 + 10 = 38 and trims the stream. Run code 0D asks for 13
  // bytes where the row has 12 and fails at the code itself, but 0B gives 11 and fails at 58,
  // where the next run is missing. The count of bit plane 7 lies at 28 + 4 + 2 * 7 = 46, hence row
  // + 18.
  return {
      {"truncated header", dot.substr(0, 10), 0, "truncated header: 10 of 20 bytes"},
      {"bad magic", Patched(dot, 0, "XP"), 0, "bad magic"},
      {"bad version", Patched(dot, 2, Hex("03")), 2, "unsupported version 3"},
      {"length past the stream", WithLength(dot, 59), 4, "runs past the end of the stream"},
      {"length shorter than the header", WithLength(dot, 19), 4, "shorter than the header"},
      {"length shorter than the records", WithLength(dot, 57), 24,
       "length 30 runs past the end of the job"},
      {"length longer than the records", WithLength(dot + "X", 59), 58,
       "records end 1 bytes before the end"},
      {"stream cut inside the plane", dot.substr(0, 40), 4, "runs past the end of the stream"},
      {"junk after a job", dot + "junk", 58, "truncated header: 4 of 20 bytes"},
      {"reserved bytes", Patched(dot, 14, Hex("01")), 14, "reserved"},
      {"unknown job flag", Patched(dot, 3, Hex("02")), 3, "unknown job flags 0x02"},
      {"front and back", Patched(dot, 3, Hex("81")), 3, "both the front and the back"},
      {"split on one side", Patched(dot, 3, Hex("40")), 3, "split flag on a one-sided job"},
      {"lamination on a front side", Patched(dot, 3, Hex("90")), 3, "lamination flags"},
      {"unknown track flag", Patched(dot, 8, Hex("10")), 8, "unknown track flags"},
      {"unknown panel mask", Patched(dot, 10, Hex("0002")), 10, "unknown panel mask 0x0200"},
      {"panel missing from the mask", Patched(dot, 10, Hex("10")), 20, "has no K panel"},
      {"more panels than records", Patched(dot, 10, Hex("18")), 58, "plane record 2 runs past"},
      {"unknown panel", Patched(dot, 20, Hex("80")), 20, "unknown panel 0x80"},
      {"unknown encoding", Patched(dot, 21, Hex("01")), 21, "unknown encoding 1"},
      {"whole plane with a first row", Patched(dot, 22, Hex("01")), 22, "starts at row 1"},
      {"window outside the plane", Patched(Patched(dot, 21, Hex("02")), 22, Hex("05")), 22,
       "window starts at row 5, outside the plane of 1 rows"},
      {"window longer than the plane", TwoRowPlaneJob(2, 0, 1), 58,
       "carries more than the plane's 1 rows"},
      {"window running off the plane's end", TwoRowPlaneJob(2, 1, 2), 58,
       "carries more than the plane's 2 rows"},
      {"whole plane short of rows", TwoRowPlaneJob(0, 0, 3), 24, "carries 2 of the plane's 3 rows"},
      {"bad run code 00", Patched(dot, runs, Hex("00")), runs, "bad run code 0x00"},
      {"bad run code 01", Patched(dot, runs, Hex("01")), runs, "bad run code 0x01"},
      {"bad run code 80", Patched(dot, runs, Hex("80")), runs, "bad run code 0x80"},
      {"repeat past the row's end", Patched(dot, runs, Hex("0D")), runs,
       "repeat run of 13 bytes crosses the end of the row (12 bytes left)"},
      {"literal past the row's end", Patched(dot, runs, Hex("8D")), runs,
       "literal run of 13 bytes crosses"},
      {"short repeat inside the row", Patched(dot, runs, Hex("02")), runs,
       "repeat run of 2 bytes before the end of the row"},
      {"runs short of the row", Patched(dot, runs, Hex("0B")), 58, "after 11 of the row's 12"},
      {"record ends inside the row record",
       WithLength(Patched(dot, 24, Hex("0A")), 38).substr(0, 38), 28, "inside the 28-byte row"},
      {"row sum", Patched(dot, row, Hex("FE")), row,
       "row sum is 254, but the pixels add up to 255"},
      {"row count", Patched(dot, row + 4 + 2 * 7, Hex("02")), row + 18,
       "count of bit plane 7 is 2, but the row sets 1"},
      {"padding bits", Patched(narrow, 57, Hex("F0")), 57, "padding bits beyond column 2"},
      {"not a thermometer code", stray_top, 57, "bit plane 0 is set without bit plane 1"},
      {"track block cut off", WithLength(tracks.substr(0, 2000), 2000), 20, "track block 0x01"},
      {"track out of order", Patched(tracks, 20, Hex("02")), 20, "track 0x02 where track 0x01"},
      {"track text too long", Patched(tracks, 22, Hex("0010")), 22, "outside 1 to 4095"},
      {"track text with a zero", Patched(tracks, 25, Hex("00")), 25, "zero byte"},
      {"track junk after the text", Patched(tracks, 100, "x"), 100, "not 0"},
      {"rewritable tail not zero", Patched(rw, 62, "x"), 62, "closing bytes"},
      {"rewritable tail missing", WithLength(rw.substr(0, 60), 60), 58, "8 closing zero bytes"},
      {"second plane of a panel",
       pb::JobBytes(pb::Job{
           0, 0x18, 1, 8, {}, {{0x08, 0, 0, kBlackDotRow}, {0x08, 0, 0, kBlackDotRow}}, false}),
       58, "second K plane"},
  };
}

TEST(PrnReader, BrokenStreamsFailAtTheFirstFaultWithItsReason) {
  for (const Broken& c : BrokenStreams()) {
    std::vector<PrnJob> jobs;
    PrnError error;
    // EXPECT rather than ASSERT lets the remaining cases run after one fails.
    EXPECT_FALSE(Read(c.bytes, &jobs, &error)) << c.name;
    EXPECT_EQ(error.offset, c.offset) << c.name << ": " << error.reason;
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.name << ": " << error.reason;
  }
}

TEST(PrnReader, EveryCutAndEveryFlippedByteGivesAnErrorOrAJobButNeverACrash) {
  const uint32_t width = 21, rows = 5;
  std::vector<uint8_t> plane(width * rows);
  // The narrowing wraps the product at 256, which spreads the levels. Width 21 takes 3 bytes a bit
  // plane and leaves 3 padding bits in the last.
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
  // The unchanged job must read, or the failures below would prove nothing.
  ASSERT_TRUE(Read(bytes, &jobs, &error)) << error.offset << ": " << error.reason;
  // Starts at 1 because the empty stream is valid. Each shorter prefix has to fail: under 20 bytes
  // the header is cut, and from there on total_length exceeds what is left.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(Read(bytes.substr(0, cut), &jobs, &error)) << cut;
    // The fault may lie at the cut itself, one past the last byte.
    EXPECT_LE(error.offset, cut);
  }
  // Flip each byte outside the track text, one at a time; the fault must be found unless the
  // flipped byte still makes a consistent job.
  for (size_t at = 0; at < bytes.size(); at += (at >= 24 && at < 4120) ? 97 : 1) {
    std::string bad = bytes;
    // XOR with a nonzero value changes the byte whatever it held.
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    // A flip that still reads is accepted. The first text byte, '1' (0x31), becomes 'k' (0x6B),
    // which is again a nonzero character.
    if (!Read(bad, &jobs, &error)) {
      EXPECT_LT(error.offset, bad.size()) << at;
      EXPECT_FALSE(error.reason.empty()) << at;
    }
  }
}

}  // namespace
