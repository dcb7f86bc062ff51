// fuzz_app_job.cpp - Fuzz entry for the printer application's job path: what zeltoprint does
// with a job's pictures, raster pages and vendor and track attributes, through the app's own
// functions, without a server.
//
// The first byte chooses what the rest is:
//   0, 1  a PNG or JPEG picture, after three bytes of request (print-scaling, turn, ppi / 10):
//         decoded, placed and its first and last card made, row by row;
//   2     a raster page as PAPPL hands it over: a page header (the bytes of a
//         cups_page_header2_t) and an orientation-requested byte, then the bytes its lines are
//         cut from: laid out, its card page built and every line put;
//   3     job attributes, each a name byte (a vendor or track attribute), a value tag byte, a
//         length byte and the value: checked and decoded as a job's are.
// Pictures larger than a few hundred thousand pixels and pages far larger than the card are
// passed over to keep the runs fast; the size checks they meet are those of smaller ones.
#include <cups/raster.h>
#include <pappl/pappl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capabilities.h"
#include "card_page.h"
#include "card_settings.h"
#include "fuzz_support.h"
#include "job_options.h"
#include "magnetic_tracks.h"
#include "picture_file.h"
#include "picture_job.h"
#include "picture_placement.h"

namespace {

constexpr uint64_t kMostPictureBytes = 3 * 400 * 400;
constexpr uint64_t kMostPagePixels = 1 << 20;
constexpr uint32_t kMostLines = 2048;

// 'FuzzPicture()' - Decode, place and make the first and last card of a picture.
void FuzzPicture(fuzz::Input input, bool jpeg) {
  PictureRequest request;
  request.scaling = static_cast<PictureScaling>(input.Byte() % 5);
  request.turn = static_cast<PictureTurn>(input.Byte() % 3);
  request.ppi = input.Byte() * 10;
  const std::string bytes = input.Rest();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  Picture picture;
  std::string problem;
  const bool ok =
      jpeg ? ReadJpegPictureBytes(data, bytes.size(), kMostPictureBytes, &picture, &problem)
           : ReadPngPictureBytes(data, bytes.size(), kMostPictureBytes, &picture, &problem);
  if (!ok) return;
  const PicturePlacement placement =
      PlacePicture(picture.width, picture.height, picture.ppi, request);
  if (placement.tiles.empty()) return;
  uint64_t sum = 0;
  auto put_row = [&sum](uint32_t, const uint8_t* row) {
    sum += row[0] + row[3 * kCardColumns - 1];
    return true;
  };
  RenderPictureCard(picture, placement, 0, request.ppi % 20 == 0, kCardColumns, kCardRows, put_row);
  RenderPictureCard(picture, placement, placement.tiles.size() - 1, false, kCardColumns, kCardRows,
                    put_row);
}

// 'FuzzRasterPage()' - Lay out a page from its header, build its card page, put its lines.
void FuzzRasterPage(fuzz::Input input) {
  cups_page_header2_t header;
  memset(&header, 0, sizeof(header));
  const size_t taken = std::min(input.size, sizeof(header));
  memcpy(&header, input.data, taken);
  input.data += taken;
  input.size -= taken;
  const int orientation = input.Byte();
  const std::string lines = input.Rest();

  const CardPageLayout layout = LayOutCardPage(header, orientation, 1);
  if (!layout.problem.empty()) return;
  if (!layout.placement.on_card && uint64_t{header.cupsWidth} * header.cupsHeight > kMostPagePixels)
    return;
  ZeltoConfig config{};
  const char* texts[4] = {"", "", "", ""};
  if (BuildCardPage(
          &config, [](const char*) -> const char* { return nullptr; }, texts, layout.turned,
          PageRows::kMayBeMissing)) {
    // PAPPL hands over lines of the header's length, its own buffer when the data ran short.
    std::vector<uint8_t> line(header.cupsBytesPerLine, 0xFF);
    for (uint32_t y = 0; y < std::min(header.cupsHeight, kMostLines); ++y) {
      for (size_t i = 0; i < line.size() && !lines.empty(); ++i)
        line[i] = static_cast<uint8_t>(lines[(size_t{y} * line.size() + i) % lines.size()]);
      PutCardLine(&config, layout, header.cupsWidth, y, line.data());
    }
  }
  FreeZeltoConfig(&config);
}

// 'FuzzAttributes()' - Check and decode job attributes as the card driver does at a job's
// start.
void FuzzAttributes(fuzz::Input input) {
  static const ipp_tag_t kTags[] = {IPP_TAG_KEYWORD, IPP_TAG_NAME,    IPP_TAG_TEXT,
                                    IPP_TAG_INTEGER, IPP_TAG_BOOLEAN, IPP_TAG_ENUM};
  ipp_t* attributes = ippNew();
  while (input.size > 0) {
    const size_t names = kVendorOptionCount + kMagneticTrackCount;
    const size_t name = input.Byte() % names;
    const uint8_t tag_byte = input.Byte();
    const ipp_tag_t tag = kTags[tag_byte % 6];
    const size_t length = std::min<size_t>(input.Byte(), input.size);
    const std::string value(reinterpret_cast<const char*>(input.data), length);
    input.data += length;
    input.size -= length;
    const char* attribute = name < kVendorOptionCount ? kVendorOptions[name].name
                                                      : kTrackAttributes[name - kVendorOptionCount];
    ipp_attribute_t* attr = nullptr;
    if (tag == IPP_TAG_INTEGER || tag == IPP_TAG_ENUM || tag == IPP_TAG_BOOLEAN) {
      int number = 0;
      memcpy(&number, value.data(), std::min(value.size(), sizeof(number)));
      attr = tag == IPP_TAG_BOOLEAN
                 ? ippAddBoolean(attributes, IPP_TAG_JOB, attribute, number & 1)
                 : ippAddInteger(attributes, IPP_TAG_JOB, tag, attribute, number);
    } else {
      attr = ippAddString(attributes, IPP_TAG_JOB, tag, attribute, nullptr, value.c_str());
    }
    // Now and then a second value, which no vendor or track attribute may have.
    if (attr != nullptr && (tag_byte & 0x80) && tag != IPP_TAG_BOOLEAN && tag != IPP_TAG_INTEGER &&
        tag != IPP_TAG_ENUM)
      ippSetString(attributes, &attr, 1, "x");

    std::string core, problem;
    if (name < kVendorOptionCount) {
      CheckVendorValue(kVendorOptions[name], attr, "The job's", &core, &problem);
    } else if (ippGetValueTag(attr) == IPP_TAG_TEXT && ippGetCount(attr) == 1) {
      const TrackText decoded = DecodeTrackText(
          ippGetString(attr, 0, nullptr), static_cast<MagneticTrack>(name - kVendorOptionCount));
      if (!decoded.ok()) problem = DescribeTrackProblem(decoded.problem);
    }
  }
  ippDelete(attributes);
}

}  // namespace

// 'LLVMFuzzerTestOneInput()' - One job's document or attributes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input{data, size};
  switch (input.Byte() % 4) {
    case 0:
      FuzzPicture(input, false);
      break;
    case 1:
      FuzzPicture(input, true);
      break;
    case 2:
      FuzzRasterPage(input);
      break;
    default:
      FuzzAttributes(input);
      break;
  }
  return 0;
}
