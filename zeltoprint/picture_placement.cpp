// picture_placement.cpp - Where a picture lands on the card, as the PPD queue lands it.
#include "picture_placement.h"

#include <algorithm>
#include <cmath>

namespace {

// The card as the PPD gives it, in points, and the printer's resolution.
constexpr double kCardWidthPoints = 155.53;
constexpr double kCardHeightPoints = 243.85;
constexpr double kPointsPerInch = 72.0;
constexpr double kResolution = 300.0;
constexpr double kCardWidthInches = kCardWidthPoints / kPointsPerInch;
constexpr double kCardHeightInches = kCardHeightPoints / kPointsPerInch;
// A picture that says nothing of its resolution is taken at this one.
constexpr int kUnknownPicturePpi = 200;

// A picture's size on paper.
struct Inches {
  double width;
  double height;
};

// 'FitInches()' - The picture's proportion fitted to the card: its width, unless that makes it
// higher than the card.
Inches FitInches(double width, double height) {
  Inches size = {kCardWidthInches, kCardWidthInches * height / width};
  if (size.height > kCardHeightInches)
    size = {kCardHeightInches * width / height, kCardHeightInches};
  return size;
}

// 'Centred()' - A window of the picture of the given size on paper, centred on the card. The
// size in pixels is truncated and the position rounded from points, as the queue's raster and
// its imaging box give them.
PictureTile Centred(double x, double y, double width, double height, Inches size) {
  PictureTile tile = {{x, y, width, height}, 0, 0, 0, 0};
  tile.width = std::max<int32_t>(1, static_cast<int32_t>(size.width * kResolution));
  tile.height = std::max<int32_t>(1, static_cast<int32_t>(size.height * kResolution));
  const double left = (kCardWidthPoints - size.width * kPointsPerInch) / 2;
  const double top = (kCardHeightPoints - size.height * kPointsPerInch) / 2;
  tile.left = static_cast<int32_t>(std::floor(left * kResolution / kPointsPerInch + 0.5));
  tile.top = static_cast<int32_t>(std::floor(top * kResolution / kPointsPerInch + 0.5));
  return tile;
}

// 'FillWindow()' - The centred part of the picture in the card's proportion, in whole pixels.
PictureTile FillWindow(double width, double height) {
  double crop_width = width, crop_height = height;
  if (width * kCardHeightPoints / kCardWidthPoints <= height)
    crop_height = std::max(1.0, std::floor(width * kCardHeightPoints / kCardWidthPoints));
  else
    crop_width = std::max(1.0, std::floor(height * kCardWidthPoints / kCardHeightPoints));
  const double x = std::floor((width - crop_width) / 2);
  const double y = std::floor((height - crop_height) / 2);
  return Centred(x, y, crop_width, crop_height, FitInches(crop_width, crop_height));
}

// 'Tiles()' - The picture at ppi on as many cards as it takes, column by column.
std::vector<PictureTile> Tiles(double width, double height, int ppi) {
  const Inches size = {width / ppi, height / ppi};
  const int columns = std::max(1, static_cast<int>(std::ceil(size.width / kCardWidthInches)));
  const int rows = std::max(1, static_cast<int>(std::ceil(size.height / kCardHeightInches)));
  std::vector<PictureTile> tiles;
  if (static_cast<int64_t>(columns) * rows > kMaxPictureCards) return tiles;
  const Inches part = {size.width / columns, size.height / rows};
  for (int column = 0; column < columns; ++column) {
    for (int row = 0; row < rows; ++row) {
      tiles.push_back(Centred(width * column / columns, height * row / rows, width / columns,
                              height / rows, part));
    }
  }
  return tiles;
}

}  // namespace

// 'PlacePicture()' - Turn, scale and place a picture on the card.
PicturePlacement PlacePicture(uint32_t width, uint32_t height, int picture_ppi,
                              const PictureRequest& request) {
  PicturePlacement placement;
  if (width == 0 || height == 0) return placement;
  placement.turned = request.turn == PictureTurn::kTurned ||
                     (request.turn == PictureTurn::kAuto && request.ppi <= 0 && width > height);
  const double w = placement.turned ? height : width;
  const double h = placement.turned ? width : height;

  if (request.ppi > 0) {
    placement.tiles = Tiles(w, h, request.ppi);
    return placement;
  }
  const int ppi = picture_ppi > 0 ? picture_ppi : kUnknownPicturePpi;
  const Inches natural = {w / ppi, h / ppi};
  PictureScaling scaling = request.scaling;
  if (scaling == PictureScaling::kAuto || scaling == PictureScaling::kAutoFit) {
    const bool fits = natural.width <= kCardWidthInches && natural.height <= kCardHeightInches;
    scaling = fits ? PictureScaling::kNone : PictureScaling::kFit;
  }
  switch (scaling) {
    case PictureScaling::kFill:
      placement.tiles.push_back(FillWindow(w, h));
      break;
    case PictureScaling::kNone:
      placement.tiles.push_back(Centred(0, 0, w, h, natural));
      break;
    default:
      placement.tiles.push_back(Centred(0, 0, w, h, FitInches(w, h)));
      break;
  }
  return placement;
}
