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
#include "status_reply.h"

namespace {

constexpr int kStatusAttempts = 2;
constexpr int kBackChannelFd = 3;
constexpr int kReplyTimeoutMs = 10000;
constexpr double kReplyTimeoutSeconds = kReplyTimeoutMs / 1000.0;
// Most bytes thrown away before a request: a printer that keeps talking cannot hold us here.
constexpr size_t kStaleBytesMax = 64 * 1024;

// The marker of a rewritable card: there is no ribbon, so no level ("unavailable").
constexpr int kLevelUnavailable = -1;
// cupsd splits ATTR values at spaces unless they are quoted.
constexpr char kNoRibbonMarkerName[] = "\"Rewritable card (no ribbon)\"";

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
void ReportStates(const PrinterStatus& status) {
  Message("STATE: ", "%cmarker-supply-empty\n", status.supply_empty ? '+' : '-');
  Message("STATE: ", "%cmedia-empty\n", status.media_loaded ? '-' : '+');
  Message("STATE: ", "%ccover-open\n", status.cover_open ? '+' : '-');
  Message("STATE: ", "%cError\n", status.error ? '+' : '-');
  Message("STATE: ", "-offline-report\n");
}

}  // namespace

// 'CupsZeltoCmdReportLevels()' - Query the printer and report ribbon, levels and states.
int CupsZeltoCmdReportLevels() {
  Message("NOTICE: ", "CupsZeltoCmdReportLevels(): Started ...\n");

  uint8_t reply[kStatusReplyMax] = {};
  int bytes = RequestStatus(reply);
  PrinterStatus status;
  if (bytes <= 0 || !DecodeStatusReply(reply, static_cast<size_t>(bytes), &status)) {
    Message("ERROR: ", "CupsZeltoCmdReportLevels(): I can't get status(%d).\n", bytes);
    // The levels on show are no longer current: say so until a report comes through again.
    Message("STATE: ", "+offline-report\n");
    return -1;
  }

  Message("NOTICE: ", "CupsZeltoCmdReportLevels(): ribbon= %d, type= %s\n", status.ribbon_code,
          status.standard_model ? "Standard" : "Premium");
  const RibbonInfo* ribbon = FindRibbon(status.ribbon_code);
  if (!ribbon) {
    Message("ERROR: ", "CupsZeltoCmdReportLevels(): Invalid data.\n");
    return -1;
  }

  ReportMarkers(*ribbon, status.level);
  Message("PPD: ", "DefaultColorModel=%s\n", status.standard_model ? "Standard" : "Premium");
  ReportStates(status);
  return status.ribbon_info;
}
