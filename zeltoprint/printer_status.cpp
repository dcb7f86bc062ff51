// printer_status.cpp - The card printer's status over its device, shown on the printer.
#include "printer_status.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capabilities.h"
#include "file_device.h"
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
  PrinterAnswer last_answer = PrinterAnswer::kNotAsked;
  Clock::time_point last{};
};

// 'MonitorOf()' - The status monitor of a printer, or nullptr.
PrinterMonitor* MonitorOf(pappl_printer_t* printer) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  return static_cast<PrinterMonitor*>(data.extension);
}

// 'Remember()' - Note whether the printer answered a query.
void Remember(pappl_printer_t* printer, bool answered) {
  PrinterMonitor* monitor = MonitorOf(printer);
  if (monitor == nullptr) return;
  std::lock_guard<std::mutex> lock(monitor->mutex);
  monitor->last_answer = answered ? PrinterAnswer::kAnswered : PrinterAnswer::kSilent;
}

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

// 'ShowUnknownSupplies()' - Before the printer has answered: the panels of the ribbon the
// printer is set for, their level unknown, so that clients see what the printer takes.
void ShowUnknownSupplies(pappl_printer_t* printer) {
  if (papplPrinterGetSupplies(printer, 0, nullptr) > 0) return;
  const char* core = DefaultRibbon(printer);
  for (const RibbonInfo& info : kRibbons) {
    if (core != nullptr && strcmp(info.name, core) == 0) ShowSupplies(printer, info, -1);
  }
}

// 'RunQuery()' - One background query while no job owns the printer: ask it, show it. A
// device that does not open (a USB printer unplugged or off) is offline.
//
// The query opens a device of its own and leaves the printer's device to PAPPL: PAPPL closes a
// device opened through the printer without asking whether a job has just taken it, and
// starts the next job from that close. A job that arrives meanwhile waits at the gate.
void RunQuery(pappl_printer_t* printer, PrinterMonitor* monitor) {
  bool answered = true;
  const char* device_uri = papplPrinterGetDeviceURI(printer);
  const std::string uri = device_uri != nullptr ? device_uri : "";
  // A file is no printer to ask.
  if (DeviceCanAnswer(printer) && TryEnterStatusGate(printer)) {
    PrinterStatus status;
    if (pappl_device_t* device = papplDeviceOpen(uri.c_str(), "status", papplLogDevice,
                                                 papplPrinterGetSystem(printer))) {
      answered = QueryPrinterStatus(device, &status);
      papplDeviceClose(device);
    } else {
      answered = false;
    }
    ApplyPrinterStatus(printer, answered ? &status : nullptr);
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
  Remember(printer, status != nullptr);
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

// 'AskPrinterStatus()' - Query the printer on the device and show the answer.
bool AskPrinterStatus(pappl_printer_t* printer, pappl_device_t* device) {
  PrinterStatus status;
  const bool answered = QueryPrinterStatus(device, &status);
  ApplyPrinterStatus(printer, answered ? &status : nullptr);
  return answered;
}

// 'CardStatus()' - Start a background query when one is due; never wait for the printer.
bool CardStatus(pappl_printer_t* printer) {
  ShowUnknownSupplies(printer);
  PrinterMonitor* monitor = MonitorOf(printer);
  if (monitor == nullptr || !DeviceCanAnswer(printer)) return true;
  std::lock_guard<std::mutex> lock(monitor->mutex);
  if (monitor->running) return true;
  const auto wait = monitor->answered ? kQueryInterval : kOfflineInterval;
  if (monitor->last != Clock::time_point{} && Clock::now() - monitor->last < wait) return true;
  if (monitor->worker.joinable()) monitor->worker.join();  // the last query has ended
  monitor->running = true;
  monitor->worker = std::thread(RunQuery, printer, monitor);
  return true;
}

namespace {

// 'SayJobWaits()' - The message of a job that waits for its printer's device to open.
void SayJobWaits(pappl_job_t* job, void* waiting) {
  if (papplJobGetState(job) != IPP_JSTATE_PROCESSING) return;
  papplJobSetMessage(job, "Waiting for the printer: it is offline (its device cannot be opened).");
  *static_cast<bool*>(waiting) = true;
}

// 'WatchPrinter()' - PAPPL stops a printer whose device does not open for its job and retries
// every few seconds: show it offline and tell the job why it waits.
void WatchPrinter(pappl_printer_t* printer, void*) {
  if (papplPrinterGetState(printer) != IPP_PSTATE_STOPPED) return;
  bool waiting = false;
  papplPrinterIterateActiveJobs(printer, SayJobWaits, &waiting, 1, 0);
  if (waiting) papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
}

}  // namespace

// 'WatchDeviceWaits()' - The timer that looks for jobs waiting for a device.
bool WatchDeviceWaits(pappl_system_t* system, void*) {
  papplSystemIteratePrinters(system, WatchPrinter, nullptr);
  return true;
}

// 'LastPrinterAnswer()' - Whether the printer answered the last status request.
PrinterAnswer LastPrinterAnswer(pappl_printer_t* printer) {
  PrinterMonitor* monitor = MonitorOf(printer);
  if (monitor == nullptr) return PrinterAnswer::kNotAsked;
  std::lock_guard<std::mutex> lock(monitor->mutex);
  return monitor->last_answer;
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
