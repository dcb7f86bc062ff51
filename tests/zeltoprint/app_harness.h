// app_harness.h - zeltoprint's test build on a loopback port, with its own state, spool and
// log, and the emulated card printer as the device of its printers.
//
// The server runs from a link with a name of its own, so that the domain socket PAPPL makes
// for the sub-commands (/run/NAME.sock as root) is its own too. Every wait is bounded; the
// server goes when the harness goes and when the test process dies.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "prn_reader.h"
#include "test_support.h"

namespace zp {

// The job states the tests wait for (ipp_jstate_t).
constexpr int kAborted = 8;    // IPP_JSTATE_ABORTED
constexpr int kCompleted = 9;  // IPP_JSTATE_COMPLETED

// What the application answered to a job sent with Submit.
struct Submitted {
  int job_id = 0;   // 0 when the job was refused
  int status = -1;  // ipp_status_t of the answer; -1 when there was none
  std::string message;
};

// A job as the application reports it.
struct JobState {
  int state = 0;  // ipp_jstate_t; 0 when the job could not be asked for
  std::string message;
  std::string reasons;
  int impressions_completed = -1;  // job-impressions-completed, -1 when not reported
};

class PrinterApp {
 public:
  PrinterApp() = default;
  ~PrinterApp() { Stop(); }
  PrinterApp(const PrinterApp&) = delete;
  PrinterApp& operator=(const PrinterApp&) = delete;

  // Makes the tree and starts the server; false with *error when it does not come up. The
  // extra options go to the server sub-command (-o NAME=VALUE each).
  bool Start(std::string* error, const std::vector<std::string>& extra_options = {});
  // Shuts the server down (the shutdown sub-command, then signals) and keeps the tree.
  void StopServer();
  // Stops the server and removes the tree unless ZELTO_E2E_KEEP is set.
  void Stop();
  // Kills the server with SIGKILL, as a crash would, and keeps the tree.
  void KillServer();
  // The server's process id (-1 when it does not run).
  pid_t pid() const { return pid_; }

  // Adds a printer with the zelto_card driver and an emulated printer of its own.
  bool AddPrinter(const std::string& name, std::string* error);
  std::string EmulatorDir(const std::string& printer) const;
  // Writes the emulated printer's reply file ("name value" lines, see emulated_device.cpp).
  void SetReply(const std::string& printer, const std::string& reply) const;
  // The PRN jobs the emulated printer has taken, back to back.
  std::string Cards(const std::string& printer) const;

  std::string PrinterUri(const std::string& printer) const;
  std::string ServerUri() const;

  // The web interface as curl fetches it: a page of the server ("/NAME/jobs") with curl's extra
  // arguments, and a form posted as a browser posts it, with the session token and cookie of
  // the page it is on (the page's HTML to *html when asked).
  zt::RunResult WebPage(const std::string& path,
                        const std::vector<std::string>& curl_args = {}) const;
  zt::RunResult PostForm(const std::string& path, const std::string& fields,
                         std::string* html = nullptr) const;

  // Runs the application's own program (a sub-command) or ipptool.
  zt::RunResult App(const std::vector<std::string>& args, double timeout_seconds = 30) const;
  zt::RunResult Ipptool(const std::vector<std::string>& args, double timeout_seconds = 60) const;

  // Print-Job with the document as the user, with job attributes given as ipptool ATTR lines
  // ("keyword zelto-ribbon ko"); the job id, or 0 with *error set. A timeout above 0 is how
  // long ipptool waits for the answer (else its own default, within a minute).
  int PrintJob(const std::string& printer, const std::string& file, const std::string& format,
               const std::vector<std::string>& attributes, std::string* error,
               const std::string& user = "alice", double timeout_seconds = 0) const;
  // Print-Job through libcups (no ipptool process per job), the job attributes given as
  // cupsEncodeOptions names and values.
  Submitted Submit(const std::string& printer, const std::string& file, const std::string& format,
                   const std::map<std::string, std::string>& attributes,
                   const std::string& user = "alice") const;
  // Waits until the job ends (completed, aborted, canceled) or the time runs out.
  JobState WaitJob(const std::string& printer, int job_id, double timeout_seconds = 30) const;
  // The attributes of an IPP request as ipptool -v prints them: name -> value text.
  std::map<std::string, std::string> Request(const std::string& uri, const std::string& test,
                                             const std::vector<std::string>& defines = {}) const;
  std::map<std::string, std::string> PrinterAttributes(const std::string& printer) const;
  // Polls a printer's attributes until check holds or the seconds are over; the last ones read.
  std::map<std::string, std::string> WaitForAttributes(
      const std::string& printer,
      const std::function<bool(std::map<std::string, std::string>&)>& check,
      double seconds = 10) const;

  const std::string& root() const { return root_; }
  std::string LogFile() const { return root_ + "/log"; }
  std::string StateFile() const { return root_ + "/state"; }
  std::string SpoolDir() const { return root_ + "/spool"; }
  // The domain socket of the sub-commands (as root).
  std::string SocketPath() const;
  int port() const { return port_; }

 private:
  std::string LeakOptions() const;
  std::string ThreadOptions() const;
  void CheckSanitizerReports();

  std::string root_;
  std::string program_;  // the link to the test build
  std::vector<std::string> options_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// One application on its loopback port for every test of a suite, started before the suite's
// first test and stopped after its last. Each test gets a directory of its own and, unless the
// suite adds the printers it needs itself, a printer (with an emulated card printer) named
// after the test.
class SharedAppTest : public testing::Test {
 protected:
  explicit SharedAppTest(bool printer_per_test = true) : printer_per_test_(printer_per_test) {}
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static inline PrinterApp* app_ = nullptr;
  static inline std::string* start_error_ = nullptr;
  std::string printer_;  // the test's printer ("" when the suite adds its own)
  std::string dir_;

 private:
  bool printer_per_test_;
};

// The PRN jobs of a stream the emulated printer took, back to back; a job that is not whole
// fails the test, naming the byte it starts at.
std::vector<PrnJob> ReadCards(const std::string& bytes);

// The findings of an ipp-everywhere.test run (ipptool -tv): each failed check with the test it
// belongs to, except PAPPL 1.3.1's duplicate printer-strings-languages-supported, which the
// application cannot reach. The number of passed tests goes to *passed.
std::vector<std::string> IppEverywhereFindings(const std::string& ipptool_out, int* passed);
// Runs ipp-everywhere.test on the printer with a PWG raster document, once the server has been
// up a whole second (printer-up-time counts whole seconds and must be above 0): each finding
// fails the test, and so do 20 passed tests or fewer.
void ExpectIppEverywherePasses(const PrinterApp& app, const std::string& printer,
                               const std::string& pwg);

// A card page of 648 x 1016 pixels: colour blocks, grey ramps and black text-like bars, so
// that every panel of every ribbon gets something to print. variant changes the picture.
std::vector<uint8_t> CardPixels(int variant);
// Writes pages of CardPixels as PWG raster (what CUPS clients send) and as CUPS raster (what
// cupsd hands the raster filter), the same pixels in both.
void WritePwgRaster(const std::string& path, const std::vector<int>& variants);
void WriteCupsRaster(const std::string& path, const std::vector<int>& variants, int copies = 1);
// Fills row y of a picture: its width of RGB pixels, 3 bytes each.
using PictureRow = std::function<void(int y, uint8_t* rgb)>;
// Writes an 8-bit RGB PNG row by row, with its pixels per inch when ppi is above 0.
void WritePngPicture(const std::string& path, int width, int height, int ppi,
                     const PictureRow& fill);
// Writes an RGB JPEG row by row, at libjpeg's default quality.
void WriteJpegPicture(const std::string& path, int width, int height, const PictureRow& fill);
// Writes PNG and JPEG pictures of colour ramps.
void WritePng(const std::string& path, int width, int height);
void WriteJpeg(const std::string& path, int width, int height);
// Writes card pages of 648 x 1016 RGB pixels as PWG raster, one page or several.
void WritePwgRasterPages(const std::string& path, const std::vector<std::vector<uint8_t>>& pages);
void WritePwgRasterPixels(const std::string& path, const std::vector<uint8_t>& pixels);

}  // namespace zp
