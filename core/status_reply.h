// status_reply.h - The printer's status request and its reply decoded as plain data.
//
// No CUPS in here: the command filter asks over the CUPS back channel, the printer application
// over its device, and both read the printer's answer the same way.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kStatusRequestSize = 11;
// The request the printer answers with its status: always the same 11 bytes, "CC", the request
// code, its length (11) as a 32-bit number, and the status command.
inline constexpr uint8_t kStatusRequest[kStatusRequestSize] = {0x43, 0x43, 0x02, 0x00, 0x0B, 0x00,
                                                               0x00, 0x00, 0x00, 0x00, 0x02};

// The printer answers with at least this many bytes; what follows them is not used.
constexpr size_t kStatusReplyMin = 20;
constexpr size_t kStatusReplyMax = 256;

// The reply starts with "CC"; these are the byte offsets of the fields it is read for
// (multi-byte fields little-endian), and the bits of its flag bytes.
constexpr uint8_t kStatusReplyMagic = 'C';
constexpr size_t kReplyMediaFlagsAt = 10;
constexpr size_t kReplyCoverFlagsAt = 11;
constexpr size_t kReplyErrorBitsAt = 12;  // 32 bits
constexpr size_t kReplyRibbonInfoAt = 16;
constexpr size_t kReplyRibbonCapacityAt = 17;
constexpr size_t kReplyRibbonRemainingAt = 18;  // 16 bits

constexpr uint8_t kMediaLoaded = 0x04;         // media flags
constexpr uint8_t kCoverOpen = 0x10;           // cover flags
constexpr uint8_t kRibbonCodeMask = 0x1F;      // ribbon info: the RibbonKind
constexpr uint8_t kStandardColorModel = 0x20;  // ribbon info: set Standard, clear Premium
// Error bits that stop the printer; 10, 11, 14 and 23 to 31 are notices, not errors.
constexpr uint32_t kPrinterErrorBits = 0x7FB3FF;

// Supply level when the printer gives no capacity to measure the supply against: "unknown".
constexpr int kLevelUnknown = -2;

// What a reply tells about the printer.
struct PrinterStatus {
  uint8_t ribbon_info;        // the whole byte: ribbon code and colour model
  int ribbon_code;            // bits 0 to 4, a RibbonKind when 0 to 9
  bool standard_model;        // the Standard colour model; otherwise Premium
  uint8_t ribbon_capacity;    // divisor of the supply level
  uint16_t ribbon_remaining;  // remaining supply
  int level;                  // remaining supply in per cent (0 to 100), or kLevelUnknown
  bool media_loaded;
  bool cover_open;
  bool error;         // an error bit that stops the printer is set
  bool supply_empty;  // a ribbon with supplies to count is loaded and nothing is left of it
};

// Decodes a reply of length bytes. False when it is shorter than kStatusReplyMin or does not
// start with "CC"; the ribbon code is not checked here (codes 10 to 31 are no ribbon).
bool DecodeStatusReply(const uint8_t* reply, size_t length, PrinterStatus* status);
