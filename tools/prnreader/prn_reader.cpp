// prn_reader.cpp - Reads and checks PRN page jobs, decoding every plane back to 8-bit levels.
//
// Nothing here trusts a size from the stream: every read is checked against the end of the job
// (and the job against the end of the input) first, and a plane's pixel buffer is only taken
// when the plane is small enough to keep.
#include "prn_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "status_reply.h"

namespace {

// 'Read16()' - A little-endian 16-bit field, as every multi-byte field of the job is.
uint16_t Read16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// 'Read32()' - A little-endian 32-bit field.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// 'Format()' - A reason text; every format in this file is a literal of this file.
std::string Format(const char* format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// 'Fail()' - Record the first fault and return false, so that callers can return Fail(...).
bool Fail(PrnError* error, size_t offset, std::string reason) {
  if (error) {
    error->offset = offset;
    error->reason = std::move(reason);
  }
  return false;
}

// A pixel's level: 32 for each thermometer plane it sets, then 16, 8, 4, 2, 1.
constexpr uint32_t kPlaneWeight[kBitPlaneCount] = {32, 32, 32, 32, 32, 32, 32, 16, 8, 4, 2, 1};

// Each bit-plane byte as eight bytes of 0 or 1, the leftmost pixel (bit 0x80) first in memory.
constexpr auto kSpread = [] {
  std::array<uint64_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    for (int pixel = 0; pixel < 8; ++pixel) {
      const int lane = std::endian::native == std::endian::little ? pixel : 7 - pixel;
      if (b & (0x80 >> pixel)) table[b] |= uint64_t{1} << (8 * lane);
    }
  }
  return table;
}();

// Set bits per byte: a table, since a generic x86-64 build has no popcount instruction.
constexpr auto kBitCount = [] {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    table[b] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(b)));
  return table;
}();

// The byte window of one job: every read of the job stays below end.
struct JobBytes {
  const uint8_t* data;
  size_t end;
  bool Has(size_t pos, size_t count) const { return pos <= end && count <= end - pos; }
};

// Decodes the rows of one plane record, one row record and its runs at a time.
class PlaneDecoder {
 public:
  // 'PlaneDecoder()' - Set up the decoder of one plane record of a job of rows x columns pixels.
  PlaneDecoder(const uint8_t* data, uint16_t rows, uint16_t columns, PrnPlane* plane)
      : data_(data),
        rows_(rows),
        columns_(columns),
        plane_(plane),
        bytes_per_plane_((columns + 7u) / 8u),
        sequence_(kBitPlaneCount * bytes_per_plane_),
        values_(8 * bytes_per_plane_) {}

  // 'DecodeRows()' - Read the record's rows from pos to end into the plane; false at a fault.
  bool DecodeRows(size_t pos, size_t end, PrnError* error) {
    const char* name = PrnPanelName(plane_->panel);
    uint32_t row = plane_->first_row;
    while (pos < end) {
      if (row >= rows_) {
        return Fail(error, pos,
                    Format("%s plane record carries more than the plane's %u rows", name, rows_));
      }
      if (!DecodeRow(pos, end, row, error)) return false;
      ++row;
      ++plane_->window_rows;
    }
    return true;
  }

 private:
  // 'ReadRuns()' - Fill sequence_ from the runs after the row record at pos; next goes past them.
  bool ReadRuns(size_t pos, size_t end, uint32_t row, size_t* next, PrnError* error) {
    const char* name = PrnPanelName(plane_->panel);
    const size_t total = sequence_.size();
    size_t filled = 0;
    while (filled < total) {
      if (pos >= end) {
        return Fail(error, pos,
                    Format("%s plane row %u: the record ends after %zu of the row's %zu bytes",
                           name, row, filled, total));
      }
      const uint8_t control = data_[pos];
      if (control == 0x00 || control == 0x01 || control == 0x80) {
        return Fail(error, pos, Format("%s plane row %u: bad run code 0x%02X", name, row, control));
      }
      const size_t left = total - filled;
      if (control > 0x80) {
        const size_t count = control - 0x80u;
        if (count > left) {
          return Fail(error, pos,
                      Format("%s plane row %u: literal run of %zu bytes crosses the end of the "
                             "row (%zu bytes left)",
                             name, row, count, left));
        }
        if (end - pos - 1 < count) {
          return Fail(error, pos,
                      Format("%s plane row %u: literal run of %zu bytes is cut off by the end "
                             "of the record",
                             name, row, count));
        }
        std::memcpy(sequence_.data() + filled, data_ + pos + 1, count);
        filled += count;
        pos += 1 + count;
      } else {
        const size_t count = control;
        if (count > left) {
          return Fail(error, pos,
                      Format("%s plane row %u: repeat run of %zu bytes crosses the end of the "
                             "row (%zu bytes left)",
                             name, row, count, left));
        }
        if (count < 4 && count != left) {
          return Fail(error, pos,
                      Format("%s plane row %u: repeat run of %zu bytes before the end of the row",
                             name, row, count));
        }
        if (end - pos < 2) {
          return Fail(
              error, pos,
              Format("%s plane row %u: repeat run is cut off by the end of the record", name, row));
        }
        std::memset(sequence_.data() + filled, data_[pos + 1], count);
        filled += count;
        pos += 2;
      }
    }
    *next = pos;
    return true;
  }

  // 'SequenceOffset()' - The stream offset of byte index of the row whose runs start at runs.
  size_t SequenceOffset(size_t runs, size_t index) const {
    size_t filled = 0;
    for (;;) {
      const uint8_t control = data_[runs];
      const size_t count = control > 0x80 ? control - 0x80u : control;
      if (index < filled + count) {
        return control > 0x80 ? runs + 1 + (index - filled) : runs + 1;
      }
      filled += count;
      runs += control > 0x80 ? 1 + count : 2;
    }
  }

  // 'CheckBits()' - Check one row's bit planes: padding, thermometer code, plane counts, row sum.
  bool CheckBits(size_t record, uint32_t row, PrnError* error) {
    const char* name = PrnPanelName(plane_->panel);
    const size_t n = bytes_per_plane_;
    const size_t runs = record + kRowRecordSize;
    if (columns_ % 8 != 0) {
      const uint8_t padding = static_cast<uint8_t>(0xFFu >> (columns_ % 8));
      for (int k = 0; k < kBitPlaneCount; ++k) {
        const size_t index = k * n + n - 1;
        if (sequence_[index] & padding) {
          return Fail(error, SequenceOffset(runs, index),
                      Format("%s plane row %u: padding bits beyond column %u are set in bit "
                             "plane %d",
                             name, row, columns_ - 1, k));
        }
      }
    }
    // A pixel that sets thermometer plane k sets every plane above it up to 6.
    for (int k = 0; k + 1 < kThermometerPlaneCount; ++k) {
      for (size_t j = 0; j < n; ++j) {
        const uint8_t stray = sequence_[k * n + j] & ~sequence_[(k + 1) * n + j];
        if (stray) {
          const uint32_t column = static_cast<uint32_t>(j * 8 + std::countl_zero(stray));
          return Fail(error, SequenceOffset(runs, k * n + j),
                      Format("%s plane row %u, column %u: bit plane %d is set without bit "
                             "plane %d (not a thermometer code)",
                             name, row, column, k, k + 1));
        }
      }
    }
    uint32_t set[kBitPlaneCount] = {};
    for (int k = 0; k < kBitPlaneCount; ++k) {
      for (size_t j = 0; j < n; ++j) set[k] += kBitCount[sequence_[k * n + j]];
      const uint16_t count = Read16(data_ + record + 4 + 2 * k);
      if (count != set[k]) {
        return Fail(error, record + 4 + 2 * k,
                    Format("%s plane row %u: count of bit plane %d is %u, but the row sets %u "
                           "pixels in it",
                           name, row, k, count, set[k]));
      }
    }
    // With the thermometer code intact a pixel's level is 32 for each of planes 0 to 6 that it
    // sets plus its five low bits, so the row sum follows from the counts.
    uint64_t sum = 0;
    for (int k = 0; k < kBitPlaneCount; ++k) sum += uint64_t{set[k]} * kPlaneWeight[k];
    for (size_t j = 0; j < n; ++j) {
      uint8_t any = 0;
      for (int k = 0; k < kBitPlaneCount; ++k) any |= sequence_[k * n + j];
      plane_->inked_pixels += kBitCount[any];
    }
    plane_->value_sum += sum;
    const uint32_t stored = Read32(data_ + record);
    if (stored != sum) {
      return Fail(error, record,
                  Format("%s plane row %u: row sum is %u, but the pixels add up to %llu", name, row,
                         stored, static_cast<unsigned long long>(sum)));
    }
    return true;
  }

  // 'StoreLevels()' - Turn the row's bit planes into 8-bit levels, eight pixels at a time.
  //
  // Each bit-plane byte spreads to one 0/1 byte per pixel, the thermometer planes add up to the top
  // three bits and the low planes fall into place below them, with no carry between pixels.
  void StoreLevels(uint32_t row) {
    const size_t n = bytes_per_plane_;
    for (size_t j = 0; j < n; ++j) {
      uint64_t top = 0;
      for (int k = 0; k < kThermometerPlaneCount; ++k) top += kSpread[sequence_[k * n + j]];
      uint64_t levels = top << 5;
      for (int k = kThermometerPlaneCount; k < kBitPlaneCount; ++k) {
        levels |= kSpread[sequence_[k * n + j]] << (kBitPlaneCount - 1 - k);
      }
      std::memcpy(values_.data() + 8 * j, &levels, 8);
    }
    std::memcpy(plane_->pixels.data() + size_t{row} * columns_, values_.data(), columns_);
  }

  // 'DecodeRow()' - Decode the row record at pos with its runs and store its levels; pos moves on.
  bool DecodeRow(size_t& pos, size_t end, uint32_t row, PrnError* error) {
    if (end - pos < kRowRecordSize) {
      return Fail(error, pos,
                  Format("%s plane row %u: the record ends inside the 28-byte row record",
                         PrnPanelName(plane_->panel), row));
    }
    size_t next = 0;
    if (!ReadRuns(pos + kRowRecordSize, end, row, &next, error)) return false;
    if (!CheckBits(pos, row, error)) return false;
    if (plane_->decoded && columns_ > 0) StoreLevels(row);
    pos = next;
    return true;
  }

  const uint8_t* data_;
  uint16_t rows_;
  uint16_t columns_;
  PrnPlane* plane_;
  size_t bytes_per_plane_;
  std::vector<uint8_t> sequence_;  // the row's 12 bit planes, back to back
  std::vector<uint8_t> values_;    // the row's decoded pixels, rounded up to whole bytes
};

// 'CheckHeader()' - Read the job header at pos into job and check every field it can check alone.
bool CheckHeader(const uint8_t* data, size_t size, size_t pos, PrnJob* job, PrnError* error) {
  if (size - pos < kPrnHeaderSize) {
    return Fail(error, pos,
                Format("truncated header: %zu of %u bytes", size - pos, kPrnHeaderSize));
  }
  const uint8_t* h = data + pos;
  if (h[0] != kPrnMagic0 || h[1] != kPrnMagic1) {
    return Fail(error, pos,
                Format("bad magic 0x%02X 0x%02X (a job starts with \"CP\")", h[0], h[1]));
  }
  job->offset = pos;
  job->version = h[kPrnVersionAt];
  job->job_flags = h[kPrnJobFlagsAt];
  job->total_length = Read32(h + kPrnTotalLengthAt);
  job->track_flags = Read16(h + kPrnTrackFlagsAt);
  job->panel_mask = Read16(h + kPrnPanelMaskAt);
  job->rows = Read16(h + kPrnRowsAt);
  job->columns = Read16(h + kPrnColumnsAt);
  job->tracks.clear();
  job->planes.clear();
  job->rewritable_tail = false;
  if (job->version != kPrnVersion) {
    return Fail(error, pos + kPrnVersionAt,
                Format("unsupported version %u (expected %u)", job->version, kPrnVersion));
  }
  if (job->total_length < kPrnHeaderSize) {
    return Fail(error, pos + kPrnTotalLengthAt,
                Format("total_length %u is shorter than the header", job->total_length));
  }
  if (job->total_length > size - pos) {
    return Fail(error, pos + kPrnTotalLengthAt,
                Format("total_length %u runs past the end of the stream (%zu bytes left)",
                       job->total_length, size - pos));
  }
  if (Read16(h + kPrnReserved1At) != 0 || Read16(h + kPrnReserved2At) != 0) {
    return Fail(error, Read16(h + kPrnReserved1At) ? pos + kPrnReserved1At : pos + kPrnReserved2At,
                "reserved header bytes are not 0");
  }
  const size_t flags_at = pos + kPrnJobFlagsAt;
  const uint8_t flags = job->job_flags;
  if (flags & ~kPrnKnownJobFlags) {
    return Fail(error, flags_at, Format("unknown job flags 0x%02X", flags & ~kPrnKnownJobFlags));
  }
  if ((flags & kPrnFlagBackSide) && (flags & kPrnFlagFrontSide)) {
    return Fail(error, flags_at, "job flags mark both the front and the back side");
  }
  if ((flags & kPrnFlagSplit) && !(flags & (kPrnFlagBackSide | kPrnFlagFrontSide))) {
    return Fail(error, flags_at, "split flag on a one-sided job");
  }
  constexpr uint8_t kLamination = kPrnFlagLaminateReverseSide | kPrnFlagLaminatePrintedSide;
  if ((flags & kPrnFlagFrontSide) && (flags & kLamination)) {
    return Fail(error, flags_at, "lamination flags on the front side of a two-sided card");
  }
  if (job->track_flags & ~kPrnKnownTracks) {
    return Fail(error, pos + kPrnTrackFlagsAt,
                Format("unknown track flags 0x%04X", job->track_flags));
  }
  const uint16_t mask = job->panel_mask;
  if (mask != kPrnRewritableMask && (mask & ~kPrnKnownPanels)) {
    return Fail(error, pos + kPrnPanelMaskAt, Format("unknown panel mask 0x%04X", mask));
  }
  if (mask == 0 && (flags & ~kPrnFlagBackSide)) {
    return Fail(error, flags_at,
                Format("encoding-only job with job flags 0x%02X (only the back-side bit belongs "
                       "there)",
                       flags));
  }
  return true;
}

// 'ReadTracks()' - Read and check the magnetic-track blocks the header's track flags announce.
bool ReadTracks(const JobBytes& bytes, size_t* pos, PrnJob* job, PrnError* error) {
  for (uint8_t bit = kTrackBit1; bit <= kTrackBitJis; bit <<= 1) {
    if (!(job->track_flags & bit)) continue;
    const size_t at = *pos;
    if (!bytes.Has(at, kTrackBlockSize)) {
      return Fail(error, at,
                  Format("track block 0x%02X runs past the end of the job (total_length %u)", bit,
                         job->total_length));
    }
    const uint8_t* b = bytes.data + at;
    PrnTrack track{b[0], b[kTrackCoercivityAt], Read16(b + kTrackTextLengthAt), std::string(), at};
    if (track.track != bit) {
      return Fail(
          error, at,
          Format("track block says track 0x%02X where track 0x%02X was due", track.track, bit));
    }
    constexpr size_t kTextBytes = kTrackBlockTextSize;
    if (track.text_length == 0 || track.text_length >= kTextBytes) {
      return Fail(error, at + kTrackTextLengthAt,
                  Format("track 0x%02X text length %u is outside 1 to %zu", bit, track.text_length,
                         kTextBytes - 1));
    }
    const uint8_t* text = b + kTrackTextAt;
    const uint8_t* zero = std::find(text, text + track.text_length, 0);
    if (zero != text + track.text_length) {
      return Fail(error, at + kTrackTextAt + (zero - text),
                  Format("track 0x%02X text holds a zero byte within its length", bit));
    }
    const uint8_t* stray =
        std::find_if(text + track.text_length, text + kTextBytes, [](uint8_t c) { return c != 0; });
    if (stray != text + kTextBytes) {
      return Fail(error, at + kTrackTextAt + (stray - text),
                  Format("track 0x%02X block has bytes after its text that are not 0", bit));
    }
    track.text.assign(reinterpret_cast<const char*>(text), track.text_length);
    job->tracks.push_back(std::move(track));
    *pos = at + kTrackBlockSize;
  }
  return true;
}

// 'ReadPlane()' - Read one plane record at *pos, decode its rows and check them against the header.
bool ReadPlane(const JobBytes& bytes, size_t* pos, PrnJob* job, uint16_t* seen,
               uint64_t* pixel_budget, PrnError* error) {
  const size_t at = *pos;
  if (!bytes.Has(at, kPlaneRecordHeadSize)) {
    return Fail(error, at,
                Format("plane record %zu runs past the end of the job (total_length %u)",
                       job->planes.size() + 1, job->total_length));
  }
  const uint8_t* head = bytes.data + at;
  PrnPlane plane;
  plane.panel = head[kPlanePanelAt];
  plane.encoding = head[kPlaneEncodingAt];
  plane.first_row = Read16(head + kPlaneFirstRowAt);
  plane.length = Read32(head + kPlaneLengthAt);
  plane.offset = at;
  plane.window_rows = 0;
  const char* name = PrnPanelName(plane.panel);
  const uint16_t wanted =
      job->panel_mask == kPrnRewritableMask ? uint16_t{kPanelK} : job->panel_mask;
  if (std::popcount(plane.panel) != 1 || !(plane.panel & kPrnKnownPanels)) {
    return Fail(error, at, Format("unknown panel 0x%02X", plane.panel));
  }
  if (*seen & plane.panel) {
    return Fail(error, at, Format("second %s plane record", name));
  }
  if (!(wanted & plane.panel)) {
    return Fail(error, at,
                Format("%s plane record, but the panel mask 0x%04X has no %s panel", name,
                       job->panel_mask, name));
  }
  *seen |= plane.panel;
  if (plane.encoding != kEncodingWholePlane && plane.encoding != kEncodingWindow) {
    return Fail(error, at + kPlaneEncodingAt,
                Format("%s plane: unknown encoding %u", name, plane.encoding));
  }
  if (plane.encoding == kEncodingWholePlane && plane.first_row != 0) {
    return Fail(error, at + kPlaneFirstRowAt,
                Format("%s plane: whole-plane record starts at row %u", name, plane.first_row));
  }
  if (plane.length > 0 && plane.first_row >= job->rows) {
    return Fail(error, at + kPlaneFirstRowAt,
                Format("%s plane: %s starts at row %u, outside the plane of %u rows", name,
                       plane.encoding == kEncodingWindow ? "window" : "record", plane.first_row,
                       job->rows));
  }
  const size_t data = at + kPlaneRecordHeadSize;
  if (!bytes.Has(data, plane.length)) {
    return Fail(error, at + kPlaneLengthAt,
                Format("%s plane: length %u runs past the end of the job (total_length %u)", name,
                       plane.length, job->total_length));
  }

  const uint64_t pixels = uint64_t{job->rows} * job->columns;
  if (pixels <= kPrnMaxDecodedPlanePixels && pixels <= *pixel_budget) {
    try {
      plane.pixels.assign(pixels, 0);
      plane.decoded = true;
      *pixel_budget -= pixels;
    } catch (const std::bad_alloc&) {
      plane.pixels = std::vector<uint8_t>();
    }
  }
  try {
    PlaneDecoder decoder(bytes.data, job->rows, job->columns, &plane);
    if (!decoder.DecodeRows(data, data + plane.length, error)) return false;
  } catch (const std::bad_alloc&) {
    return Fail(error, at, Format("%s plane: out of memory for its row buffers", name));
  }
  if (plane.encoding == kEncodingWholePlane && plane.window_rows != 0 &&
      plane.window_rows != job->rows) {
    return Fail(error, at + kPlaneLengthAt,
                Format("%s plane: whole-plane record carries %u of the plane's %u rows", name,
                       plane.window_rows, job->rows));
  }
  job->planes.push_back(std::move(plane));
  *pos = data + job->planes.back().length;
  return true;
}

// 'ReadJob()' - Read one job at *pos: header, track blocks, plane records and closing bytes.
bool ReadJob(const uint8_t* data, size_t size, size_t* pos, PrnJob* job, uint64_t* pixel_budget,
             PrnError* error) {
  if (!data && size) return Fail(error, 0, "no input");
  if (*pos > size) return Fail(error, *pos, "read position lies past the end of the stream");
  if (!CheckHeader(data, size, *pos, job, error)) return false;
  const JobBytes bytes{data, *pos + job->total_length};
  size_t at = *pos + kPrnHeaderSize;
  if (!ReadTracks(bytes, &at, job, error)) return false;

  const bool rewritable = job->panel_mask == kPrnRewritableMask;
  const int records = rewritable ? 1 : std::popcount(job->panel_mask);
  uint16_t seen = 0;
  for (int i = 0; i < records; ++i) {
    if (!ReadPlane(bytes, &at, job, &seen, pixel_budget, error)) return false;
  }
  if (rewritable) {
    if (!bytes.Has(at, kPrnRewritableTailSize)) {
      return Fail(error, at,
                  Format("the 8 closing zero bytes of a rewritable-card job run past the end of "
                         "the job (total_length %u)",
                         job->total_length));
    }
    for (uint32_t i = 0; i < kPrnRewritableTailSize; ++i) {
      if (data[at + i] != 0) {
        return Fail(error, at + i, "closing bytes of a rewritable-card job are not 0");
      }
    }
    at += kPrnRewritableTailSize;
    job->rewritable_tail = true;
  }
  if (at != bytes.end) {
    return Fail(error, at,
                Format("the job's records end %zu bytes before the end that total_length %u "
                       "gives",
                       bytes.end - at, job->total_length));
  }
  *pos = at;
  return true;
}

}  // namespace

// 'ReadPrnJob()' - Read one job starting at *pos; on success *pos is just past it.
bool ReadPrnJob(const uint8_t* data, size_t size, size_t* pos, PrnJob* job, PrnError* error) {
  uint64_t budget = kPrnMaxDecodedStreamPixels;
  return ReadJob(data, size, pos, job, &budget, error);
}

// 'SkipStatusRequests()' - Step over whole status requests at *pos.
size_t SkipStatusRequests(const uint8_t* data, size_t size, size_t* pos) {
  size_t skipped = 0;
  while (size - *pos >= kStatusRequestSize &&
         std::memcmp(data + *pos, kStatusRequest, kStatusRequestSize) == 0) {
    *pos += kStatusRequestSize;
    ++skipped;
  }
  return skipped;
}

// 'ReadPrnStream()' - Read every job of a stream; an empty stream has no job and is valid. The
// status requests between jobs are stepped over.
bool ReadPrnStream(const uint8_t* data, size_t size, std::vector<PrnJob>* jobs, PrnError* error) {
  jobs->clear();
  uint64_t budget = kPrnMaxDecodedStreamPixels;
  size_t pos = 0;
  while (SkipStatusRequests(data, size, &pos), pos < size) {
    PrnJob job;
    if (!ReadJob(data, size, &pos, &job, &budget, error)) return false;
    jobs->push_back(std::move(job));
  }
  return true;
}

// 'ReadPrnFile()' - Read every job of a file; a file that cannot be read is an error at offset 0.
bool ReadPrnFile(const std::string& path, std::vector<PrnJob>* jobs, PrnError* error) {
  jobs->clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Fail(error, 0, "cannot open " + path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  const int failure = ReadPrnBytes(file, &bytes);
  std::fclose(file);
  if (failure == kPrnOutOfMemory) return Fail(error, 0, "out of memory reading " + path);
  if (failure != 0) return Fail(error, 0, "cannot read " + path + ": " + std::strerror(failure));
  return ReadPrnStream(bytes.data(), bytes.size(), jobs, error);
}

// 'ReadPrnBytes()' - Read an open file (or standard input) to its end into bytes.
int ReadPrnBytes(FILE* file, std::vector<uint8_t>* bytes) {
  // stdio rather than a stream: a read error (a directory, a vanished disk) is a result here,
  // never an exception.
  uint8_t chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    try {
      bytes->insert(bytes->end(), chunk, chunk + got);
    } catch (const std::bad_alloc&) {
      return kPrnOutOfMemory;
    }
  }
  if (!std::ferror(file)) return 0;
  return errno != 0 ? errno : EIO;
}

// 'FindPlane()' - The plane of a job with this panel bit, or nullptr.
const PrnPlane* FindPlane(const PrnJob& job, uint8_t panel) {
  for (const PrnPlane& plane : job.planes) {
    if (plane.panel == panel) return &plane;
  }
  return nullptr;
}

// 'PrnPanelName()' - The panel's letter, or "?" for anything else.
const char* PrnPanelName(uint8_t panel) {
  switch (panel) {
    case kPanelY:
      return "Y";
    case kPanelM:
      return "M";
    case kPanelC:
      return "C";
    case kPanelK:
      return "K";
    case kPanelO:
      return "O";
    case kPanelB:
      return "B";
    case kPanelF:
      return "F";
    default:
      return "?";
  }
}
