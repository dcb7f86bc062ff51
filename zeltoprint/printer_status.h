// printer_status.h - The card printer's status over its device, shown on the printer.
#pragma once

#include <pappl/pappl.h>

#include "status_reply.h"

// Sends the status request on an open device and reads the answer. False when the printer
// does not answer, or answers with something that is not a status of a known ribbon.
bool QueryPrinterStatus(pappl_device_t* device, PrinterStatus* status);

// Shows a status on the printer: one supply per panel of the loaded ribbon, the state reasons,
// and the loaded ribbon and its colour model as the printer's defaults. nullptr: the printer
// did not answer, so it is offline (the supplies stay as last seen).
void ApplyPrinterStatus(pappl_printer_t* printer, const PrinterStatus* status);
// Asks the printer on a job's open device and shows its answer, or shows it offline; whether
// it answered.
bool AskPrinterStatus(pappl_printer_t* printer, pappl_device_t* device);

// Asks the printer for its status in the background, at most every few seconds, so that
// neither a client nor a job waits for a printer that does not answer. The status callback.
bool CardStatus(pappl_printer_t* printer);

// What the printer did with the last status request it was sent.
enum class PrinterAnswer { kNotAsked, kAnswered, kSilent };
PrinterAnswer LastPrinterAnswer(pappl_printer_t* printer);

// What the status monitor of a printer needs; created with the printer, gone with it.
void* CreatePrinterMonitor();
// The delete callback: waits for a query in flight, then frees the monitor.
void CardDelete(pappl_printer_t* printer, pappl_pr_driver_data_t* data);

// A timer callback (every few seconds): a printer whose device does not open for a job is
// shown offline, and the job says that it waits for it.
bool WatchDeviceWaits(pappl_system_t* system, void* data);
