// picture_file.cpp - PNG and JPEG pictures decoded into RGB, with their sizes checked first.
//
// Both libraries report errors by a jump out of the decoder (setjmp/longjmp): the functions
// that set the jump point hold nothing that needs destroying, and after a jump nothing more is
// asked of the decoder than to free itself.
#include "picture_file.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
// clang-format on

#include <cstring>
#include <memory>

namespace {

// Chunks besides the picture's (texts, profiles) are never needed this large.
constexpr png_alloc_size_t kMaxPngChunk = 8 << 20;
// libjpeg's working memory beyond the picture itself (a progressive picture's coefficients).
constexpr long kMaxJpegWorkMemory = 512l << 20;

// An open file, closed when it goes.
struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// 'SizeProblem()' - Why a picture of this size is not taken, or "".
std::string SizeProblem(uint64_t width, uint64_t height, uint64_t max_bytes) {
  if (width == 0 || height == 0) return "The picture has no pixels.";
  if (width > kMaxPictureSide || height > kMaxPictureSide || 3 * width * height > max_bytes)
    return "The picture is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, too large to print: the printer takes pictures of at most " +
           std::to_string(kMaxPictureSide) + " pixels a side and " +
           std::to_string(max_bytes / 3 / 1000000) + " megapixels.";
  return "";
}

// --- PNG ---------------------------------------------------------------------------------------

struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[200] = "";
};

// 'PngError()' - Keep libpng's message and jump back to the decoder's caller.
void PngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  snprintf(state->message, sizeof(state->message), "%s", message);
  png_longjmp(png, 1);
}

// 'PngWarning()' - libpng's warnings (a colour profile it does not like) are no reason to stop.
void PngWarning(png_structp, png_const_charp) {}

// 'PngHeader()' - Read the picture's header and ask for 8-bit RGBA rows; the number of
// interlace passes, or 0 on an error.
int PngHeader(PngState* state, FILE* file, Picture* picture) {
  if (setjmp(png_jmpbuf(state->png))) return 0;
  png_init_io(state->png, file);
  png_set_user_limits(state->png, kMaxPictureSide, kMaxPictureSide);
  png_set_chunk_malloc_max(state->png, kMaxPngChunk);
#if defined(PNG_SKIP_sRGB_CHECK_PROFILE) && defined(PNG_SET_OPTION_SUPPORTED)
  png_set_option(state->png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
#endif
  png_read_info(state->png, state->info);
  picture->width = png_get_image_width(state->png, state->info);
  picture->height = png_get_image_height(state->png, state->info);
  picture->ppi = static_cast<int>(png_get_x_pixels_per_inch(state->png, state->info));
  // Palette, low-depth grey and transparency to 8-bit RGBA, 16 bits scaled down.
  png_set_expand(state->png);
  png_set_scale_16(state->png);
  png_set_gray_to_rgb(state->png);
  png_set_filler(state->png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(state->png);
  png_read_update_info(state->png, state->info);
  return passes;
}

// 'PngRows()' - Read the RGBA rows, row by row into rgba (one row, or every row of an
// interlaced picture), each finished row made RGB over white; false on an error or a stop.
bool PngRows(PngState* state, int passes, const StopCheck& stop, uint8_t* rgba, Picture* picture,
             bool* stopped) {
  if (setjmp(png_jmpbuf(state->png))) return false;
  const size_t row_bytes = 4 * size_t{picture->width};
  if (png_get_rowbytes(state->png, state->info) != row_bytes) png_error(state->png, "bad row size");
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < picture->height; ++y) {
      if (stop && stop()) {
        *stopped = true;
        return false;
      }
      uint8_t* row = passes > 1 ? rgba + y * row_bytes : rgba;
      png_read_row(state->png, row, nullptr);
      if (pass + 1 < passes) continue;
      uint8_t* out = picture->rgb.data() + 3 * size_t{picture->width} * y;
      for (uint32_t x = 0; x < picture->width; ++x) {
        // Transparent parts are the card's white.
        const unsigned alpha = row[4 * x + 3];
        for (int c = 0; c < 3; ++c)
          out[3 * x + c] =
              static_cast<uint8_t>((row[4 * x + c] * alpha + 255 * (255 - alpha) + 127) / 255);
      }
    }
  }
  png_read_end(state->png, nullptr);
  return true;
}

// 'ReadPng()' - Decode a PNG from an open file.
bool ReadPng(FILE* file, const StopCheck& stop, uint64_t max_bytes, Picture* picture,
             std::string* problem) {
  *problem = "";
  PngState state;
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
  if (state.png != nullptr) state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) {
    png_destroy_read_struct(&state.png, nullptr, nullptr);
    *problem = "Not enough memory to read the picture.";
    return false;
  }
  bool ok = false, stopped = false;
  const int passes = PngHeader(&state, file, picture);
  // A picture that says it is too large is refused for its size, even when it ends right after
  // saying so: the size is read first.
  *problem = SizeProblem(png_get_image_width(state.png, state.info),
                         png_get_image_height(state.png, state.info), max_bytes);
  if (passes == 0 && problem->rfind("The picture has no pixels", 0) == 0) problem->clear();
  if (passes > 0 && problem->empty()) {
    std::vector<uint8_t> rgba(4 * size_t{picture->width} * (passes > 1 ? picture->height : 1));
    picture->rgb.assign(3 * size_t{picture->width} * picture->height, 0xFF);
    ok = PngRows(&state, passes, stop, rgba.data(), picture, &stopped);
  }
  if (!ok && !stopped && problem->empty())
    *problem = std::string("The PNG picture is damaged or cut off (") + state.message + ").";
  png_destroy_read_struct(&state.png, &state.info, nullptr);
  if (!ok) picture->rgb = {};
  return ok;
}

// --- JPEG --------------------------------------------------------------------------------------

struct JpegState {
  jpeg_error_mgr error;  // first, so that libjpeg's error pointer is this record
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
};

// 'JpegError()' - Keep libjpeg's message and jump back to the decoder's caller.
[[noreturn]] void JpegError(j_common_ptr decoder) {
  auto* state = reinterpret_cast<JpegState*>(decoder->err);
  (*decoder->err->format_message)(decoder, state->message);
  longjmp(state->jump, 1);
}

// 'JpegMessage()' - libjpeg goes on after a file that ends early or damaged data, filling the
// rest with grey; such a picture is not printed. Other warnings are let pass.
void JpegMessage(j_common_ptr decoder, int level) {
  if (level >= 0) return;
  const int code = decoder->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
      code == JWRN_MUST_RESYNC)
    JpegError(decoder);
}

// 'JpegDecode()' - Read the header, check the size, decode the rows; false on an error, a
// picture that is too large (*problem set) or a stop.
bool JpegDecode(JpegState* state, jpeg_decompress_struct* decoder, FILE* file,
                const StopCheck& stop, uint64_t max_bytes, Picture* picture,
                std::vector<uint8_t>* cmyk_row, std::string* problem, bool* stopped) {
  if (setjmp(state->jump)) return false;
  jpeg_create_decompress(decoder);
  decoder->mem->max_memory_to_use = kMaxJpegWorkMemory;
  jpeg_stdio_src(decoder, file);
  jpeg_read_header(decoder, TRUE);
  *problem = SizeProblem(decoder->image_width, decoder->image_height, max_bytes);
  if (!problem->empty()) return false;
  // Adobe's CMYK pictures are stored inverted; they are made RGB here.
  const bool cmyk = decoder->jpeg_color_space == JCS_CMYK || decoder->jpeg_color_space == JCS_YCCK;
  decoder->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(decoder);
  picture->width = decoder->output_width;
  picture->height = decoder->output_height;
  picture->rgb.assign(3 * size_t{picture->width} * picture->height, 0xFF);
  if (cmyk) cmyk_row->resize(4 * size_t{picture->width});
  while (decoder->output_scanline < decoder->output_height) {
    if (stop && stop()) {
      *stopped = true;
      return false;
    }
    uint8_t* out = picture->rgb.data() + 3 * size_t{picture->width} * decoder->output_scanline;
    JSAMPROW row = cmyk ? cmyk_row->data() : out;
    jpeg_read_scanlines(decoder, &row, 1);
    if (!cmyk) continue;
    for (uint32_t x = 0; x < picture->width; ++x) {
      const unsigned k = row[4 * x + 3];
      for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<uint8_t>(row[4 * x + c] * k / 255);
    }
  }
  if (decoder->density_unit == 1) picture->ppi = decoder->X_density;
  if (decoder->density_unit == 2) picture->ppi = decoder->X_density * 254 / 100;
  jpeg_finish_decompress(decoder);
  return true;
}

// 'ReadJpeg()' - Decode a JPEG from an open file.
bool ReadJpeg(FILE* file, const StopCheck& stop, uint64_t max_bytes, Picture* picture,
              std::string* problem) {
  *problem = "";
  JpegState state;
  jpeg_decompress_struct decoder{};
  decoder.err = jpeg_std_error(&state.error);
  state.error.error_exit = JpegError;
  state.error.emit_message = JpegMessage;
  std::vector<uint8_t> cmyk_row;
  bool stopped = false;
  const bool ok =
      JpegDecode(&state, &decoder, file, stop, max_bytes, picture, &cmyk_row, problem, &stopped);
  if (!ok && !stopped && problem->empty())
    *problem = std::string("The JPEG picture is damaged or cut off (") + state.message + ").";
  jpeg_destroy_decompress(&decoder);
  if (!ok) picture->rgb = {};
  return ok;
}

// 'OpenFile()' - A file for reading, or a reason.
File OpenFile(const char* path, std::string* problem) {
  File file(fopen(path, "rb"));
  if (!file) *problem = std::string("Unable to open the picture: ") + strerror(errno) + ".";
  return file;
}

// 'OpenBytes()' - Bytes in memory read as a file.
File OpenBytes(const uint8_t* data, size_t size) {
  static const uint8_t kNothing = 0;
  return File(
      fmemopen(const_cast<uint8_t*>(size > 0 ? data : &kNothing), size > 0 ? size : 1, "rb"));
}

}  // namespace

// 'ReadPngPicture()' - Decode a PNG file.
bool ReadPngPicture(const char* path, const StopCheck& stop, Picture* picture,
                    std::string* problem) {
  File file = OpenFile(path, problem);
  return file && ReadPng(file.get(), stop, kMaxPictureBytes, picture, problem);
}

// 'ReadJpegPicture()' - Decode a JPEG file.
bool ReadJpegPicture(const char* path, const StopCheck& stop, Picture* picture,
                     std::string* problem) {
  File file = OpenFile(path, problem);
  return file && ReadJpeg(file.get(), stop, kMaxPictureBytes, picture, problem);
}

// 'ReadPngPictureBytes()' - Decode a PNG in memory.
bool ReadPngPictureBytes(const uint8_t* data, size_t size, uint64_t max_bytes, Picture* picture,
                         std::string* problem) {
  File file = OpenBytes(data, size);
  return file && ReadPng(file.get(), nullptr, max_bytes, picture, problem);
}

// 'ReadJpegPictureBytes()' - Decode a JPEG in memory.
bool ReadJpegPictureBytes(const uint8_t* data, size_t size, uint64_t max_bytes, Picture* picture,
                          std::string* problem) {
  File file = OpenBytes(data, size);
  return file && ReadJpeg(file.get(), nullptr, max_bytes, picture, problem);
}
