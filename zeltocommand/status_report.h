// status_report.h - The printer's status and supply levels over the CUPS back channel.
#pragma once

#include "status_reply.h"

// Sends the status request, reads the reply and reports markers, PPD defaults and states.
// Returns the reply's ribbon_info byte, or -1 on failure.
int CupsZeltoCmdReportLevels();
