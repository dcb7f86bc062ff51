// prn_writer.cpp - The PRN page job: header, magnetic-track blocks and plane records.
#include "prn_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "buffer.h"
#include "little_endian.h"
#include "plane_encoder.h"
#include "prn_format.h"
#include "ribbons.h"
#include "row_bands.h"
#include "worker_pool.h"

namespace {

// The writer in three steps, so that the planes, and bands of rows of each, are encoded side by
// side: PrepareWriter settles the header, the planes the job carries and the rows of each, and
// takes every buffer; EncodeBand codes one band of one plane (the bands are independent of each
// other); FinishWriter lays the job out.
struct EncodedBand {
  int32_t first = 0;  // plane rows first to end - 1
  int32_t end = 0;
  size_t offset = 0;  // where the band's encoding starts in the plane's scratch buffer
  size_t length = 0;
  ByteBuffer row_buffer;
};

struct EncodedPlane {
  bool encoded = false;  // the job carries the plane
  int bands = 0;
  ByteBuffer scratch;
  EncodedBand band[kMostBands];
};

struct WriterPlan {
  int32_t width = 0;
  int32_t height = 0;
  const RibbonInfo* ribbon = nullptr;  // the job's ribbon; none on an encoding-only job
  EncodedPlane plane[kSlotCount];
};

// Room between the bands of a plane's encoding, for the coder writing a little past its end.
constexpr size_t kBandGap = 128;

// 'LaminationBits()' - The header's lamination bits for the side's lamination setting.
//
// Top and Bottom trade bits between a one-sided card and the back of a two-sided one, and the front
// of a two-sided card is never laminated on its own.
uint8_t LaminationBits(int32_t lami_side, bool back_of_two_sided) {
  switch (lami_side) {
    case kLaminateNone:
      return 0;
    case kLaminateTop:
      return back_of_two_sided ? kPrnFlagLaminateReverseSide : kPrnFlagLaminatePrintedSide;
    case kLaminateBottom:
      return back_of_two_sided ? kPrnFlagLaminatePrintedSide : kPrnFlagLaminateReverseSide;
    default:
      return kPrnFlagLaminatePrintedSide | kPrnFlagLaminateReverseSide;
  }
}

// 'JobFlags()' - The header's job flags: side, split ribbon, lamination and speed.
uint8_t JobFlags(const ZeltoConfig& config) {
  const ZeltoOemDev& dev = config.oemdev;
  uint8_t flags = 0;
  if (dev.dwDocPrintSide != kPrintFrontOnly) {
    flags = config.prop.side != kSideFront
                ? kPrnFlagBackSide | LaminationBits(dev.dwDocLamiSide, true)
                : kPrnFlagFrontSide;
    if (dev.dwDocRibbonSplit == kSplitYes) flags |= kPrnFlagSplit;
  } else {
    flags = LaminationBits(dev.dwDocLamiSide, false);
  }
  if (dev.dwDocQualitySpeed == kSpeedHigh) flags |= kPrnFlagHighSpeed;
  return flags;
}

// 'PrintedPanels()' - The panels the job carries records of: K alone on a black-only back side.
uint16_t PrintedPanels(const ZeltoConfig& config, const RibbonInfo& ribbon) {
  return IsBlackOnlyBackSide(config) ? uint16_t{kPanelK} : ribbon.printed_panels;
}

// 'SelectPanels()' - Mark the panels the page job carries, set the panel mask and the job length
// without track blocks.
//
// False for a selected panel without a plane, or a job too long for the job buffer.
bool SelectPanels(const ZeltoConfig& config, const RibbonInfo& ribbon, PlaneSet* planes,
                  PrnHeader* header) {
  for (PlaneSlot& slot : planes->slot) slot.selected = 0;
  const uint16_t printed = PrintedPanels(config, ribbon);
  const uint16_t mask = IsBlackOnlyBackSide(config) ? uint16_t{kPanelK} : ribbon.panel_mask;
  uint64_t total = kPrnHeaderSize;
  for (PlaneSlot& slot : planes->slot) {
    if ((slot.panel & printed) == 0) continue;
    if (!slot.plane) return false;
    slot.selected = 1;
    total += kPlaneRecordHeadSize + slot.length;
  }
  if (mask == kPrnRewritableMask) total += kPrnRewritableTailSize;
  // A job this long cannot fit the job buffer, track blocks or not.
  if (total > kPrnBufferSize) return false;
  header->panel_mask = mask;
  header->total_length = static_cast<uint32_t>(total);
  return true;
}

// 'FillTrackBlock()' - Fill the block of one track when it has text; the track bit, or 0.
uint8_t FillTrackBlock(TrackBlock* block, uint8_t bit, int32_t coercivity, const char* text) {
  const size_t length = strnlen(text, kTrackTextSize - 1);
  if (length == 0) return 0;
  block->track = bit;
  block->coercivity = static_cast<uint8_t>(coercivity);
  block->text_length = static_cast<uint16_t>(length);
  std::memcpy(block->text, text, length);
  return bit;
}

// 'FillTrackBlocks()' - Fill the track blocks of the tracks the job encodes.
//
// Magnetic encoding goes with the front of a card (or a one-sided card), never its back.
void FillTrackBlocks(const ZeltoConfig& config, PrnWorkspace* workspace) {
  const ZeltoOemDev& dev = config.oemdev;
  PrnHeader& header = workspace->header;
  header.track_flags = 0;
  std::memset(workspace->tracks, 0, sizeof workspace->tracks);
  if (dev.dwManualEncoding == kMagneticNone ||
      (config.prop.side != kSideFront && dev.dwDocPrintSide != kPrintFrontOnly))
    return;

  const struct {
    uint8_t bit;
    int32_t coercivity;
    const char* text;
  } tracks[kTrackCount] = {{kTrackBit1, dev.dwMSTrack1, dev.strMSTrack1},
                           {kTrackBit2, dev.dwMSTrack2, dev.strMSTrack2},
                           {kTrackBit3, dev.dwMSTrack3, dev.strMSTrack3},
                           {kTrackBitJis, dev.dwJISTrack, dev.strJISTrack}};
  for (int i = 0; i < kTrackCount; ++i) {
    const uint8_t bit =
        FillTrackBlock(&workspace->tracks[i], tracks[i].bit, tracks[i].coercivity, tracks[i].text);
    if (bit == 0) continue;
    header.track_flags |= bit;
    header.total_length += kTrackBlockSize;
  }
}

// 'PutHeader()' - Write the job header at p, little-endian; the position after it.
uint8_t* PutHeader(uint8_t* p, const PrnHeader& h) {
  p = PutByte(p, h.magic[0]);
  p = PutByte(p, h.magic[1]);
  p = PutByte(p, h.version);
  p = PutByte(p, h.job_flags);
  p = PutLe32(p, h.total_length);
  p = PutLe16(p, h.track_flags);
  p = PutLe16(p, h.panel_mask);
  p = PutLe16(p, h.reserved1);
  p = PutLe16(p, h.reserved2);
  p = PutLe16(p, h.rows);
  return PutLe16(p, h.columns);
}

// 'PutTrackBlock()' - Write one magnetic-track block at p; the position after it.
uint8_t* PutTrackBlock(uint8_t* p, const TrackBlock& block) {
  p = PutByte(p, block.track);
  p = PutByte(p, block.coercivity);
  p = PutLe16(p, block.text_length);
  std::memcpy(p, block.text, kTrackBlockTextSize);
  return p + kTrackBlockTextSize;
}

// A band's encoding and where it goes in the job.
struct BandCopy {
  uint8_t* to;
  const uint8_t* from;
  size_t length;
};

// 'PutPlaneRecord()' - Write the record head of a plane at p; its bands' encodings, which follow
// it, are added to copies. The position after the record.
uint8_t* PutPlaneRecord(uint8_t* p, const PlaneSlot& slot, const EncodedPlane& encoded,
                        std::vector<BandCopy>* copies) {
  p = PutByte(p, slot.panel);
  p = PutByte(p, slot.encoding);
  p = PutLe16(p, slot.first_row);
  p = PutLe32(p, slot.length);
  for (int b = 0; b < encoded.bands; ++b) {
    const size_t length = encoded.band[b].length;
    copies->push_back({p, encoded.scratch.get() + encoded.band[b].offset, length});
    p += length;
  }
  return p;
}

// 'PutJob()' - Lay the job out at the start of the job buffer, plane records in the ribbon's order;
// the bands' encodings are copied side by side.
void PutJob(const ZeltoConfig& config, const RibbonInfo* ribbon, const PrnWorkspace& workspace,
            const WriterPlan& plan) {
  uint8_t* p = PutHeader(config.bmp.lpPRN.get(), workspace.header);
  for (const TrackBlock& block : workspace.tracks) {
    if (block.track != 0) p = PutTrackBlock(p, block);
  }
  if (config.oemdev.dwManualEncoding == kMagneticEncodeOnly) return;

  const PanelOrder& order =
      config.prop.ribbon_type == kColorModelPremium ? *ribbon->premium_order : *ribbon->order;
  std::vector<BandCopy> copies;
  for (uint8_t panel : order) {
    for (int i = 0; i < kSlotCount; ++i) {
      const PlaneSlot& slot = workspace.planes.slot[i];
      if (slot.panel == panel && slot.selected) p = PutPlaneRecord(p, slot, plan.plane[i], &copies);
    }
  }
  if (workspace.header.panel_mask == kPrnRewritableMask) std::memset(p, 0, kPrnRewritableTailSize);
  RunTasks(copies.size(),
           [&](size_t i) { std::memcpy(copies[i].to, copies[i].from, copies[i].length); });
}

// 'PrepareWriter()' - Settle the header, the planes the job carries and their bands, and take
// every buffer: 1 when the planes can be encoded, 0 when the job cannot be made.
int PrepareWriter(const ZeltoConfig& config, PrnWorkspace* workspace, int bands, WriterPlan* plan) {
  const ZeltoOemDev& dev = config.oemdev;
  PrnHeader& header = workspace->header;
  PlaneSet* planes = &workspace->planes;
  int32_t width = 0;
  int32_t height = 0;
  PlaneGeometry(config, &width, &height);
  *plan = WriterPlan{};
  plan->width = width;
  plan->height = height;
  // The header must describe the planes exactly; the page loop refuses larger pages.
  if (width < 0 || height < 0 || static_cast<uint32_t>(width) > kMaxPageSide ||
      static_cast<uint32_t>(height) > kMaxPageSide) {
    return 0;
  }

  header = PrnHeader{};
  header.magic[0] = kPrnMagic0;
  header.magic[1] = kPrnMagic1;
  header.version = kPrnVersion;
  header.rows = static_cast<uint16_t>(height);
  header.columns = static_cast<uint16_t>(width);
  header.job_flags = JobFlags(config);

  if (dev.dwManualEncoding == kMagneticEncodeOnly) {
    // Encoding only: the card passes the magnetic head and nothing is printed.
    header.job_flags &= kPrnFlagBackSide;
    header.total_length = kPrnHeaderSize;
    header.panel_mask = 0;
    return 1;
  }
  const RibbonInfo* ribbon = FindRibbon(dev.dwDocRibbon);
  if (ribbon == nullptr) return 0;
  plan->ribbon = ribbon;

  // The planes the job carries: the ribbon's printed panels, or resin black alone on a
  // black-only back side. The window encoding codes the rows with content only; a ribbon with
  // half panels sends every plane as a window, as partial printing and lamination do.
  const uint16_t printed = PrintedPanels(config, *ribbon);
  const bool windowed = dev.dwDocQualityMode == kQualityPartial || ribbon->half_panels != 0 ||
                        dev.dwDocLamiSide != kLaminateNone;
  bands = std::clamp(bands, 1, kMostBands);
  for (int i = 0; i < kSlotCount; ++i) {
    PlaneSlot& slot = planes->slot[i];
    EncodedPlane& encoded = plan->plane[i];
    if (!slot.plane || (slot.panel & printed) == 0) continue;
    encoded.encoded = true;
    slot.encoding = windowed ? kEncodingWindow : kEncodingWholePlane;
    slot.first_row = 0;
    int32_t first = 0;
    int32_t last = height - 1;
    if (windowed) {
      const int half_panel = (slot.panel & ribbon->half_panels) != 0 ? 1 : 0;
      if (!FindEncodingWindow(slot.plane.get(), width, height, half_panel, dev.dwDocQualityMode,
                              &first, &last)) {
        first = 0;
        last = -1;
      }
      slot.first_row = static_cast<uint16_t>(first);
    }
    // Each plane's scratch buffer holds its worst-case encoding, whatever the width, with room
    // between the bands for the coder's slack.
    encoded.scratch = AllocBuffer(EncodeBufferSize(width, height) + kBandGap * kMostBands);
    if (!encoded.scratch) return 0;
    const int32_t rows = std::max(last - first + 1, 0);
    encoded.bands = rows == 0 ? 0 : std::min(bands, rows);
    const size_t row_size = MaxEncodedRowSize(width);
    for (int b = 0; b < encoded.bands; ++b) {
      EncodedBand& band = encoded.band[b];
      band.first = first + static_cast<int32_t>(static_cast<int64_t>(rows) * b / encoded.bands);
      band.end = first + static_cast<int32_t>(static_cast<int64_t>(rows) * (b + 1) / encoded.bands);
      band.offset = static_cast<size_t>(band.first - first) * row_size + kBandGap * b;
    }
  }
  // The encoders' row buffers, one per band, taken after all scratch buffers.
  for (EncodedPlane& encoded : plan->plane) {
    for (int b = 0; b < encoded.bands; ++b) {
      encoded.band[b].row_buffer = AllocBuffer(RowBufferSize(width));
      if (!encoded.band[b].row_buffer) return 0;
    }
  }
  return 1;
}

// 'EncodeBand()' - Encode one band of rows of one plane into its place in the plane's scratch.
void EncodeBand(PrnWorkspace* workspace, WriterPlan* plan, int slot, int band) {
  EncodedPlane& encoded = plan->plane[slot];
  EncodedBand& b = encoded.band[band];
  b.length = EncodeRows(encoded.scratch.get() + b.offset, workspace->planes.slot[slot].plane.get(),
                        plan->width, b.first, b.end - 1, b.row_buffer.get());
}

// 'FinishWriter()' - Lay the job out from the encoded bands: 1 when done, 0 when the page
// cannot be sent as it is.
int FinishWriter(const ZeltoConfig& config, PrnWorkspace* workspace, WriterPlan* plan) {
  PrnHeader& header = workspace->header;
  PlaneSet* planes = &workspace->planes;
  if (config.oemdev.dwManualEncoding != kMagneticEncodeOnly) {
    for (int i = 0; i < kSlotCount; ++i) {
      const EncodedPlane& encoded = plan->plane[i];
      if (!encoded.encoded) continue;
      uint64_t length = 0;
      for (int b = 0; b < encoded.bands; ++b) length += encoded.band[b].length;
      planes->slot[i].length = static_cast<uint32_t>(length);
    }
    if (!SelectPanels(config, *plan->ribbon, planes, &header)) return 0;
  }
  FillTrackBlocks(config, workspace);
  if (!config.bmp.lpPRN) return 0;
  // A job that does not fit the job buffer is refused rather than cut.
  if (header.total_length > kPrnBufferSize) return 0;
  PutJob(config, plan->ribbon, *workspace, *plan);
  return 1;
}

}  // namespace

// 'WritePrnJob()' - Build the page's PRN job at the start of the job buffer, the planes and
// bands of their rows encoded side by side: 1 when done, 0 when the page cannot be sent as it is.
int WritePrnJob(const ZeltoConfig& config, PrnWorkspace* workspace) {
  int32_t width = 0;
  int32_t height = 0;
  PlaneGeometry(config, &width, &height);
  WriterPlan plan;
  if (!PrepareWriter(config, workspace, static_cast<int>(PageBands(height).size()), &plan))
    return 0;
  struct Piece {
    int slot;
    int band;
  };
  std::vector<Piece> pieces;
  for (int slot = 0; slot < kSlotCount; ++slot)
    for (int band = 0; band < plan.plane[slot].bands; ++band) pieces.push_back({slot, band});
  RunTasks(pieces.size(),
           [&](size_t i) { EncodeBand(workspace, &plan, pieces[i].slot, pieces[i].band); });
  return FinishWriter(config, workspace, &plan);
}
