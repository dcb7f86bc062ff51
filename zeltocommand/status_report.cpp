// status_report.cpp - The printer's status and supply levels over the CUPS back channel.
//
// The filter sends a status request on standard output, the backend passes it to the printer,
// and the printer's answer comes back on the back channel (file descriptor 3). From the answer
// the scheduler learns the loaded ribbon and how much of it is left (marker attributes), the
// ribbon and colour model the queue's PPD should default to, and the printer-state reasons.
#include "status_report.h"

#include <cups/sidechannel.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "cancel.h"
#include "messages.h"
#include "ribbons.h"

namespace {

constexpr uint8_t kStatusRequest[kStatusRequestSize] = {0x43, 0x43, 0x02, 0x00, 0x0B, 0x00,
                                                        0x00, 0x00, 0x00, 0x00, 0x02};
constexpr size_t kStatusReplyMin = 20;
constexpr int kStatusAttempts = 2;
constexpr int kBackChannelFd = 3;
constexpr int kReplyTimeoutMs = 10000;
constexpr double kReplyTimeoutSeconds = kReplyTimeoutMs / 1000.0;
// Most bytes thrown away before a request: a printer that keeps talking cannot hold us here.
constexpr size_t kStaleBytesMax = 64 * 1024;

constexpr uint8_t kMediaLoaded = 0x04;
constexpr uint8_t kCoverOpen = 0x10;
constexpr uint8_t kRibbonCodeMask = 0x1F;
constexpr uint8_t kStandardColorModel = 0x20;
// Error bits that stop the printer; 10, 11, 14 and 23 to 31 are notices, not errors.
constexpr uint32_t kPrinterErrorBits = 0x7FB3FF;
// Marker level when the printer gives no capacity to measure the supply against: "unknown".
constexpr int kLevelUnknown = -2;
// Marker levels are percentages; a printer that counts more than its capacity is still full.
constexpr int kLevelFull = 100;
// The marker of a rewritable card: there is no ribbon, so no level ("unavailable").
constexpr int kLevelUnavailable = -1;
// cupsd splits ATTR values at spaces unless they are quoted.
constexpr char kNoRibbonMarkerName[] = "\"Rewritable card (no ribbon)\"";

// The fields of the printer's status reply that the report uses.
struct StatusReply {
  uint8_t media_flags;
  uint8_t cover_flags;
  uint32_t error_bits;
  uint8_t ribbon_info;
  uint8_t ribbon_capacity;
  uint16_t ribbon_remaining;
};

// 'WaitAndReadReply()' - Read one reply within the timeout: its length, 0 when the printer
// stayed silent, -1 on a read error.
//
// The wait is ours: the libcups of some distributions falls through from its select() timeout
// into a blocking read(), so cupsBackChannelRead is only called once data (or the channel's
// end) is there and cannot block.
int WaitAndReadReply(uint8_t* reply, size_t size) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
  pollfd channel = {kBackChannelFd, POLLIN, 0};
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    int ready = poll(&channel, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready > 0) break;
    if (ready == 0) return 0;
    if (errno != EINTR || JobCanceled()) return -1;  // a cancel ends the wait at once
  }
  if (channel.revents & POLLNVAL) return -1;
  ssize_t bytes = cupsBackChannelRead(reinterpret_cast<char*>(reply), size, kReplyTimeoutSeconds);
  return bytes < 0 ? -1 : static_cast<int>(bytes);
}

// 'DiscardStaleReplies()' - Drop whatever already waits on the back channel: the rest of a
// reply longer than the buffer, or a late answer to an attempt that timed out. Without this
// the next read would take those bytes as the answer to the new request.
//
// The descriptor is shared with the other filters of the job, so its flags are put back.
void DiscardStaleReplies() {
  const int flags = fcntl(kBackChannelFd, F_GETFL);
  if (flags < 0) return;
  if (!(flags & O_NONBLOCK) && fcntl(kBackChannelFd, F_SETFL, flags | O_NONBLOCK) < 0) return;
  uint8_t stale[kStatusReplyMax];
  size_t discarded = 0;
  pollfd channel = {kBackChannelFd, POLLIN, 0};
  while (discarded < kStaleBytesMax && poll(&channel, 1, 0) > 0 && !(channel.revents & POLLNVAL)) {
    ssize_t bytes = read(kBackChannelFd, stale, sizeof(stale));
    if (bytes <= 0) break;  // the channel's end, nothing more, or an error: the read will tell
    discarded += static_cast<size_t>(bytes);
  }
  if (!(flags & O_NONBLOCK)) fcntl(kBackChannelFd, F_SETFL, flags);
}

// 'RequestStatus()' - Send the status request and read the reply, in up to two attempts.
// Returns the result of the last read.
int RequestStatus(uint8_t (&reply)[kStatusReplyMax]) {
  int bytes = 0;
  for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
    DiscardStaleReplies();
    fwrite(kStatusRequest, 1, sizeof(kStatusRequest), stdout);
    fflush(stdout);
    bytes = WaitAndReadReply(reply, sizeof(reply));
    if (bytes > 0 || JobCanceled()) break;
  }
  return bytes;
}

// 'ParseStatusReply()' - Pick the report's fields out of an accepted reply (little-endian).
StatusReply ParseStatusReply(const uint8_t* reply) {
  StatusReply status;
  status.media_flags = reply[10];
  status.cover_flags = reply[11];
  status.error_bits = static_cast<uint32_t>(reply[12]) | static_cast<uint32_t>(reply[13]) << 8 |
                      static_cast<uint32_t>(reply[14]) << 16 |
                      static_cast<uint32_t>(reply[15]) << 24;
  status.ribbon_info = reply[16];
  status.ribbon_capacity = reply[17];
  status.ribbon_remaining = static_cast<uint16_t>(reply[18] | reply[19] << 8);
  return status;
}

// 'SupplyLevel()' - Remaining ribbon in tenths of the capacity, at most 100 (per cent).
int SupplyLevel(const StatusReply& status) {
  if (status.ribbon_capacity == 0) return kLevelUnknown;
  return std::min(status.ribbon_remaining * 10 / status.ribbon_capacity, kLevelFull);
}

// 'Repeat()' - count copies of item separated by commas.
std::string Repeat(const std::string& item, int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    if (i > 0) list += ',';
    list += item;
  }
  return list;
}

// 'ReportMarkers()' - The marker attributes of the loaded ribbon and the queue's ribbon default.
//
// cupsd ignores an ATTR line with an empty value, so a ribbon without markers (a rewritable
// card) reports one marker of its own that says there is no supply to measure; otherwise the
// markers of the ribbon reported before it would stay on show.
void ReportMarkers(const RibbonInfo& ribbon, int level) {
  if (ribbon.marker_count == 0) {
    Message("ATTR: ", "marker-colors=none\n");
    Message("ATTR: ", "marker-types=other\n");
    Message("ATTR: ", "marker-names=%s\n", kNoRibbonMarkerName);
    Message("ATTR: ", "marker-levels=%d\n", kLevelUnavailable);
    Message("PPD: ", "DefaultZeltoRibbon=%s\n", ribbon.name);
    return;
  }
  Message("ATTR: ", "marker-colors=%s\n", ribbon.marker_colors);
  Message("ATTR: ", "marker-types=%s\n", Repeat("transferUnit", ribbon.marker_count).c_str());
  Message("ATTR: ", "marker-names=%s\n", ribbon.marker_names);
  Message("ATTR: ", "marker-levels=%s\n",
          Repeat(std::to_string(level), ribbon.marker_count).c_str());
  Message("PPD: ", "DefaultZeltoRibbon=%s\n", ribbon.name);
}

// 'ReportStates()' - Set or clear the printer-state reasons the reply tells about.
void ReportStates(const StatusReply& status, int ribbon_code) {
  bool supply_empty = ribbon_code != kRibbonRewritable && status.ribbon_remaining == 0;
  Message("STATE: ", "%cmarker-supply-empty\n", supply_empty ? '+' : '-');
  Message("STATE: ", "%cmedia-empty\n", (status.media_flags & kMediaLoaded) ? '-' : '+');
  Message("STATE: ", "%ccover-open\n", (status.cover_flags & kCoverOpen) ? '+' : '-');
  Message("STATE: ", "%cError\n", (status.error_bits & kPrinterErrorBits) ? '+' : '-');
  Message("STATE: ", "-offline-report\n");
}

}  // namespace

// 'CupsZeltoCmdReportLevels()' - Query the printer and report ribbon, levels and states.
int CupsZeltoCmdReportLevels() {
  Message("NOTICE: ", "CupsZeltoCmdReportLevels(): Started ...\n");

  uint8_t reply[kStatusReplyMax] = {};
  int bytes = RequestStatus(reply);
  if (bytes < static_cast<int>(kStatusReplyMin) || reply[0] != 'C' || reply[1] != 'C') {
    Message("ERROR: ", "CupsZeltoCmdReportLevels(): I can't get status(%d).\n", bytes);
    // The levels on show are no longer current: say so until a report comes through again.
    Message("STATE: ", "+offline-report\n");
    return -1;
  }

  StatusReply status = ParseStatusReply(reply);
  int level = SupplyLevel(status);
  int ribbon_code = status.ribbon_info & kRibbonCodeMask;
  bool standard = (status.ribbon_info & kStandardColorModel) != 0;
  Message("NOTICE: ", "CupsZeltoCmdReportLevels(): ribbon= %d, type= %s\n", ribbon_code,
          standard ? "Standard" : "Premium");
  const RibbonInfo* ribbon = FindRibbon(ribbon_code);
  if (!ribbon) {
    Message("ERROR: ", "CupsZeltoCmdReportLevels(): Invalid data.\n");
    return -1;
  }

  ReportMarkers(*ribbon, level);
  Message("PPD: ", "DefaultColorModel=%s\n", standard ? "Standard" : "Premium");
  ReportStates(status, ribbon_code);
  return status.ribbon_info;
}
