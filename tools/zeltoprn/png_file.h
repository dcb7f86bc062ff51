// png_file.h - Writes 8-bit grey or RGB images as PNG files with libpng.
#pragma once

#include <cstdint>
#include <string>

// pixels holds height rows of width x channels bytes (channels 1 grey, 3 RGB). False, with
// the reason in *error, when the file cannot be written.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, int channels,
              const uint8_t* pixels, std::string* error);
