// status_reply.cpp - The printer's status request and its reply decoded as plain data.
#include "status_reply.h"

#include <algorithm>

#include "ribbons.h"

namespace {

// Marker levels are percentages; a printer that counts more than its capacity is still full.
constexpr int kLevelFull = 100;

// 'Le16()' - A little-endian 16-bit field of the reply.
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// 'Le32()' - A little-endian 32-bit field of the reply.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(Le16(p)) | static_cast<uint32_t>(Le16(p + 2)) << 16;
}

}  // namespace

// 'DecodeStatusReply()' - Pick the printer's state out of an accepted reply (little-endian).
bool DecodeStatusReply(const uint8_t* reply, size_t length, PrinterStatus* status) {
  if (reply == nullptr || length < kStatusReplyMin || reply[0] != kStatusReplyMagic ||
      reply[1] != kStatusReplyMagic)
    return false;

  *status = PrinterStatus{};
  status->ribbon_info = reply[kReplyRibbonInfoAt];
  status->ribbon_code = status->ribbon_info & kRibbonCodeMask;
  status->standard_model = (status->ribbon_info & kStandardColorModel) != 0;
  status->ribbon_capacity = reply[kReplyRibbonCapacityAt];
  status->ribbon_remaining = Le16(reply + kReplyRibbonRemainingAt);
  // Remaining ribbon in tenths of the capacity, at most 100 (per cent).
  status->level =
      status->ribbon_capacity == 0
          ? kLevelUnknown
          : std::min(status->ribbon_remaining * 10 / status->ribbon_capacity, kLevelFull);
  status->media_loaded = (reply[kReplyMediaFlagsAt] & kMediaLoaded) != 0;
  status->cover_open = (reply[kReplyCoverFlagsAt] & kCoverOpen) != 0;
  status->error = (Le32(reply + kReplyErrorBitsAt) & kPrinterErrorBits) != 0;
  // A rewritable card has no ribbon, so nothing to run out of.
  const RibbonInfo* ribbon = FindRibbon(status->ribbon_code);
  status->supply_empty =
      ribbon != nullptr && ribbon->marker_count > 0 && status->ribbon_remaining == 0;
  return true;
}
