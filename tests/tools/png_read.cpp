// png_read.cpp - PNG pictures back into pixels, with libpng's simplified reader.
#include "png_read.h"

#include <gtest/gtest.h>
#include <png.h>

namespace pb {

// 'ReadPng()' - Read a PNG file as grey or RGB; a file that cannot be read fails the test.
Image ReadPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  Image image;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << path << ": " << png.message;
    return image;
  }
  image.channels = (png.format & PNG_FORMAT_FLAG_COLOR) ? 3 : 1;
  png.format = image.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << png.message;
  }
  return image;
}

}  // namespace pb
