// prn_builder.cpp - PRN jobs for the tests, built from plain pixel rows.
#include "prn_builder.h"

#include <algorithm>

namespace pb {

namespace {

// 'Append16()' - Append a little-endian 16-bit field.
void Append16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

// 'Append32()' - Append a little-endian 32-bit field.
void Append32(std::string* out, uint32_t value) {
  Append16(out, value & 0xFFFF);
  Append16(out, value >> 16);
}

// 'BitSet()' - Whether a pixel of this level sets bit plane plane (0-6 thermometer, 7-11 low bits).
bool BitSet(uint8_t value, int plane) {
  const int top = value >> 5;
  if (plane < 7) return top >= 7 - plane;
  return value & (0x10 >> (plane - 7));
}

}  // namespace

// 'EncodeRow()' - The row record and runs of one row of width pixels.
std::string EncodeRow(const uint8_t* values, uint32_t width) {
  const size_t n = (width + 7) / 8;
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

// 'EncodeRows()' - Rows first to first + count - 1 of a plane of the given width, encoded.
std::string EncodeRows(const std::vector<uint8_t>& plane, uint32_t width, uint32_t first,
                       uint32_t count) {
  std::string out;
  for (uint32_t r = first; r < first + count; ++r)
    out += EncodeRow(&plane[size_t{r} * width], width);
  return out;
}

// 'WholePlane()' - A whole-plane record of the plane.
Plane WholePlane(uint8_t panel, const std::vector<uint8_t>& plane, uint32_t width, uint32_t rows) {
  return Plane{panel, 0, 0, EncodeRows(plane, width, 0, rows)};
}

// 'JobBytes()' - The job's bytes, total_length and track_flags filled in.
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
  Put32(&out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

// 'Put16()' - Overwrite a little-endian 16-bit field at at.
void Put16(std::string* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = static_cast<char>(value & 0xFF);
  (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

// 'Put32()' - Overwrite a little-endian 32-bit field at at.
void Put32(std::string* bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

}  // namespace pb

namespace pb {

namespace {

// 5 x 7 glyphs, one byte per row, bit 4 the leftmost pixel.
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
};

// 'FillRect()' - Set the rectangle [x0, x1) x [y0, y1) of a plane to value.
void FillRect(std::vector<uint8_t>* plane, uint32_t width, uint32_t x0, uint32_t y0, uint32_t x1,
              uint32_t y1, uint8_t value) {
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) (*plane)[size_t{y} * width + x] = value;
  }
}

}  // namespace

// 'DrawText()' - Draw text in a 5 x 7 pixel font scaled by scale into a plane of the given width.
void DrawText(std::vector<uint8_t>* plane, uint32_t width, uint32_t x, uint32_t y, int scale,
              const std::string& text, uint8_t value) {
  const uint32_t height = static_cast<uint32_t>(plane->size() / width);
  for (char c : text) {
    for (const Glyph& glyph : kFont) {
      if (glyph.c != c) continue;
      for (uint32_t gy = 0; gy < 7; ++gy) {
        for (uint32_t gx = 0; gx < 5; ++gx) {
          if (!(glyph.rows[gy] & (0x10 >> gx))) continue;
          const uint32_t px = x + gx * scale, py = y + gy * scale;
          if (px + scale > width || py + scale > height) continue;
          FillRect(plane, width, px, py, px + scale, py + scale, value);
        }
      }
    }
    x += 6 * scale;
  }
}

// 'CardJob()' - The job that prints the card, each plane turned by half and encoded whole.
Job CardJob(const Card& card, uint8_t flags, uint16_t panel_mask) {
  Job job;
  job.flags = flags;
  job.rows = card.rows;
  job.columns = card.columns;
  for (const auto& [panel, upright] : card.planes) {
    std::vector<uint8_t> turned(upright.rbegin(), upright.rend());
    job.planes.push_back(WholePlane(panel, turned, card.columns, card.rows));
    job.panel_mask |= panel;
  }
  if (panel_mask) job.panel_mask = panel_mask;
  return job;
}

// 'ColourTestCard()' - A YMCKO test card: bars, a grey ramp, resin black lettering, overlay.
Card ColourTestCard(uint16_t columns, uint16_t rows) {
  const size_t size = size_t{columns} * rows;
  std::vector<uint8_t> y(size, 0), m(size, 0), c(size, 0), k(size, 0), o(size, 224);
  // Bars: red, green, blue, cyan, magenta, yellow, dye black, white.
  const uint8_t bars[8][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0},   {255, 0, 0},
                              {0, 255, 0},   {0, 0, 255},   {255, 255, 255}, {0, 0, 0}};
  const uint32_t bar_rows = rows * 2 / 5;
  for (uint32_t r = 0; r < bar_rows; ++r) {
    for (uint32_t x = 0; x < columns; ++x) {
      const uint8_t* bar = bars[x * 8 / columns];
      c[r * columns + x] = bar[0];
      m[r * columns + x] = bar[1];
      y[r * columns + x] = bar[2];
    }
  }
  // A grey ramp of all three dyes.
  for (uint32_t r = bar_rows; r < bar_rows + rows / 8; ++r) {
    for (uint32_t x = 0; x < columns; ++x) {
      const uint8_t v = static_cast<uint8_t>(x * 255 / (columns - 1));
      y[r * columns + x] = m[r * columns + x] = c[r * columns + x] = v;
    }
  }
  DrawText(&k, columns, columns / 16, rows * 3 / 5, std::max(1, rows / 60), "ZELTO CARD 1234");
  // The chip stays free of overlay.
  FillRect(&o, columns, columns / 10, rows * 3 / 4, columns / 10 + columns / 8,
           rows * 3 / 4 + rows / 7, 0);
  Card card;
  card.rows = rows;
  card.columns = columns;
  card.planes = {{0x01, y}, {0x02, m}, {0x04, c}, {0x08, k}, {0x10, o}};
  return card;
}

// 'BlackTextCard()' - A black text card (K): lines of lettering in resin black.
Card BlackTextCard(uint16_t columns, uint16_t rows) {
  std::vector<uint8_t> k(size_t{columns} * rows, 0);
  const int scale = std::max(1, rows / 80);
  DrawText(&k, columns, columns / 20, rows / 8, scale * 2, "ID CARD");
  DrawText(&k, columns, columns / 20, rows * 4 / 8, scale, "NAME SAM TESTER");
  DrawText(&k, columns, columns / 20, rows * 5 / 8, scale, "NO 0123 4321");
  DrawText(&k, columns, columns / 20, rows * 6 / 8, scale, "PRINTED IN BLACK");
  Card card;
  card.rows = rows;
  card.columns = columns;
  card.planes = {{0x08, k}};
  return card;
}

}  // namespace pb
