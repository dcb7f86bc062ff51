// status_reply.h - The printer's status request and its reply decoded as plain data.
//
// No CUPS in here: the command filter asks over the CUPS back channel, the printer application
// over its device, and both read the printer's answer the same way.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kStatusRequestSize = 11;
// The request the printer answers with its status: always the same 11 bytes.
extern const uint8_t kStatusRequest[kStatusRequestSize];

// The printer answers with at least this many bytes; what follows them is not used.
constexpr size_t kStatusReplyMin = 20;
constexpr size_t kStatusReplyMax = 256;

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
  bool supply_empty;  // a ribbon is loaded and nothing is left of it
};

// Decodes a reply of length bytes. False when it is shorter than kStatusReplyMin or does not
// start with "CC"; the ribbon code is not checked here (codes 10 to 31 are no ribbon).
bool DecodeStatusReply(const uint8_t* reply, size_t length, PrinterStatus* status);
