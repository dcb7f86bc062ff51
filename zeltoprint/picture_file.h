// picture_file.h - PNG and JPEG pictures decoded into RGB, with their sizes checked first.
//
// A picture is a job's whole document: it is decoded with libpng or libjpeg, their errors
// turned into a reason (a truncated or damaged file is an error, never a picture with a grey
// or missing part), and its size checked against the limits before anything is allocated.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The largest picture taken: a side of at most this many pixels, and at most this many bytes
// of RGB (a 24-megapixel photo is 72 MB).
constexpr uint32_t kMaxPictureSide = 16384;
constexpr uint64_t kMaxPictureBytes = 128ull << 20;

// A decoded picture: rows from the top, 3 bytes (R, G, B) a pixel.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  int ppi = 0;  // its resolution, 0 when it says none
  std::vector<uint8_t> rgb;
};

// Asked between rows; true stops the decoding (the job was canceled).
using StopCheck = std::function<bool()>;

// Decodes a PNG or JPEG file; false with *problem (a sentence for the user) when it cannot.
// A stop asked for ends with false and an empty *problem.
bool ReadPngPicture(const char* path, const StopCheck& stop, Picture* picture,
                    std::string* problem);
bool ReadJpegPicture(const char* path, const StopCheck& stop, Picture* picture,
                     std::string* problem);

// The same from bytes in memory, taking at most max_bytes of RGB (the fuzz target's limit).
bool ReadPngPictureBytes(const uint8_t* data, size_t size, uint64_t max_bytes, Picture* picture,
                         std::string* problem);
bool ReadJpegPictureBytes(const uint8_t* data, size_t size, uint64_t max_bytes, Picture* picture,
                          std::string* problem);
