// self_test.h - The prepared self-test card of the queue's ribbon.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

// Copies the self-test PRN file of the queue's ribbon and colour model to standard output.
// 1 when its bytes were written, -1 otherwise.
int CupsZeltoCmdPrintSelfTestPage(int num_options, cups_option_t* options, ppd_file_t* ppd);
