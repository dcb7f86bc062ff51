// page_turn_test.cpp - A landscape page's rows turned onto the portrait card.
#include "page_turn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer.h"

namespace {

// 'Turned()' - The 3 x 2 raster "ABC" over "DEF" put turned into a bitmap of 2 x 3 pixels, read
// back upright as letters, top row first; each pixel's three bytes must be equal.
std::string Turned(PageTurn turn, RowPixels pixels) {
  ZeltoConfig config{};
  config.prop.width = 2;
  config.prop.height = 3;
  config.bmp.pColor = AllocBuffer(2 * 3 * 3);
  const std::string rows[2] = {"ABC", "DEF"};
  for (int y = 0; y < 2; ++y) {
    std::vector<uint8_t> row;
    for (char letter : rows[y]) {
      const int copies = pixels == RowPixels::kRgb ? 3 : 1;
      row.insert(row.end(), copies, static_cast<uint8_t>(letter));
    }
    PutTurnedRow(&config, turn, 3, pixels, y, row.data());
  }
  // The bitmap holds its bottom row first.
  std::string upright;
  for (int row = 2; row >= 0; --row) {
    for (int x = 0; x < 2; ++x) {
      const uint8_t* pixel = config.bmp.pColor.get() + (row * 2 + x) * 3;
      EXPECT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]);
      upright += static_cast<char>(pixel[0]);
    }
    upright += row > 0 ? "/" : "";
  }
  return upright;
}

// Anticlockwise the page's top row runs up the card's left edge; clockwise down its right edge.
TEST(PageTurn, LandscapeRowsLandOnThePortraitCardTurnedEitherWay) {
  for (RowPixels pixels : {RowPixels::kRgb, RowPixels::kGrey}) {
    EXPECT_EQ(Turned(PageTurn::kAnticlockwise, pixels), "CF/BE/AD");
    EXPECT_EQ(Turned(PageTurn::kClockwise, pixels), "DA/EB/FC");
  }
}

// Only a page wider than tall and not laid on the card already is turned; reversed
// orientations, asked by the job or the page header, turn it clockwise.
TEST(PageTurn, OnlyALandscapePageIsTurnedAndReversedOrientationsTurnItClockwise) {
  EXPECT_EQ(ChoosePageTurn(648, 1016, false, 4, 1), PageTurn::kNone);
  EXPECT_EQ(ChoosePageTurn(1016, 648, true, 3, 0), PageTurn::kNone);
  EXPECT_EQ(ChoosePageTurn(1016, 648, false, 3, 0), PageTurn::kAnticlockwise);
  EXPECT_EQ(ChoosePageTurn(1016, 648, false, 4, 1), PageTurn::kAnticlockwise);
  EXPECT_EQ(ChoosePageTurn(1016, 648, false, 5, 0), PageTurn::kClockwise);
  EXPECT_EQ(ChoosePageTurn(1016, 648, false, 6, 0), PageTurn::kClockwise);
  EXPECT_EQ(ChoosePageTurn(1016, 648, false, 3, 3), PageTurn::kClockwise);
}

}  // namespace
