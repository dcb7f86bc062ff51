// prn_samples.cpp - Hand-made PRN bytes: the dot job, row examples and broken streams.
#include "prn_samples.h"

#include <cstdlib>

#include "prn_builder.h"

namespace pb {

// 'Hex()' - "43 50 02" to bytes; blanks are skipped.
std::string Hex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    i += 2;
  }
  return out;
}

// 'Repeat()' - The text written times times.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// 'BlackDotRow()' - The encoded row of 8 pixels whose first one is full black.
std::string BlackDotRow() {
  return Hex("FF000000") + Repeat(Hex("0100"), 12) + Hex("0C80");
}

// 'BlackDotJob()' - The 58-byte job of ribbon K: one row of 8 pixels, the first one full black.
std::string BlackDotJob() {
  return Hex("43 50 02 00 3A 00 00 00 00 00 08 00 00 00 00 00 01 00 08 00 08 00 00 00 1E 00 00 "
             "00") +
         BlackDotRow();
}

// 'OneRowJob()' - A job with one K plane of one row holding this encoded row.
std::string OneRowJob(uint16_t columns, const std::string& row) {
  pb::Job job;
  job.panel_mask = 0x08;
  job.rows = 1;
  job.columns = columns;
  job.planes.push_back(pb::Plane{0x08, 0, 0, row});
  return pb::JobBytes(job);
}

namespace {

// 'Patched()' - The bytes with those at at replaced.
std::string Patched(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

// 'WithLength()' - The bytes with total_length set to total.
std::string WithLength(std::string bytes, uint32_t total) {
  pb::Put32(&bytes, 4, total);
  return bytes;
}

// 'TwoRowPlaneJob()' - A K job of two black-dot rows in one record of this encoding.
std::string TwoRowPlaneJob(uint8_t encoding, uint16_t first_row, uint16_t plane_rows) {
  pb::Job job;
  job.panel_mask = 0x08;
  job.rows = plane_rows;
  job.columns = 8;
  job.planes.push_back(pb::Plane{0x08, encoding, first_row, BlackDotRow() + BlackDotRow()});
  return pb::JobBytes(job);
}

}  // namespace

// 'BrokenStreams()' - Broken PRN streams, each with the offset and reason the reader must give.
std::vector<Broken> BrokenStreams() {
  const std::string dot = BlackDotJob();
  const std::string kBlackDotRow = BlackDotRow();
  const size_t row = 28;   // the row record of the dot job
  const size_t runs = 56;  // its runs
  pb::Job track_job;
  track_job.tracks = {{1, 3, "ABC"}};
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

}  // namespace pb
