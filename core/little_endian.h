// little_endian.h - Little-endian fields of the PRN job, written byte by byte.
#pragma once

#include <cstdint>

// Each writes the low bytes of v at p and returns the position after them.
inline uint8_t* PutByte(uint8_t* p, uint32_t v) {
  *p = static_cast<uint8_t>(v);
  return p + 1;
}

inline uint8_t* PutLe16(uint8_t* p, uint32_t v) {
  p = PutByte(p, v);
  return PutByte(p, v >> 8);
}

inline uint8_t* PutLe32(uint8_t* p, uint32_t v) {
  p = PutLe16(p, v);
  return PutLe16(p, v >> 16);
}
