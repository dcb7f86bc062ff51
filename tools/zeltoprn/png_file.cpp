// png_file.cpp - PNG output through libpng, whose errors come back by longjmp.
#include "png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// 'WriteRows()' - Write the PNG image to an open file.
//
// Only plain data lives in this frame: libpng leaves it by longjmp on any error.
bool WriteRows(FILE* file, uint32_t width, uint32_t height, int channels, const uint8_t* pixels) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8,
               channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = size_t{width} * channels;
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels + y * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// 'WritePng()' - Write a grey or RGB image as a PNG file; false, with the reason, when it cannot.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, int channels,
              const uint8_t* pixels, std::string* error) {
  if (width == 0 || height == 0) {
    *error = "an image needs at least one row and one column";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  const bool written = WriteRows(file, width, height, channels, pixels);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    *error = written ? std::strerror(errno) : "libpng could not write the image";
    return false;
  }
  return true;
}
