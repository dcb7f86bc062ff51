// zelto_config.h - The card job configuration of one page: geometry, device settings, buffers.
//
// This header knows nothing of CUPS, so that the page conversion and the PRN encoding can use
// the record without libcups. The lookups that fill it live in job_settings.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Loaded ribbon; the same codes name the ribbon in the status reply and the self-test files.
enum RibbonKind : int32_t {
  kRibbonYMCKO = 0,
  kRibbonYMCKOK = 1,
  kRibbonHalfYMCKO = 2,
  kRibbonKO = 3,
  kRibbonK = 4,
  kRibbonBO = 5,
  kRibbonB = 6,
  kRibbonBYMCKO = 7,
  kRibbonYMCKFO = 8,
  kRibbonRewritable = 9,
};
constexpr int kRibbonCount = 10;

// Card media of one side; decides which protected areas stay unprinted.
enum MediaKind : int32_t {
  kMediaStandard = 0,
  kMediaChipCard = 1,       // "ZeltoCard"
  kMediaChipCard2 = 2,      // "ZeltoCard2"
  kMediaIsoStripe = 3,      // "ISOMS"
  kMediaJisStripe = 4,      // "JISMS"
  kMediaChipJisStripe = 5,  // "ZeltoCardJISMS"
  kMediaOther = 6,          // any other value, or none given: the side gets no overlay
};

constexpr size_t kPageBitmapSize = 0x300000;  // 3,145,728 bytes: 3 bytes per pixel
constexpr size_t kPrnBufferSize = 0x800000;   // 8,388,608 bytes: one PRN page job
constexpr size_t kTrackTextSize = 1024;

struct ZeltoProp {
  int32_t side;         // 0 front, 1 back
  int32_t orientation;  // header Orientation + 1: 1 portrait, 2 landscape (turned), 3, 4
  int32_t ribbon;       // RibbonKind
  int32_t ribbon_type;  // 1 Premium colour model, else 0
  int32_t width;        // pixels per row
  int32_t height;       // rows
};

struct ZeltoOemDev {
  int32_t dwCCMain;
  int32_t dwCCYellow;
  int32_t dwCCMagenta;
  int32_t dwCCCyan;
  int32_t dwCCBlack;
  int32_t dwCCOverlay;
  int32_t dwDocRibbonSplit;
  int32_t dwDocFlip;  // front code in bits 0-7, back code in bits 8-15
  int32_t dwBPText;
  int32_t dwBPDot;
  int32_t dwBPThreshold;
  int32_t dwBPDitherDegree;
  int32_t dwEdgeSize;
  int32_t dwEjectCard;
  int32_t dwErase;
  int32_t dwDocHeatControl;
  int32_t dwMSTrack1;
  int32_t dwMSTrack2;
  int32_t dwMSTrack3;
  int32_t dwJISTrack;
  int32_t dwManualEncoding;  // 0 none, 1 encode and print, 2 encode only
  char strMSTrack1[kTrackTextSize];
  char strMSTrack2[kTrackTextSize];
  char strMSTrack3[kTrackTextSize];
  char strJISTrack[kTrackTextSize];
  int32_t dwDocSupply;
  int32_t dwDocTray;
  int32_t dwDocRibbon;  // copy of prop.ribbon: the ribbon field the conversion reads
  int32_t dwDocResin;   // 2 black dots extracted into resin, 3 otherwise
  int32_t dwDocQualityMode;
  int32_t dwDocQualitySpeed;
  int32_t dwDocColor;      // set to 1 by colour separation for the black-only ribbons
  int32_t dwDocDither;     // 0 threshold, 1 random, 2 neighbourhood
  int32_t dwDocPrintSide;  // 0 front only, 1 both sides
  int32_t dwDocMediaFront;
  int32_t dwDocMediaBack;
  int32_t dwDocLamiSide;
  int32_t dwDocLamiOverlay;
};

// Releases a buffer made by AllocBuffer (buffer.h), which may keep it for the next page.
struct BufferRelease {
  void operator()(uint8_t* data) const noexcept;
};
using ByteBuffer = std::unique_ptr<uint8_t[], BufferRelease>;

struct ZeltoBmp {
  ByteBuffer pColor;        // the page, 3 bytes per pixel, bottom row first
  ByteBuffer pResin;        // white; nothing draws into it
  ByteBuffer pFluorescent;  // white
  ByteBuffer pOverlay;      // black
  ByteBuffer lpPRN;         // the PRN page job
  // Bytes each of the four bitmaps holds: the page's own size when the job settings made them,
  // the most a page may take otherwise.
  size_t bitmap_bytes = kPageBitmapSize;
  // Set by AllocPageBuffers: the resin, overlay and fluorescent bitmaps hold their fill values,
  // as nothing draws into them. The conversion then takes them as such without reading them,
  // and FreeZeltoConfig keeps them filled for the next page. A front end that draws into one of
  // them clears it.
  bool layers_blank = false;
};

// A record not in use is value-initialised: every field 0, every buffer absent.
struct ZeltoConfig {
  ZeltoProp prop;
  ZeltoOemDev oemdev;
  ZeltoBmp bmp;
};

// True when a page of width x height pixels fits the page bitmaps (3 bytes per pixel).
bool PageBitmapsHold(int64_t width, int64_t height);

// The back side of a two-sided YMCKOK card.
bool IsYmckokBackSide(const ZeltoConfig& config);
// The back side of a two-sided card on a colour ribbon with the split option.
bool IsSplitBackSide(const ZeltoConfig& config);
// A page printed with resin black alone: either of the two back sides above.
bool IsBlackOnlyBackSide(const ZeltoConfig& config);

// Which page bitmaps AllocPageBuffers fills.
enum PageFill {
  kFillAll,
  kRasterFillsColour,  // the raster's rows will write every byte of the colour bitmap
};

// Creates the page's bitmaps for prop.width x prop.height pixels with their fill values (colour,
// resin and fluorescent white, overlay black) and the job buffer. 1 on success; on 0 no buffer
// is left. The page must fit the bitmaps (PageBitmapsHold).
int AllocPageBuffers(ZeltoConfig* config, PageFill fill = kFillAll);
// Releases the page's buffers and clears the record to zeros; harmless on a clear record.
void FreeZeltoConfig(ZeltoConfig* config);
