// printer_admin.h - Deleting a printer that was added since the server started, which PAPPL
// 1.3.1's Delete-Printer cannot find.
#pragma once

#include <pappl/pappl.h>

// The IPP operation callback: Delete-Printer sent to the printer's own URI.
bool PrinterAdminOperation(pappl_client_t* client, void* data);
