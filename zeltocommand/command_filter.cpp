// command_filter.cpp - The command filter: runs the commands of a CUPS command file.
//
// cupsd starts zeltocommand for a job of type application/vnd.cups-command. "ReportLevels"
// asks the printer for its ribbon and state over the back channel; "PrintSelfTestPage" sends
// the prepared test card of the queue's ribbon. Printer data goes to standard output, messages
// to standard error.
#include "command_filter.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <strings.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cancel.h"
#include "messages.h"
#include "ppd_file.h"
#include "self_test.h"
#include "status_report.h"

namespace {

constexpr int kLineSize = 1024;

// 'OpenPpd()' - Open the queue's PPD named by the PPD variable, or nullptr.
ppd_file_t* OpenPpd() {
  return OpenPpdFile(getenv("PPD"));
}

// 'RunCommands()' - Carry out each command of the file in order; unknown ones are reported.
// Returns false when the printer could not be written to.
//
// Only the directive counts: words after it on the line are ignored, and comment and blank
// lines never reach the matching. A cancel stops before the next command, and so does a
// failed write: whatever comes next would not reach the printer either.
bool RunCommands(cups_file_t* input, int num_options, cups_option_t* options, ppd_file_t* ppd) {
  char line[kLineSize];
  char* value = nullptr;
  int linenum = 0;
  while (!JobCanceled() && cupsFileGetConf(input, line, sizeof(line), &value, &linenum)) {
    Message("NOTICE: ", "zeltocommand: config: %s\n", line);
    if (!strcasecmp(line, "ReportLevels")) {
      CupsZeltoCmdReportLevels();
    } else if (!strcasecmp(line, "PrintSelfTestPage")) {
      CupsZeltoCmdPrintSelfTestPage(num_options, options, ppd);
    } else {
      Message("ERROR: ", "zeltocommand: Invalid command\"%s\"\n", line);
    }
    if (ferror(stdout)) {
      Message("ERROR: ", "zeltocommand: Fail to write to the printer\n");
      return false;
    }
  }
  return true;
}

}  // namespace

// 'RunCommandFilter()' - Check the arguments, open the command file and the PPD, run the
// commands. Returns the exit status.
int RunCommandFilter(int argc, char* argv[]) {
  InstallCancelHandler();
  // A printer that went away must fail the job with a message, not kill the filter silently.
  signal(SIGPIPE, SIG_IGN);
  Message("NOTICE: ", "zeltocommand: Started ...\n");

  cups_file_t* input = nullptr;
  if (argc == 6) {
    input = cupsFileStdin();
  } else if (argc == 7) {
    input = cupsFileOpen(argv[6], "r");
    if (!input) {
      Message("ERROR: ", "zeltocommand: Fail to open %s\n", argv[6]);
      sleep(1);
      return 1;
    }
  } else {
    Message("ERROR: ", "zeltocommand: Wrong number of arguments\n");
    return 1;
  }

  cups_option_t* options = nullptr;
  int num_options = cupsParseOptions(argv[5], 0, &options);

  bool written = true;
  ppd_file_t* ppd = OpenPpd();
  if (!ppd) {
    Message("ERROR: ", "zeltocommand: Fail to open ppd file\n");
  } else {
    written = RunCommands(input, num_options, options, ppd);
    ClosePpdFile(ppd);
  }

  cupsFreeOptions(num_options, options);
  cupsFileClose(input);
  // A canceled job did not run to its end.
  if (JobCanceled()) Message("NOTICE: ", "zeltocommand: Canceled ...\n");
  const int status = JobCanceled() || !written ? 1 : 0;
  Message(FinishingPrefix(status), "zeltocommand: Finished ...\n");
  return status;
}
