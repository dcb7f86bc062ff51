// status_reply.cpp - The printer's status request and its reply decoded as plain data.
#include "status_reply.h"

#include <algorithm>

#include "zelto_config.h"

namespace {

constexpr uint8_t kMediaLoaded = 0x04;
constexpr uint8_t kCoverOpen = 0x10;
constexpr uint8_t kRibbonCodeMask = 0x1F;
constexpr uint8_t kStandardColorModel = 0x20;
// Error bits that stop the printer; 10, 11, 14 and 23 to 31 are notices, not errors.
constexpr uint32_t kPrinterErrorBits = 0x7FB3FF;
// Marker levels are percentages; a printer that counts more than its capacity is still full.
constexpr int kLevelFull = 100;

}  // namespace

const uint8_t kStatusRequest[kStatusRequestSize] = {0x43, 0x43, 0x02, 0x00, 0x0B, 0x00,
                                                    0x00, 0x00, 0x00, 0x00, 0x02};

// 'DecodeStatusReply()' - Pick the printer's state out of an accepted reply (little-endian).
bool DecodeStatusReply(const uint8_t* reply, size_t length, PrinterStatus* status) {
  if (reply == nullptr || length < kStatusReplyMin || reply[0] != 'C' || reply[1] != 'C')
    return false;

  const uint32_t error_bits =
      static_cast<uint32_t>(reply[12]) | static_cast<uint32_t>(reply[13]) << 8 |
      static_cast<uint32_t>(reply[14]) << 16 | static_cast<uint32_t>(reply[15]) << 24;
  *status = PrinterStatus{};
  status->ribbon_info = reply[16];
  status->ribbon_code = reply[16] & kRibbonCodeMask;
  status->standard_model = (reply[16] & kStandardColorModel) != 0;
  status->ribbon_capacity = reply[17];
  status->ribbon_remaining = static_cast<uint16_t>(reply[18] | reply[19] << 8);
  // Remaining ribbon in tenths of the capacity, at most 100 (per cent).
  status->level =
      status->ribbon_capacity == 0
          ? kLevelUnknown
          : std::min(status->ribbon_remaining * 10 / status->ribbon_capacity, kLevelFull);
  status->media_loaded = (reply[10] & kMediaLoaded) != 0;
  status->cover_open = (reply[11] & kCoverOpen) != 0;
  status->error = (error_bits & kPrinterErrorBits) != 0;
  status->supply_empty = status->ribbon_code != kRibbonRewritable && status->ribbon_remaining == 0;
  return true;
}
