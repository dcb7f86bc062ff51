// prn_builder.cpp - PRN jobs for the tests, built from plain pixel rows.
#include "prn_builder.h"

namespace pb {

namespace {

// Turns plain pixel rows into job bytes. JobBytes lays out a 20-byte header, the track blocks, the
// plane records and an optional zero tail, in that order. It takes plane data as already encoded,
// so EncodeRows or WholePlane has to run first. EncodeRow splits a row into 12 bit planes and
// run-codes them behind a 28-byte row record. Fields are little-endian; the Append helpers grow
// the string, while the Put helpers overwrite bytes that must already exist.
void Append16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Append32(std::string* out, uint32_t value) {
  Append16(out, value & 0xFFFF);
  Append16(out, value >> 16);
}

// Planes 0 to 6 are a thermometer code of the top three bits, filling from plane 6 down to 0;
// planes 7 to 11 hold the low five bits, highest first. Level 100 has top 3 and low bits 4, so it
// sets planes 4, 5, 6 and 9.
bool BitSet(uint8_t value, int plane) {
  const int top = value >> 5;
  if (plane < 7) return top >= 7 - plane;
  return value & (0x10 >> (plane - 7));
}

}  // namespace

std::string EncodeRow(const uint8_t* values, uint32_t width) {
  const size_t n = (width + 7) / 8;
  // The planes lie one after another, n bytes each, so a run may cross from one plane into the
  // next.
  std::string sequence(12 * n, '\0');
  uint32_t sum = 0;
  uint32_t counts[12] = {};
  for (uint32_t c = 0; c < width; ++c) {
    sum += values[c];
    for (int k = 0; k < 12; ++k) {
      if (!BitSet(values[c], k)) continue;
      sequence[k * n + c / 8] = static_cast<char>(sequence[k * n + c / 8] | (0x80 >> (c % 8)));
      ++counts[k];
    }
  }
  std::string out;
  Append32(&out, sum);
  for (uint32_t count : counts) Append16(&out, count);

  std::string literal;
  auto flush = [&] {
    // A literal code is 0x80 plus the length, so 127 is the longest piece one code byte can hold.
    for (size_t i = 0; i < literal.size(); i += 127) {
      const std::string piece = literal.substr(i, 127);
      out.push_back(static_cast<char>(0x80 + piece.size()));
      out += piece;
    }
    literal.clear();
  };
  for (size_t i = 0; i < sequence.size();) {
    size_t same = 1;
    while (i + same < sequence.size() && sequence[i + same] == sequence[i] && same < 127) ++same;
    if (same >= 4) {
      flush();
      out.push_back(static_cast<char>(same));
      out.push_back(sequence[i]);
    } else {
      literal.append(sequence, i, same);
    }
    i += same;
  }
  flush();
  return out;
}

std::string EncodeRows(const std::vector<uint8_t>& plane, uint32_t width, uint32_t first,
                       uint32_t count) {
  std::string out;
  for (uint32_t r = first; r < first + count; ++r)
    out += EncodeRow(&plane[size_t{r} * width], width);
  return out;
}

Plane WholePlane(uint8_t panel, const std::vector<uint8_t>& plane, uint32_t width, uint32_t rows) {
  return Plane{panel, 0, 0, EncodeRows(plane, width, 0, rows)};
}

std::string JobBytes(const Job& job) {
  std::string out = "CP";
  out.push_back(2);
  out.push_back(static_cast<char>(job.flags));
  Append32(&out, 0);  // total_length, set below
  uint16_t track_flags = 0;
  for (const Track& track : job.tracks) track_flags |= track.track;
  Append16(&out, track_flags);
  Append16(&out, job.panel_mask);
  Append32(&out, 0);
  Append16(&out, job.rows);
  Append16(&out, job.columns);
  for (const Track& track : job.tracks) {
    out.push_back(static_cast<char>(track.track));
    out.push_back(static_cast<char>(track.coercivity));
    // Stores the text's own length; the padding to 4096 bytes follows.
    Append16(&out, static_cast<uint32_t>(track.text.size()));
    std::string text = track.text;
    text.resize(4096, '\0');
    out += text;
  }
  for (const Plane& plane : job.planes) {
    out.push_back(static_cast<char>(plane.panel));
    out.push_back(static_cast<char>(plane.encoding));
    Append16(&out, plane.first_row);
    Append32(&out, static_cast<uint32_t>(plane.data.size()));
    out += plane.data;
  }
  if (job.rewritable_tail) out.append(8, '\0');
  // Set last, because the total counts every record and the tail.
  Put32(&out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

void Put16(std::string* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = static_cast<char>(value & 0xFF);
  (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string* bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

}  // namespace pb
