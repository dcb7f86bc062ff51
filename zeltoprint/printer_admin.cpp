// printer_admin.cpp - Deleting a printer that was added since the server started.
//
// PAPPL 1.3.1's Create-Printer gives the new printer's attributes printer-id 0
// (the right number only after a restart), and Delete-Printer finds a printer by printer-id
// alone; so a printer is also deleted by a Delete-Printer sent to its own URI, which is what
// "zeltoprint delete" sends.
#include "printer_admin.h"

// 'PrinterAdminOperation()' - Delete the printer the request names by its URI.
bool PrinterAdminOperation(pappl_client_t* client, void*) {
  if (papplClientGetOperation(client) != IPP_OP_DELETE_PRINTER) return false;
  pappl_printer_t* printer = papplClientGetPrinter(client);
  if (printer == nullptr) return false;
  const http_status_t authorized = papplClientIsAuthorized(client);
  if (authorized != HTTP_STATUS_CONTINUE) {
    papplClientRespond(client, authorized, nullptr, nullptr, 0, 0);
    return true;
  }
  // A card being printed is finished first: the printer is not taken from under it.
  if (papplPrinterGetState(printer) == IPP_PSTATE_PROCESSING) {
    papplClientRespondIPP(client, IPP_STATUS_ERROR_BUSY,
                          "The printer is printing; delete it when the job has ended.");
    return true;
  }
  papplPrinterDelete(printer);
  papplClientRespondIPP(client, IPP_STATUS_OK, nullptr);
  return true;
}
