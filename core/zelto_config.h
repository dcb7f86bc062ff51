// zelto_config.h - The card job configuration of one page: geometry, device settings, buffers.
//
// This header knows nothing of CUPS, so that the page conversion and the PRN encoding can use
// the record without libcups. The lookups that fill it live in job_settings.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "buffer.h"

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

// The codes of the record's coded fields, as InitZeltoConfig sets them and the stages read them.

// prop.side: the card side of the page.
enum SideCode : int32_t {
  kSideFront = 0,
  kSideBack = 1,
};

// prop.orientation: the page header's Orientation + 1; only a landscape page is turned.
enum OrientationCode : int32_t {
  kOrientationPortrait = 1,
  kOrientationLandscape = 2,
};

// prop.ribbon_type: the colour model ("ColorModel").
enum ColorModelCode : int32_t {
  kColorModelStandard = 0,
  kColorModelPremium = 1,
};

// oemdev.dwDocPrintSide ("ZeltoSide").
enum PrintSideCode : int32_t {
  kPrintFrontOnly = 0,
  kPrintBothSides = 1,
};

// oemdev.dwDocRibbonSplit ("ZeltoSplit").
enum SplitCode : int32_t {
  kSplitNo = 0,
  kSplitYes = 1,
};

// oemdev.dwDocFlip: one code per side, the front's in bits 0 to 7, the back's in bits 8 to 15.
enum FlipCode : int32_t {
  kFlipNone = 0,
  kFlipVertical = 1,
  kFlipHorizontal = 2,
  kFlipBoth = 3,  // any other flip setting: the side is turned by 180 degrees
};

// oemdev.dwManualEncoding: what the card's magnetic stripe gets.
enum MagneticEncodingCode : int32_t {
  kMagneticNone = 0,  // no track text
  kMagneticEncodeAndPrint = 1,
  kMagneticEncodeOnly = 2,  // "ZeltoEncodingOnly": the card is encoded, nothing is printed
};

// oemdev.dwDocResin ("ZeltoResinExtraction").
enum ResinCode : int32_t {
  kResinBlackDots = 2,  // the page's black pixels go to resin black
  kResinOff = 3,
};

// oemdev.dwDocDither ("ZeltoDithering"): the halftoning of resin black.
enum DitherCode : int32_t {
  kDitherThreshold = 0,
  kDitherRandom = 1,
  kDitherNeighbourhood = 2,  // any other setting
};

// oemdev.dwDocQualityMode ("ZeltoMode").
enum QualityModeCode : int32_t {
  kQualityStandard = 0,
  kQualityPartial = 1,  // only the rows with content are sent
};

// oemdev.dwDocQualitySpeed ("ZeltoSpeed").
enum SpeedCode : int32_t {
  kSpeedStandard = 0,
  kSpeedHigh = 1,
};

// oemdev.dwDocLamiSide ("ZeltoLaminationSide").
enum LaminationSideCode : int32_t {
  kLaminateNone = 0,
  kLaminateTop = 1,
  kLaminateBottom = 2,
  kLaminateBoth = 3,  // any other value
};

// oemdev.dwDocLamiOverlay ("ZeltoLaminationOverlay").
enum LaminationOverlayCode : int32_t {
  kLaminationOverlayOff = 0,
  kLaminationOverlayOn = 1,
};

// oemdev.dwDocColor: 0 as every page starts; a front end may set kDocMonochrome to print the
// page without dye colours (IsMonochromePage, which also takes the ribbon and the side).
enum DocColorCode : int32_t {
  kDocColour = 0,
  kDocMonochrome = 1,
};

constexpr size_t kPageBitmapSize = 0x300000;  // 3,145,728 bytes: 3 bytes per pixel
constexpr size_t kPrnBufferSize = 0x800000;   // 8,388,608 bytes: one PRN page job
constexpr size_t kTrackTextSize = 1024;

struct ZeltoProp {
  int32_t side;         // SideCode
  int32_t orientation;  // OrientationCode; 3 and 4 are the reversed orientations
  int32_t ribbon;       // RibbonKind (ribbons.h)
  int32_t ribbon_type;  // ColorModelCode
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
  int32_t dwDocRibbonSplit;  // SplitCode
  int32_t dwDocFlip;         // FlipCode of the front in bits 0-7, of the back in bits 8-15
  int32_t dwBPText;
  int32_t dwBPDot;
  int32_t dwBPThreshold;
  int32_t dwBPDitherDegree;
  int32_t dwEdgeSize;
  int32_t dwEjectCard;
  int32_t dwErase;
  int32_t dwDocHeatControl;
  int32_t dwMSTrack1;  // coercivity: kCoercivityLow or kCoercivityHigh (prn_format.h)
  int32_t dwMSTrack2;
  int32_t dwMSTrack3;
  int32_t dwJISTrack;
  int32_t dwManualEncoding;  // MagneticEncodingCode
  char strMSTrack1[kTrackTextSize];
  char strMSTrack2[kTrackTextSize];
  char strMSTrack3[kTrackTextSize];
  char strJISTrack[kTrackTextSize];
  int32_t dwDocSupply;
  int32_t dwDocTray;
  int32_t dwDocRibbon;        // copy of prop.ribbon: the ribbon field the conversion reads
  int32_t dwDocResin;         // ResinCode
  int32_t dwDocQualityMode;   // QualityModeCode
  int32_t dwDocQualitySpeed;  // SpeedCode
  int32_t dwDocColor;         // DocColorCode
  int32_t dwDocDither;        // DitherCode
  int32_t dwDocPrintSide;     // PrintSideCode
  int32_t dwDocMediaFront;    // MediaKind
  int32_t dwDocMediaBack;     // MediaKind
  int32_t dwDocLamiSide;      // LaminationSideCode
  int32_t dwDocLamiOverlay;   // LaminationOverlayCode
};

struct ZeltoBmp {
  ByteBuffer pColor;        // the page, 3 bytes per pixel, bottom row first
  ByteBuffer pResin;        // white; made by FillLayers
  ByteBuffer pFluorescent;  // white; made by FillLayers
  ByteBuffer pOverlay;      // black; made by FillLayers
  ByteBuffer lpPRN;         // the PRN page job
  // Bytes each of the four bitmaps holds: the page's own size when the job settings made them,
  // the most a page may take otherwise.
  size_t bitmap_bytes = kPageBitmapSize;
  // Set by AllocPageBuffers: nothing draws into the resin, overlay and fluorescent layers, so
  // they are not made at all and the conversion takes each as its fill value (white, black,
  // white). FillLayers makes them and clears it, for a front end that draws into them.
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

// Releases the page's buffers and clears the record to zeros; harmless on a clear record.
void FreeZeltoConfig(ZeltoConfig* config);
