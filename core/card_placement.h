// card_placement.h - Where the rows of a page's raster lie on the card the printer takes.
//
// The printer takes a card short edge first: 648 pixels a row and 1016 rows at 300 dpi. The
// RIPs do not always send the whole card: for a picture, imagetoraster sends only the picture's
// area, with the card as the page size and the picture's place on it in the imaging bounding
// box. A page whose page size is the card is therefore put together on a white card at that
// place; a page of any other size keeps the geometry of its raster. This knows nothing of CUPS,
// so that every front end that takes raster pages places them alike.
#pragma once

#include <cstdint>

// The card at the printer's resolution, short edge first.
constexpr int32_t kCardColumns = 648;
constexpr int32_t kCardRows = 1016;

// A page as its raster header describes it.
struct PageGeometry {
  uint32_t columns;        // pixels per raster row
  uint32_t rows;           // raster rows
  uint32_t resolution[2];  // dots per inch across and down
  float size[2];           // page size in points, width and height
  float bbox[4];           // where the raster lies on the page, in points: left, bottom, right, top
};

// Where the raster's rows go in the page bitmap.
struct CardPlacement {
  bool on_card;    // the page is the card: the bitmap is the card, white where no row lands
  int32_t width;   // pixels per row of the page bitmap
  int32_t height;  // rows of the page bitmap
  int32_t left;    // bitmap column of the raster's first pixel; may lie outside the bitmap
  int32_t top;     // bitmap row of the raster's first row; may lie outside the bitmap
};

// Places a page: on the card when its page size is the card at its resolution, otherwise as
// the raster is (the bitmap is the raster, at 0, 0).
CardPlacement PlaceOnCard(const PageGeometry& page);

// True when a page of columns x rows raster pixels, placed as placement says, can be printed:
// both sides fit the PRN header's 16-bit fields, and a page that is not laid on the card fits
// the page bitmaps. Of a page on the card, what lies outside the card is cut.
bool PageFits(uint32_t columns, uint32_t rows, const CardPlacement& placement);

// The bytes of one raster row that land in the page bitmap: bytes [skip, skip + count) of the
// row go to [start, start + count) of its slot; none do when count is 0 or less.
struct RowSpan {
  int64_t skip;
  int64_t start;
  int64_t count;
};

// Where the rows of a placed raster go, for rows of bytes_per_line bytes carrying
// raster_columns pixels of 3 bytes, in a bitmap whose rows hold placement.width pixels.
RowSpan PlaceRow(const CardPlacement& placement, uint32_t bytes_per_line, uint32_t raster_columns);

// True when the raster rows, raster_rows of them placed so, write every byte of the bitmap.
bool RowsCoverBitmap(const CardPlacement& placement, uint32_t bytes_per_line,
                     uint32_t raster_columns, uint32_t raster_rows);
