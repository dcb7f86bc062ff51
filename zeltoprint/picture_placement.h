// picture_placement.h - Where a picture lands on the card, as the PPD queue lands it.
//
// Through the driver's PPD queue, cups-filters' imagetoraster places a PNG or JPEG on the
// portrait card (155.53 x 243.85 pt, 648 x 1016 pixels at 300 dpi). Its results, measured
// through the queue's PPD, are these rules:
//
// - Turn: orientation-requested landscape (4) or reverse-landscape (5) turns the picture a
//   quarter counter-clockwise (its top along the card's left edge, as the PPD's Plus90);
//   portrait (3) and reverse-portrait (6) keep it upright. Without one, a picture wider than
//   high is turned, unless a ppi is asked for.
// - fit (the default): scaled to the card's width, or to its height when it is higher than the
//   card in proportion; the size in pixels truncated; centred, the rest of the card white.
// - fill: the picture is first cut to the card's proportion (whole picture pixels, centred),
//   then fitted.
// - none: at the picture's own resolution (200 ppi when it says none), centred; what lies
//   outside the card is cut.
// - auto, auto-fit: as none when the picture fits on the card at its resolution, else fitted.
//   (imagetoraster fills for auto; a picture is not cut here unless fill or none asks.)
// - ppi N: at N pixels an inch, upright unless turned by orientation-requested, on as many
//   cards as it takes (down the first column, then the next), each card's part centred.
//
// This knows nothing of CUPS or PAPPL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class PictureScaling { kAuto, kAutoFit, kFit, kFill, kNone };
enum class PictureTurn { kAuto, kUpright, kTurned };

// What the job asks for.
struct PictureRequest {
  PictureScaling scaling = PictureScaling::kFit;
  PictureTurn turn = PictureTurn::kAuto;
  int ppi = 0;  // 0 when the job names none
};

// One card of a placed picture: a window of the (turned) picture and where it lands.
struct PictureTile {
  double source[4];  // x, y, width, height in pixels of the turned picture
  int32_t left;      // card column of the window's left edge; may lie outside the card
  int32_t top;       // card row of the window's top edge; may lie outside the card
  int32_t width;     // card pixels the window spans
  int32_t height;
};

struct PicturePlacement {
  bool turned = false;  // a quarter counter-clockwise: the picture's top along the card's left
  std::vector<PictureTile> tiles;
};

// The most cards one picture may take at a given ppi.
constexpr int kMaxPictureCards = 16;

// Places a picture of width x height pixels with its own resolution (0 when unknown).
PicturePlacement PlacePicture(uint32_t width, uint32_t height, int picture_ppi,
                              const PictureRequest& request);
