// percent_escapes.h - The %XX escapes of job option values, decoded one way for the whole
// driver.
//
// Option values reach the filters as text, so a byte that text cannot carry is written as "%"
// and two hex digits. Most values are decoded leniently, as the driver always has: an escape
// takes the two bytes after its "%" whatever they are. The magnetic track texts are decoded
// strictly: a card with a wrong stripe looks finished and fails only at the reader, so an
// escape that is not "%" and two hex digits refuses the text instead.
#pragma once

#include <cstddef>
#include <cstdint>

enum class EscapeRule {
  kLenient,  // a byte that is no hex digit counts as 0; an escape cut short gives nothing
  kStrict,   // an escape must be "%" and two hex digits
};

// 'HexDigitValue()' - The value of a hex digit, or -1 for any other byte.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 'DecodePercent()' - Decodes value byte by byte, handing each decoded byte to
// take(byte, position), where position counts the value's bytes from 1 and points at the first
// byte of the character (the "%" of an escape); take returns false to stop. Returns 0 when the
// value was decoded to its end or take stopped it; with kStrict, the position of an escape that
// is not "%" and two hex digits, where the decoding stopped.
template <typename Take>
size_t DecodePercent(const char* value, EscapeRule rule, Take&& take) {
  for (size_t i = 0; value[i] != '\0';) {
    const size_t position = i + 1;
    uint8_t byte = static_cast<uint8_t>(value[i]);
    if (byte == '%') {
      // Each byte after the "%" is read only when the one before it is not the end, so never
      // past the terminating zero.
      const int high = value[i + 1] != '\0' ? HexDigitValue(value[i + 1]) : -1;
      const bool two_bytes = value[i + 1] != '\0' && value[i + 2] != '\0';
      const int low = two_bytes ? HexDigitValue(value[i + 2]) : -1;
      if (rule == EscapeRule::kStrict && (high < 0 || low < 0)) return position;
      if (!two_bytes) return 0;  // the value ends inside the escape: it gives nothing
      byte = static_cast<uint8_t>((high < 0 ? 0 : high) * 16 + (low < 0 ? 0 : low));
      i += 3;
    } else {
      ++i;
    }
    if (!take(byte, position)) return 0;
  }
  return 0;
}
