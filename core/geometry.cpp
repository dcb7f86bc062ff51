// geometry.cpp - Flips of a card side and the quarter turn of landscape pages.
#include "geometry.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "buffer.h"

namespace {

constexpr size_t kPixelBytes = 3;

// 'MirrorTopToBottom()' - Swap the rows of an RGB image end for end: the vertical flip.
void MirrorTopToBottom(uint8_t* image, size_t width, size_t height) {
  const size_t row_bytes = kPixelBytes * width;
  for (size_t r = 0; r < height / 2; ++r) {
    uint8_t* top = image + r * row_bytes;
    uint8_t* bottom = image + (height - 1 - r) * row_bytes;
    std::swap_ranges(top, top + row_bytes, bottom);
  }
}

// 'MirrorLeftToRight()' - Swap the pixels of each row end for end: the horizontal flip.
void MirrorLeftToRight(uint8_t* image, size_t width, size_t height) {
  const size_t row_bytes = kPixelBytes * width;
  for (size_t r = 0; r < height; ++r) {
    uint8_t* row = image + r * row_bytes;
    for (size_t c = 0; c < width / 2; ++c) {
      uint8_t* left = row + kPixelBytes * c;
      uint8_t* right = row + kPixelBytes * (width - 1 - c);
      std::swap(left[0], right[0]);
      std::swap(left[1], right[1]);
      std::swap(left[2], right[2]);
    }
  }
}

}  // namespace

// 'FlipWorkImages()' - Mirror the four work images as the side's flip setting asks.
void FlipWorkImages(const ZeltoConfig& config, PrnWorkspace* workspace, int32_t width,
                    int32_t height) {
  const uint32_t flip = static_cast<uint32_t>(config.oemdev.dwDocFlip);
  const int code =
      static_cast<int>(config.prop.side == kSideFront ? flip & 0xFF : (flip >> 8) & 0xFF);
  if (code == kFlipNone || width <= 0 || height <= 0) return;

  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  for (uint8_t* image : WorkImagePixels(workspace->images)) {
    if (image == nullptr) continue;
    if (code == kFlipVertical || code == kFlipBoth) MirrorTopToBottom(image, w, h);
    if (code == kFlipHorizontal || code == kFlipBoth) MirrorLeftToRight(image, w, h);
  }
}

// 'RotateImage90()' - Turn an RGB image a quarter turn clockwise, in place.
//
// New row i is old column i read from the bottom row up. Without scratch memory the image cannot
// be turned: the result is 0, and a page printed from the unturned image would be scrambled, its
// rows read with the other side's length.
int RotateImage90(uint8_t* image, int32_t width, int32_t height) {
  if (image == nullptr) return 0;
  if (width <= 0 || height <= 0) return 1;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t bytes = w * h * kPixelBytes;
  ByteBuffer scratch = AllocBuffer(bytes);
  if (!scratch) return 0;
  std::memcpy(scratch.get(), image, bytes);

  // Walk the old image row by row (contiguous reads); old row r becomes new column h - 1 - r.
  const size_t new_row_bytes = h * kPixelBytes;
  for (size_t r = 0; r < h; ++r) {
    const uint8_t* src = scratch.get() + r * w * kPixelBytes;
    uint8_t* dst = image + (h - 1 - r) * kPixelBytes;
    for (size_t c = 0; c < w; ++c, src += kPixelBytes, dst += new_row_bytes) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    }
  }
  return 1;
}
