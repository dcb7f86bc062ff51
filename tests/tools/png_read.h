// png_read.h - Reads the pictures zeltoprn writes back into pixels for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pb {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;
  // 'At()' - The first byte of pixel (x, y).
  const uint8_t* At(uint32_t x, uint32_t y) const {
    return &pixels[(size_t{y} * width + x) * channels];
  }
};

// Reads a PNG back as it was written (grey stays grey, RGB stays RGB); a failure is a test
// failure and gives an empty image.
Image ReadPng(const std::string& path);

}  // namespace pb
