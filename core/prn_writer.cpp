// prn_writer.cpp - The PRN page job: header, magnetic-track blocks and plane records.
#include "prn_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "buffer.h"
#include "little_endian.h"
#include "plane_encoder.h"
#include "ribbons.h"
#include "worker_pool.h"

namespace {

constexpr uint8_t kFlagBackSide = 0x01;
constexpr uint8_t kFlagHighSpeed = 0x04;
constexpr uint8_t kFlagLaminateBottom = 0x10;
constexpr uint8_t kFlagLaminateTop = 0x20;
constexpr uint8_t kFlagSplit = 0x40;
constexpr uint8_t kFlagFrontSide = 0x80;

constexpr uint32_t kPlaneRecordHeadSize = 8;
constexpr uint32_t kRewritableTailSize = 8;
constexpr int32_t kMaxPlaneDimension = 0xFFFF;  // rows and columns are 16-bit fields
// Room between the bands of a plane's encoding, for the coder writing a little past its end.
constexpr size_t kBandGap = 128;

// Plane records go out in slot order; the Premium fluorescent ribbon lays F before K.
constexpr int kEmissionOrder[kSlotCount] = {kSlotB, kSlotY, kSlotM, kSlotC, kSlotK, kSlotF, kSlotO};
constexpr int kPremiumFluorescentOrder[kSlotCount] = {kSlotB, kSlotY, kSlotM, kSlotC,
                                                      kSlotF, kSlotK, kSlotO};

// Lamination bits: Top and Bottom trade bits between a one-sided card and the back of a
// two-sided one, and the front of a two-sided card is never laminated on its own.
uint8_t LaminationBits(int32_t lami_side, bool back_of_two_sided) {
  switch (lami_side) {
    case 0:
      return 0;
    case 1:
      return back_of_two_sided ? kFlagLaminateBottom : kFlagLaminateTop;
    case 2:
      return back_of_two_sided ? kFlagLaminateTop : kFlagLaminateBottom;
    default:
      return kFlagLaminateTop | kFlagLaminateBottom;
  }
}

uint8_t JobFlags(const ZeltoConfig& config) {
  const ZeltoOemDev& dev = config.oemdev;
  uint8_t flags = 0;
  if (dev.dwDocPrintSide != 0) {
    flags = config.prop.side != 0 ? kFlagBackSide | LaminationBits(dev.dwDocLamiSide, true)
                                  : kFlagFrontSide;
    if (dev.dwDocRibbonSplit == 1) flags |= kFlagSplit;
  } else {
    flags = LaminationBits(dev.dwDocLamiSide, false);
  }
  if (dev.dwDocQualitySpeed == 1) flags |= kFlagHighSpeed;
  return flags;
}

// A rewritable card has no overlay panel: the overlay marks are printed with K.
void MergeOverlayIntoBlack(PlaneSet* planes, size_t count) {
  uint8_t* k = planes->slot[kSlotK].plane.get();
  const uint8_t* o = planes->slot[kSlotO].plane.get();
  for (size_t i = 0; i < count; ++i) k[i] = o[i] > k[i] ? o[i] : k[i];
}

// Marks the panels the page job carries and sets the panel mask and the job length without
// track blocks. False for an unknown ribbon, a selected panel without a plane, or a job too
// long for the job buffer.
bool SelectPanels(const ZeltoConfig& config, PlaneSet* planes, PrnHeader* header) {
  const RibbonInfo* ribbon = FindRibbon(config.oemdev.dwDocRibbon);
  for (PlaneSlot& slot : planes->slot) slot.selected = 0;
  if (ribbon == nullptr) return false;

  uint16_t mask = ribbon->panel_mask;
  uint16_t printed = mask;
  if (IsBlackOnlyBackSide(config)) {
    mask = printed = kPanelK;
  } else if (config.oemdev.dwDocRibbon == kRibbonRewritable) {
    printed = kPanelK;  // the job is marked as rewritable, K carries the print
  }

  uint64_t total = kPrnHeaderSize;
  for (PlaneSlot& slot : planes->slot) {
    if ((slot.panel & printed) == 0) continue;
    if (!slot.plane) return false;
    slot.selected = 1;
    total += kPlaneRecordHeadSize + slot.length;
  }
  if (config.oemdev.dwDocRibbon == kRibbonRewritable) total += kRewritableTailSize;
  // A job this long cannot fit the job buffer, track blocks or not.
  if (total > kPrnBufferSize) return false;
  header->panel_mask = mask;
  header->total_length = static_cast<uint32_t>(total);
  return true;
}

// Fills the block of one track when it has text; returns the track bit, or 0.
uint8_t FillTrackBlock(TrackBlock* block, uint8_t bit, int32_t coercivity, const char* text) {
  const size_t length = strnlen(text, kTrackTextSize - 1);
  if (length == 0) return 0;
  block->track = bit;
  block->coercivity = static_cast<uint8_t>(coercivity);
  block->text_length = static_cast<uint16_t>(length);
  std::memcpy(block->text, text, length);
  return bit;
}

// Magnetic encoding goes with the front of a card (or a one-sided card), never its back.
void FillTrackBlocks(const ZeltoConfig& config, PrnWorkspace* workspace) {
  const ZeltoOemDev& dev = config.oemdev;
  PrnHeader& header = workspace->header;
  header.track_flags = 0;
  std::memset(workspace->tracks, 0, sizeof workspace->tracks);
  if (dev.dwManualEncoding == 0 || (config.prop.side != 0 && dev.dwDocPrintSide != 0)) return;

  const struct {
    uint8_t bit;
    int32_t coercivity;
    const char* text;
  } tracks[kTrackCount] = {{1, dev.dwMSTrack1, dev.strMSTrack1},
                           {2, dev.dwMSTrack2, dev.strMSTrack2},
                           {4, dev.dwMSTrack3, dev.strMSTrack3},
                           {8, dev.dwJISTrack, dev.strJISTrack}};
  for (int i = 0; i < kTrackCount; ++i) {
    const uint8_t bit =
        FillTrackBlock(&workspace->tracks[i], tracks[i].bit, tracks[i].coercivity, tracks[i].text);
    if (bit == 0) continue;
    header.track_flags |= bit;
    header.total_length += kTrackBlockSize;
  }
}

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

// Writes the record head of a plane; its bands' encodings, which follow it, are added to copies.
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

// Lays the job out at the start of the job buffer; the bands' encodings are copied side by side.
void PutJob(const ZeltoConfig& config, const PrnWorkspace& workspace, const WriterPlan& plan) {
  uint8_t* p = PutHeader(config.bmp.lpPRN.get(), workspace.header);
  for (const TrackBlock& block : workspace.tracks) {
    if (block.track != 0) p = PutTrackBlock(p, block);
  }
  if (config.oemdev.dwManualEncoding == 2) return;

  const bool premium_fluorescent =
      config.prop.ribbon_type == 1 && config.oemdev.dwDocRibbon == kRibbonYMCKFO;
  const int* order = premium_fluorescent ? kPremiumFluorescentOrder : kEmissionOrder;
  std::vector<BandCopy> copies;
  for (int i = 0; i < kSlotCount; ++i) {
    const PlaneSlot& slot = workspace.planes.slot[order[i]];
    if (slot.selected) p = PutPlaneRecord(p, slot, plan.plane[order[i]], &copies);
  }
  if (config.oemdev.dwDocRibbon == kRibbonRewritable) std::memset(p, 0, kRewritableTailSize);
  RunTasks(copies.size(),
           [&](size_t i) { CopyBytes(copies[i].to, copies[i].from, copies[i].length); });
}

}  // namespace

int PrepareWriter(ZeltoConfig* config, PrnWorkspace* workspace, int bands, WriterPlan* plan) {
  const ZeltoOemDev& dev = config->oemdev;
  PrnHeader& header = workspace->header;
  PlaneSet* planes = &workspace->planes;
  int32_t width = 0;
  int32_t height = 0;
  PlaneGeometry(*config, &width, &height);
  *plan = WriterPlan{};
  plan->width = width;
  plan->height = height;
  // The header must describe the planes exactly; the page loop refuses larger pages.
  if (width < 0 || height < 0 || width > kMaxPlaneDimension || height > kMaxPlaneDimension) {
    return 0;
  }

  header = PrnHeader{};
  header.magic[0] = 'C';
  header.magic[1] = 'P';
  header.version = 2;
  header.rows = static_cast<uint16_t>(height);
  header.columns = static_cast<uint16_t>(width);
  header.job_flags = JobFlags(*config);

  // Without the lamination overlay the O panel still goes out, blank.
  const size_t plane_size = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (dev.dwDocLamiOverlay == 0 && planes->slot[kSlotO].plane) {
    std::memset(planes->slot[kSlotO].plane.get(), 0, plane_size);
  }

  if (dev.dwManualEncoding == 2) {
    // Encoding only: the card passes the magnetic head and nothing is printed.
    header.job_flags &= kFlagBackSide;
    header.total_length = kPrnHeaderSize;
    header.panel_mask = 0;
    return 1;
  }
  if (dev.dwDocRibbon == kRibbonRewritable && planes->slot[kSlotK].plane &&
      planes->slot[kSlotO].plane) {
    MergeOverlayIntoBlack(planes, plane_size);
  }

  // The planes the job carries: all of them, or resin black alone on a black-only back side
  // and a rewritable card. The window encoding codes the rows with content only; the colour
  // panels of the hYMCKO ribbon are half panels of 450 rows.
  const bool black_only = IsBlackOnlyBackSide(*config) || dev.dwDocRibbon == kRibbonRewritable;
  const bool windowed =
      dev.dwDocQualityMode == 1 || dev.dwDocRibbon == kRibbonHalfYMCKO || dev.dwDocLamiSide != 0;
  bands = std::clamp(bands, 1, kMostBands);
  for (int i = 0; i < kSlotCount; ++i) {
    PlaneSlot& slot = planes->slot[i];
    EncodedPlane& encoded = plan->plane[i];
    if (!slot.plane || (black_only && i != kSlotK)) continue;
    encoded.encoded = true;
    slot.encoding = windowed ? 2 : 0;
    slot.first_row = 0;
    int32_t first = 0;
    int32_t last = height - 1;
    if (windowed) {
      const int half_panel = dev.dwDocRibbon == kRibbonHalfYMCKO && i <= kSlotC ? 1 : 0;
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

void EncodeBand(PrnWorkspace* workspace, WriterPlan* plan, int slot, int band) {
  EncodedPlane& encoded = plan->plane[slot];
  EncodedBand& b = encoded.band[band];
  b.length = EncodeRows(encoded.scratch.get() + b.offset, workspace->planes.slot[slot].plane.get(),
                        plan->width, b.first, b.end - 1, b.row_buffer.get());
}

int FinishWriter(ZeltoConfig* config, PrnWorkspace* workspace, WriterPlan* plan) {
  PrnHeader& header = workspace->header;
  PlaneSet* planes = &workspace->planes;
  if (config->oemdev.dwManualEncoding != 2) {
    for (int i = 0; i < kSlotCount; ++i) {
      const EncodedPlane& encoded = plan->plane[i];
      if (!encoded.encoded) continue;
      uint64_t length = 0;
      for (int b = 0; b < encoded.bands; ++b) length += encoded.band[b].length;
      planes->slot[i].length = static_cast<uint32_t>(length);
    }
    if (!SelectPanels(*config, planes, &header)) return 0;
  }
  FillTrackBlocks(*config, workspace);
  if (!config->bmp.lpPRN) return 0;
  // A job that does not fit the job buffer is refused rather than cut.
  if (header.total_length > kPrnBufferSize) return 0;
  PutJob(*config, *workspace, *plan);
  return 1;
}

int WritePrnJob(ZeltoConfig* config, PrnWorkspace* workspace) {
  WriterPlan plan;
  if (!PrepareWriter(config, workspace, 1, &plan)) return 0;
  for (int slot = 0; slot < kSlotCount; ++slot)
    for (int band = 0; band < plan.plane[slot].bands; ++band)
      EncodeBand(workspace, &plan, slot, band);
  return FinishWriter(config, workspace, &plan);
}
