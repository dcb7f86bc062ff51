// prn_format.h - The PRN page job as the printer takes it: records, sizes, codes and bits.
//
// The writer lays a job out by these names, the PRN reader checks a job by the same names, and
// the printer emulator of the tests finds the jobs in its input by them. The tests state the
// bytes of a job literally, so that a value changed here shows there.
//
// Every multi-byte field is little-endian and unsigned; the records follow each other without
// gaps: the header, a track block per magnetic track with text, a plane record per printed
// panel, and on a rewritable card 8 closing zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Panel bits: how a job names each panel, in a plane record and in the header's panel mask.
enum PanelBit : uint8_t {
  kPanelY = 0x01,
  kPanelM = 0x02,
  kPanelC = 0x04,
  kPanelK = 0x08,
  kPanelO = 0x10,
  kPanelB = 0x20,
  kPanelF = 0x40,
};
constexpr int kPanelCount = 7;
constexpr uint16_t kPrnKnownPanels = 0x7F;
// The panel mask of a rewritable-card job: there is no ribbon, the job carries the K plane
// alone and ends with kPrnRewritableTailSize zero bytes.
constexpr uint16_t kPrnRewritableMask = 0x100;
constexpr uint32_t kPrnRewritableTailSize = 8;

// The header: "CP", the version, the job flags, then the lengths and masks below.
constexpr uint8_t kPrnMagic0 = 'C';
constexpr uint8_t kPrnMagic1 = 'P';
constexpr uint8_t kPrnVersion = 2;
constexpr uint32_t kPrnHeaderSize = 20;

// Byte offsets of the header's fields.
constexpr size_t kPrnVersionAt = 2;
constexpr size_t kPrnJobFlagsAt = 3;
constexpr size_t kPrnTotalLengthAt = 4;  // 32 bits: the whole job, header included
constexpr size_t kPrnTrackFlagsAt = 8;   // 16 bits: the OR of the job's track bits
constexpr size_t kPrnPanelMaskAt = 10;   // 16 bits
constexpr size_t kPrnReserved1At = 12;   // 16 bits, 0
constexpr size_t kPrnReserved2At = 14;   // 16 bits, 0
constexpr size_t kPrnRowsAt = 16;        // 16 bits
constexpr size_t kPrnColumnsAt = 18;     // 16 bits

// Rows and columns are 16-bit fields: no page side may be longer.
constexpr uint32_t kMaxPageSide = 0xFFFF;

// Job flag bits. The lamination bits name the surface being printed and the one facing away,
// so Top and Bottom trade bits between a one-sided card and the back of a two-sided one.
constexpr uint8_t kPrnFlagBackSide = 0x01;
constexpr uint8_t kPrnFlagHighSpeed = 0x04;
constexpr uint8_t kPrnFlagLaminateReverseSide = 0x10;
constexpr uint8_t kPrnFlagLaminatePrintedSide = 0x20;
constexpr uint8_t kPrnFlagSplit = 0x40;
constexpr uint8_t kPrnFlagFrontSide = 0x80;
constexpr uint8_t kPrnKnownJobFlags = kPrnFlagBackSide | kPrnFlagHighSpeed |
                                      kPrnFlagLaminateReverseSide | kPrnFlagLaminatePrintedSide |
                                      kPrnFlagSplit | kPrnFlagFrontSide;

// Track blocks, in the order of their bits: the track bit, the coercivity, the 16-bit text
// length (at kTrackTextLengthAt), then the text at kTrackTextAt, padded with zeros.
enum TrackBit : uint8_t {
  kTrackBit1 = 0x01,
  kTrackBit2 = 0x02,
  kTrackBit3 = 0x04,
  kTrackBitJis = 0x08,
};
constexpr uint16_t kPrnKnownTracks = 0x0F;
constexpr int kTrackCount = 4;  // tracks 1, 2, 3 and the JIS track
constexpr uint8_t kCoercivityLow = 0;
constexpr uint8_t kCoercivityHigh = 3;
constexpr size_t kTrackCoercivityAt = 1;
constexpr size_t kTrackTextLengthAt = 2;
constexpr size_t kTrackTextAt = 4;
constexpr uint32_t kTrackBlockTextSize = 4096;
constexpr uint32_t kTrackBlockSize = kTrackTextAt + kTrackBlockTextSize;

// Plane records: an 8-byte head, then the encoded plane.
constexpr uint32_t kPlaneRecordHeadSize = 8;
constexpr size_t kPlanePanelAt = 0;     // the panel bit
constexpr size_t kPlaneEncodingAt = 1;  // PlaneEncoding
constexpr size_t kPlaneFirstRowAt = 2;  // 16 bits: the first row of a window
constexpr size_t kPlaneLengthAt = 4;    // 32 bits: the bytes of the encoded plane
enum PlaneEncoding : uint8_t {
  kEncodingWholePlane = 0,
  kEncodingWindow = 2,  // the rows from first_row on that carry content
};

// The encoded plane: per row a row record (the sum of the row's levels, then for each bit plane
// the number of pixels that set it), then the row's bit planes, 8 pixels to a byte, run-coded.
// Bit planes 0 to 6 are a thermometer code of a level's top three bits, 7 to 11 its low bits.
constexpr size_t kRowRecordSize = 28;
constexpr int kBitPlaneCount = 12;
constexpr int kThermometerPlaneCount = 7;

// Fields of the 20-byte header, as the writer fills them before it lays them out.
struct PrnHeader {
  uint8_t magic[2];  // 'C', 'P'
  uint8_t version;   // kPrnVersion
  uint8_t job_flags;
  uint32_t total_length;
  uint16_t track_flags;
  uint16_t panel_mask;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t rows;
  uint16_t columns;
};

struct TrackBlock {
  uint8_t track;       // TrackBit
  uint8_t coercivity;  // kCoercivityLow or kCoercivityHigh
  uint16_t text_length;
  char text[kTrackBlockTextSize];
};
