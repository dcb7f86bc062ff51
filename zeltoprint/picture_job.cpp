// picture_job.cpp - PNG and JPEG jobs: the app's own picture filter in place of PAPPL's.
#include "picture_job.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "picture_file.h"

namespace {

// The resolutions a job may ask a picture to be printed at.
constexpr int kMinPpi = 1;
constexpr int kMaxPpi = 2400;

// 'Refuse()' - End the job with a reason the user sees.
bool Refuse(pappl_job_t* job, const std::string& reason, pappl_jreason_t why) {
  papplJobSetReasons(job, why, PAPPL_JREASON_NONE);
  papplJobSetMessage(job, "%s", reason.c_str());
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", reason.c_str());
  return false;
}

// 'ScalingOfKeyword()' - The print-scaling of a keyword; false when there is none of the name.
bool ScalingOfKeyword(const char* keyword, PictureScaling* scaling) {
  static const struct {
    const char* keyword;
    PictureScaling scaling;
  } kScalings[] = {{"auto", PictureScaling::kAuto},
                   {"auto-fit", PictureScaling::kAutoFit},
                   {"fill", PictureScaling::kFill},
                   {"fit", PictureScaling::kFit},
                   {"none", PictureScaling::kNone}};
  for (const auto& entry : kScalings) {
    if (keyword != nullptr && strcmp(keyword, entry.keyword) == 0) {
      *scaling = entry.scaling;
      return true;
    }
  }
  return false;
}

// 'ScalingOfDefault()' - The printer's default print-scaling.
PictureScaling ScalingOfDefault(pappl_scaling_t scaling) {
  switch (scaling) {
    case PAPPL_SCALING_AUTO:
      return PictureScaling::kAuto;
    case PAPPL_SCALING_AUTO_FIT:
      return PictureScaling::kAutoFit;
    case PAPPL_SCALING_FILL:
      return PictureScaling::kFill;
    case PAPPL_SCALING_NONE:
      return PictureScaling::kNone;
    default:
      return PictureScaling::kFit;
  }
}

// 'OptionsDeleter' - Frees print options PAPPL made.
struct OptionsDeleter {
  void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};

// A tile's columns: for each card column it covers, the two picture columns to blend and the
// weight of the second in 1/256.
struct ColumnTable {
  int32_t first = 0;  // card column of the first entry
  std::vector<int32_t> x0, x1;
  std::vector<int32_t> weight;
};

// 'SourceSpan()' - Where card pixel i of a window of size card pixels falls in the picture:
// the two picture pixels around it and the second's weight (bilinear, pixel centres).
void SourceSpan(double start, double length, int32_t card, int32_t i, int32_t limit, int32_t* a,
                int32_t* b, int32_t* weight) {
  double at = start + (i + 0.5) * length / card - 0.5;
  at = std::clamp(at, 0.0, static_cast<double>(limit - 1));
  *a = static_cast<int32_t>(at);
  *b = std::min(*a + 1, limit - 1);
  *weight = static_cast<int32_t>((at - *a) * 256);
}

// A picture as the card sees it: turned or not, read through two strides.
struct PictureView {
  const uint8_t* origin;
  int64_t x_step;  // bytes from a pixel to the next of its card row
  int64_t y_step;  // bytes from a pixel to the one under it on the card
  int32_t width;   // of the turned picture
  int32_t height;

  // 'Pixel()' - The first byte of pixel (x, y) of the turned picture.
  const uint8_t* Pixel(int32_t x, int32_t y) const { return origin + x * x_step + y * y_step; }
};

// 'ViewOf()' - The picture upright, or turned a quarter counter-clockwise: its top row runs up
// the card's left edge.
PictureView ViewOf(const Picture& picture, bool turned) {
  const int64_t w = picture.width, h = picture.height;
  if (!turned)
    return {picture.rgb.data(), 3, 3 * w, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  return {picture.rgb.data() + 3 * (w - 1), 3 * w, -3, static_cast<int32_t>(h),
          static_cast<int32_t>(w)};
}

// 'MakeColumns()' - The column table of a tile on a card of card_width pixels.
ColumnTable MakeColumns(const PictureView& view, const PictureTile& tile, int32_t card_width) {
  ColumnTable table;
  table.first = std::max(0, tile.left);
  const int32_t end = std::min(card_width, tile.left + tile.width);
  for (int32_t x = table.first; x < end; ++x) {
    int32_t a, b, weight;
    SourceSpan(tile.source[0], tile.source[2], tile.width, x - tile.left, view.width, &a, &b,
               &weight);
    table.x0.push_back(a);
    table.x1.push_back(b);
    table.weight.push_back(weight);
  }
  return table;
}

// 'RenderRow()' - One card row of a tile: white around the picture, the picture blended from
// its four nearest pixels; grey when the job asks for monochrome.
void RenderRow(const PictureView& view, const PictureTile& tile, const ColumnTable& columns,
               int32_t y, bool grey, uint8_t* row, size_t row_bytes) {
  memset(row, 0xFF, row_bytes);
  if (y < tile.top || y >= tile.top + tile.height) return;
  int32_t y0, y1, wy;
  SourceSpan(tile.source[1], tile.source[3], tile.height, y - tile.top, view.height, &y0, &y1, &wy);
  uint8_t* out = row + 3 * size_t(columns.first);
  for (size_t i = 0; i < columns.x0.size(); ++i, out += 3) {
    const int32_t wx = columns.weight[i];
    const uint8_t* p00 = view.Pixel(columns.x0[i], y0);
    const uint8_t* p01 = view.Pixel(columns.x1[i], y0);
    const uint8_t* p10 = view.Pixel(columns.x0[i], y1);
    const uint8_t* p11 = view.Pixel(columns.x1[i], y1);
    for (int c = 0; c < 3; ++c) {
      const int32_t top = p00[c] * (256 - wx) + p01[c] * wx;
      const int32_t bottom = p10[c] * (256 - wx) + p11[c] * wx;
      out[c] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
    }
    if (grey)
      out[0] = out[1] = out[2] =
          static_cast<uint8_t>((out[0] * 77 + out[1] * 150 + out[2] * 29) >> 8);
  }
}

// 'MakeRgbHeader()' - The card page the driver takes: 24-bit sRGB whatever colour mode PAPPL
// chose (a monochrome picture is made grey in its pixels).
void MakeRgbHeader(cups_page_header2_t* header) {
  header->cupsBitsPerColor = 8;
  header->cupsBitsPerPixel = 24;
  header->cupsColorSpace = CUPS_CSPACE_SRGB;
  header->cupsColorOrder = CUPS_ORDER_CHUNKED;
  header->cupsNumColors = 3;
  header->cupsBytesPerLine = 3 * header->cupsWidth;
}

// 'PrintCardsOfPicture()' - Hand every card of the placed picture to the driver, copy by copy.
bool PrintCardsOfPicture(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                         const Picture& picture, const PicturePlacement& placement) {
  pappl_pr_driver_data_t driver;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &driver);
  const bool grey = options->print_color_mode == PAPPL_COLOR_MODE_MONOCHROME ||
                    options->print_color_mode == PAPPL_COLOR_MODE_BI_LEVEL;
  const cups_page_header2_t& header = options->header;

  papplJobSetImpressions(job, static_cast<int>(placement.tiles.size()));
  if (!driver.rstartjob_cb(job, options, device)) return false;
  bool ok = true;
  for (int copy = 0; ok && copy < std::max(1, options->copies); ++copy) {
    for (size_t i = 0; ok && i < placement.tiles.size() && !papplJobIsCanceled(job); ++i) {
      const unsigned page = static_cast<unsigned>(i + 1);
      ok = driver.rstartpage_cb(job, options, device, page);
      if (ok) {
        ok = RenderPictureCard(picture, placement, i, grey, header.cupsWidth, header.cupsHeight,
                               [&](uint32_t y, const uint8_t* row) {
                                 return !papplJobIsCanceled(job) &&
                                        driver.rwriteline_cb(job, options, device, y, row);
                               }) ||
             papplJobIsCanceled(job);
      }
      if (ok) ok = driver.rendpage_cb(job, options, device, page);
      if (ok && !papplJobIsCanceled(job)) papplJobSetImpressionsCompleted(job, 1);
    }
  }
  if (!driver.rendjob_cb(job, options, device)) ok = false;
  return ok;
}

// 'PrintPicture()' - The filter: decode, place and print the job's picture.
bool PrintPicture(pappl_job_t* job, pappl_device_t* device, void*) {
  const char* format = papplJobGetFormat(job);
  const bool jpeg = format != nullptr && strcmp(format, "image/jpeg") == 0;
  PictureRequest request;
  std::string problem;
  if (!PictureRequestOfJob(job, &request, &problem))
    return Refuse(job, problem, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);

  Picture picture;
  const StopCheck stop = [job] { return papplJobIsCanceled(job); };
  const bool read = jpeg ? ReadJpegPicture(papplJobGetFilename(job), stop, &picture, &problem)
                         : ReadPngPicture(papplJobGetFilename(job), stop, &picture, &problem);
  if (!read) {
    // Canceled while it was read: PAPPL ends the job as canceled.
    if (problem.empty()) return true;
    return Refuse(job, problem, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Picture of %u x %u pixels at %d ppi.", picture.width,
              picture.height, picture.ppi);

  const PicturePlacement placement =
      PlacePicture(picture.width, picture.height, picture.ppi, request);
  if (placement.tiles.empty()) {
    return Refuse(job,
                  "At " + std::to_string(request.ppi) +
                      " pixels an inch the picture would take more than " +
                      std::to_string(kMaxPictureCards) + " cards.",
                  PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
  }
  std::unique_ptr<pappl_pr_options_t, OptionsDeleter> options(
      papplJobCreatePrintOptions(job, static_cast<unsigned>(placement.tiles.size()), true));
  if (!options) return Refuse(job, "Not enough memory for the job.", PAPPL_JREASON_ERRORS_DETECTED);
  MakeRgbHeader(&options->header);
  return PrintCardsOfPicture(job, device, options.get(), picture, placement);
}

}  // namespace

// 'RenderPictureCard()' - The rows of one card of a placed picture, top to bottom.
bool RenderPictureCard(const Picture& picture, const PicturePlacement& placement, size_t tile,
                       bool grey, uint32_t card_width, uint32_t card_height,
                       const std::function<bool(uint32_t, const uint8_t*)>& put_row) {
  if (tile >= placement.tiles.size() || picture.rgb.size() < 3ull * picture.width * picture.height)
    return false;
  const PictureView view = ViewOf(picture, placement.turned);
  const ColumnTable columns =
      MakeColumns(view, placement.tiles[tile], static_cast<int32_t>(card_width));
  std::vector<uint8_t> row(3 * size_t{card_width});
  for (uint32_t y = 0; y < card_height; ++y) {
    RenderRow(view, placement.tiles[tile], columns, static_cast<int32_t>(y), grey, row.data(),
              row.size());
    if (!put_row(y, row.data())) return false;
  }
  return true;
}

// 'AddPictureFilters()' - The app's filters for pictures.
void AddPictureFilters(pappl_system_t* system, const char* driver_format) {
  papplSystemAddMIMEFilter(system, "image/png", driver_format, PrintPicture, nullptr);
  papplSystemAddMIMEFilter(system, "image/jpeg", driver_format, PrintPicture, nullptr);
}

// 'PictureRequestOfJob()' - print-scaling, orientation-requested and ppi of the job.
bool PictureRequestOfJob(pappl_job_t* job, PictureRequest* request, std::string* problem) {
  *request = PictureRequest{};
  if (ipp_attribute_t* attr = papplJobGetAttribute(job, "print-scaling")) {
    const char* keyword = ippGetString(attr, 0, nullptr);
    if (!ScalingOfKeyword(keyword, &request->scaling)) {
      *problem = std::string("The job's print-scaling '") + (keyword ? keyword : "?") +
                 "' is not supported; the printer offers auto, auto-fit, fill, fit, none.";
      return false;
    }
  } else {
    pappl_pr_driver_data_t driver;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &driver);
    request->scaling = ScalingOfDefault(driver.scaling_default);
  }
  if (ipp_attribute_t* attr = papplJobGetAttribute(job, "orientation-requested")) {
    switch (ippGetInteger(attr, 0)) {
      case IPP_ORIENT_PORTRAIT:
      case IPP_ORIENT_REVERSE_PORTRAIT:
        request->turn = PictureTurn::kUpright;
        break;
      case IPP_ORIENT_LANDSCAPE:
      case IPP_ORIENT_REVERSE_LANDSCAPE:
        request->turn = PictureTurn::kTurned;
        break;
      default:
        break;
    }
  }
  if (ipp_attribute_t* attr = papplJobGetAttribute(job, "ppi")) {
    const int ppi = ippGetValueTag(attr) == IPP_TAG_INTEGER ? ippGetInteger(attr, 0) : 0;
    if (ppi < kMinPpi || ppi > kMaxPpi) {
      *problem = "The job's ppi must be a number from " + std::to_string(kMinPpi) + " to " +
                 std::to_string(kMaxPpi) + ".";
      return false;
    }
    request->ppi = ppi;
  }
  return true;
}
