// printer_status.cpp - The card printer's status over its device, shown on the printer.
#include "printer_status.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capabilities.h"
#include "job_gate.h"
#include "ribbons.h"
#include "zelto_config.h"

namespace {

using Clock = std::chrono::steady_clock;

// A printer that answered is asked again after this long; one that did not, after the longer
// wait, so that a printer that is off does not keep the device busy.
constexpr std::chrono::seconds kQueryInterval(5);
constexpr std::chrono::seconds kOfflineInterval(30);

struct PrinterMonitor {
  std::mutex mutex;
  std::thread worker;
  bool running = false;
  bool answered = true;
  Clock::time_point last{};
};

// 'SupplyColor()' - PAPPL's colour of a marker colour of the ribbon table.
pappl_supply_color_t SupplyColor(const std::string& color) {
  if (color == "#FFFF00") return PAPPL_SUPPLY_COLOR_YELLOW;
  if (color == "#FF00FF") return PAPPL_SUPPLY_COLOR_MAGENTA;
  if (color == "#00FFFF") return PAPPL_SUPPLY_COLOR_CYAN;
  if (color == "#000000" || color == "#333333") return PAPPL_SUPPLY_COLOR_BLACK;
  // The overlay is clear and the fluorescent panel invisible in daylight.
  return PAPPL_SUPPLY_COLOR_NO_COLOR;
}

// 'SplitList()' - The items of a comma-separated list.
std::vector<std::string> SplitList(const char* list) {
  std::vector<std::string> items;
  std::string item;
  for (const char* p = list; *p != '\0'; ++p) {
    if (*p == ',') {
      items.push_back(item);
      item.clear();
    } else {
      item += *p;
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

// 'ShowSupplies()' - One ink-ribbon supply per panel of the loaded ribbon, all at its level.
void ShowSupplies(pappl_printer_t* printer, const RibbonInfo& ribbon, int level) {
  const std::vector<std::string> names = SplitList(ribbon.marker_names);
  const std::vector<std::string> colors = SplitList(ribbon.marker_colors);
  pappl_supply_t supplies[PAPPL_MAX_SUPPLY] = {};
  int count = 0;
  for (size_t i = 0; i < names.size() && i < colors.size() && count < PAPPL_MAX_SUPPLY; ++i) {
    pappl_supply_t& supply = supplies[count++];
    supply.color = SupplyColor(colors[i]);
    papplCopyString(supply.description, names[i].c_str(), sizeof(supply.description));
    supply.is_consumed = true;
    supply.level = level < 0 ? -1 : level;  // PAPPL: -1 is unknown
    supply.type = PAPPL_SUPPLY_TYPE_INK_RIBBON;
  }
  // A rewritable card has no ribbon: no supply at all.
  papplPrinterSetSupplies(printer, count, count > 0 ? supplies : nullptr);
}

// 'FollowLoadedRibbon()' - Make the loaded ribbon and its colour model the printer's defaults,
// so that a job that names neither prints for what is in the printer.
void FollowLoadedRibbon(pappl_printer_t* printer, const PrinterStatus& status) {
  const VendorOption* option = FindVendorOption("zelto-ribbon");
  const char* loaded = option ? IppValue(*option, kRibbons[status.ribbon_code].name) : nullptr;
  if (loaded == nullptr) return;
  const ipp_quality_t quality = status.standard_model ? IPP_QUALITY_NORMAL : IPP_QUALITY_HIGH;

  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  ipp_attribute_t* current = ippFindAttribute(attrs, "zelto-ribbon-default", IPP_TAG_KEYWORD);
  const bool same_ribbon =
      current != nullptr && strcmp(ippGetString(current, 0, nullptr), loaded) == 0;
  ippDelete(attrs);
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  if (same_ribbon && data.quality_default == quality) return;

  data.quality_default = quality;
  cups_option_t ribbon = {const_cast<char*>("zelto-ribbon"), const_cast<char*>(loaded)};
  papplPrinterSetDriverDefaults(printer, &data, 1, &ribbon);
}

// 'RunQuery()' - One background query while no job owns the printer: ask it, show it.
//
// The query opens a device of its own and leaves the printer's device to PAPPL: PAPPL closes a
// device opened through the printer without asking whether a job has just taken it, and
// starts the next job from that close. A job that arrives meanwhile waits at the gate.
void RunQuery(pappl_printer_t* printer, PrinterMonitor* monitor) {
  bool answered = true;
  const char* device_uri = papplPrinterGetDeviceURI(printer);
  const std::string uri = device_uri != nullptr ? device_uri : "";
  // A file is no printer to ask.
  if (!uri.empty() && uri.rfind("file:", 0) != 0 && TryEnterStatusGate(printer)) {
    if (pappl_device_t* device = papplDeviceOpen(uri.c_str(), "status", papplLogDevice,
                                                 papplPrinterGetSystem(printer))) {
      PrinterStatus status;
      answered = QueryPrinterStatus(device, &status);
      papplDeviceClose(device);
      ApplyPrinterStatus(printer, answered ? &status : nullptr);
    }
    LeaveStatusGate(printer);
  }
  std::lock_guard<std::mutex> lock(monitor->mutex);
  monitor->answered = answered;
  monitor->last = Clock::now();
  monitor->running = false;
}

}  // namespace

// 'QueryPrinterStatus()' - Ask the printer once and decode its answer.
bool QueryPrinterStatus(pappl_device_t* device, PrinterStatus* status) {
  if (papplDeviceWrite(device, kStatusRequest, sizeof(kStatusRequest)) !=
      static_cast<ssize_t>(sizeof(kStatusRequest)))
    return false;
  papplDeviceFlush(device);
  uint8_t reply[kStatusReplyMax];
  const ssize_t bytes = papplDeviceRead(device, reply, sizeof(reply));
  if (bytes <= 0 || !DecodeStatusReply(reply, static_cast<size_t>(bytes), status)) return false;
  return FindRibbon(status->ribbon_code) != nullptr;
}

// 'ApplyPrinterStatus()' - Supplies, state reasons and the ribbon defaults of a status.
void ApplyPrinterStatus(pappl_printer_t* printer, const PrinterStatus* status) {
  if (status == nullptr) {
    papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
    return;
  }
  ShowSupplies(printer, kRibbons[status->ribbon_code], status->level);
  pappl_preason_t add = PAPPL_PREASON_NONE;
  if (!status->media_loaded) add |= PAPPL_PREASON_MEDIA_EMPTY;
  if (status->cover_open) add |= PAPPL_PREASON_COVER_OPEN;
  if (status->supply_empty) add |= PAPPL_PREASON_MARKER_SUPPLY_EMPTY;
  if (status->error) add |= PAPPL_PREASON_OTHER;
  const pappl_preason_t known = PAPPL_PREASON_OFFLINE | PAPPL_PREASON_MEDIA_EMPTY |
                                PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MARKER_SUPPLY_EMPTY |
                                PAPPL_PREASON_OTHER;
  papplPrinterSetReasons(printer, add, known & ~add);
  FollowLoadedRibbon(printer, *status);
}

// 'CardStatus()' - Start a background query when one is due; never wait for the printer.
bool CardStatus(pappl_printer_t* printer) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  auto* monitor = static_cast<PrinterMonitor*>(data.extension);
  if (monitor == nullptr) return true;
  std::lock_guard<std::mutex> lock(monitor->mutex);
  if (monitor->running) return true;
  const auto wait = monitor->answered ? kQueryInterval : kOfflineInterval;
  if (monitor->last != Clock::time_point{} && Clock::now() - monitor->last < wait) return true;
  if (monitor->worker.joinable()) monitor->worker.join();  // the last query has ended
  monitor->running = true;
  monitor->worker = std::thread(RunQuery, printer, monitor);
  return true;
}

// 'CreatePrinterMonitor()' - A monitor with no query made yet.
void* CreatePrinterMonitor() {
  return new PrinterMonitor;
}

// 'CardDelete()' - Let a query in flight end before the printer goes.
void CardDelete(pappl_printer_t* printer, pappl_pr_driver_data_t* data) {
  auto* monitor = static_cast<PrinterMonitor*>(data->extension);
  if (monitor != nullptr) {
    if (monitor->worker.joinable()) monitor->worker.join();
    delete monitor;
    data->extension = nullptr;
  }
  ForgetJobGate(printer);
}
