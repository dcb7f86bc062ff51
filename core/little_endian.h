// little_endian.h - Little-endian fields of the PRN job, written byte by byte.
#pragma once

#include <cstdint>

// 'PutByte()' - Write the low byte of v at p; the position after it.
inline uint8_t* PutByte(uint8_t* p, uint32_t v) {
  *p = static_cast<uint8_t>(v);
  return p + 1;
}

// 'PutLe16()' - Write the low 16 bits of v at p, low byte first; the position after them.
inline uint8_t* PutLe16(uint8_t* p, uint32_t v) {
  p = PutByte(p, v);
  return PutByte(p, v >> 8);
}

// 'PutLe32()' - Write v at p as 32 bits, low byte first; the position after them.
inline uint8_t* PutLe32(uint8_t* p, uint32_t v) {
  p = PutLe16(p, v);
  return PutLe16(p, v >> 16);
}
