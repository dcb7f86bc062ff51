// device_stream_test.cpp - The printer application's devices as their users see them: job files
// of a file device, a USB printer that is not there, the sub-commands that reach the server and
// the supplies page before the printer has answered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "prn_reader.h"
#include "server_process.h"
#include "status_reply.h"
#include "test_support.h"

namespace {

using zp::kAborted;
using zp::PrinterApp;

// One application for the suite; each test adds the printers it needs.
class DeviceStreamTest : public zp::SharedAppTest {
 protected:
  DeviceStreamTest() : SharedAppTest(/*printer_per_test=*/false) {}

  // 'Add()' - Add a zelto_card printer on a device URI.
  void Add(const std::string& name, const std::string& device_uri) {
    zt::RunResult added = app_->App(
        {"add", "-u", app_->ServerUri(), "-d", name, "-m", "zelto_card", "-v", device_uri});
    ASSERT_EQ(added.exit_status, 0) << added.out << added.err;
  }
};

TEST_F(DeviceStreamTest, AFileDeviceGetsOneReadableJobFilePerJobAndNoStatusRequests) {
  const std::string out = dir_ + "/cards";
  std::filesystem::create_directory(out);
  Add("filecards", "file://" + out);
  const std::string pwg = dir_ + "/badge.pwg";
  zp::WritePwgRaster(pwg, {0});
  // Two jobs of the same name, as two badges printed from one file are.
  for (int i = 0; i < 2; ++i) {
    std::string error;
    const int job =
        app_->PrintJob("filecards", pwg, "image/pwg-raster", {"name job-name badge"}, &error);
    ASSERT_GT(job, 0) << error;
    EXPECT_EQ(app_->WaitJob("filecards", job).state, 9);
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(out))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files, (std::vector<std::string>{"badge-2.prn", "badge.prn"}));
  for (const std::string& file : files) {
    const std::string bytes = zt::ReadFile(out + "/" + file);
    // The file is the card alone: it starts with the job's magic, no status request around it.
    ASSERT_GE(bytes.size(), kStatusRequestSize);
    EXPECT_EQ(bytes.substr(0, 2), "CP") << file;
    std::vector<PrnJob> jobs;
    PrnError error;
    EXPECT_TRUE(ReadPrnFile(out + "/" + file, &jobs, &error)) << file << ": " << error.reason;
    EXPECT_EQ(jobs.size(), 1u) << file;
  }
  // The supplies page says why no ribbon level is shown.
  EXPECT_NE(app_->WebPage("/filecards/supplies").out.find("device is a file"), std::string::npos);
}

TEST_F(DeviceStreamTest, AUsbPrinterThatIsNotThereIsOfflineAndItsJobSaysWhy) {
  Add("nousb", "usb://Zelto/Card%20Printer?serial=NOTHERE");
  auto attributes = app_->WaitForAttributes(
      "nousb",
      [](auto& a) { return a["printer-state-reasons"].find("offline") != std::string::npos; }, 8);
  EXPECT_NE(attributes["printer-state-reasons"].find("offline"), std::string::npos);
  // Before any answer the printer still lists the panels of its ribbon, their level unknown.
  EXPECT_NE(app_->PrinterAttributes("nousb")["printer-supply"].find("level=-1"), std::string::npos);
  EXPECT_NE(app_->WebPage("/nousb/supplies").out.find("does not answer"), std::string::npos);

  // A job (a PRN file, which is spooled) waits for the device and says so.
  const std::string prn = dir_ + "/card.prn";
  zt::WriteFile(prn,
                zt::ReadFile(std::string(ZELTO_BINARY_DIR) + "/data/cardprinter_zelto_s_4.prn"));
  std::string error;
  const int job = app_->PrintJob("nousb", prn, "application/vnd.zelto-prn", {}, &error);
  ASSERT_GT(job, 0) << error;
  const auto start = std::chrono::steady_clock::now();
  zp::JobState state;
  while (zt::Since(start) < 10) {
    state = app_->WaitJob("nousb", job, 0.1);
    if (state.message.find("Waiting for the printer") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NE(state.message.find("Waiting for the printer: it is offline"), std::string::npos)
      << state.message;
  const zt::RunResult jobs = app_->App({"jobs", "-u", app_->ServerUri(), "-d", "nousb"});
  EXPECT_NE(jobs.out.find("Waiting for the printer"), std::string::npos) << jobs.out << jobs.err;
  // The web interface's job list shows why it waits, and its Cancel Job button cancels it.
  std::string html;
  const zt::RunResult cancel =
      app_->PostForm("/nousb/jobs", "action=cancel-job&job-id=" + std::to_string(job), &html);
  EXPECT_NE(html.find("Waiting for the printer"), std::string::npos) << html;
  EXPECT_NE(cancel.out.find("Job canceled."), std::string::npos);
  EXPECT_EQ(app_->WaitJob("nousb", job, 15).state, 7);  // IPP_JSTATE_CANCELED
}

TEST_F(DeviceStreamTest, JobsShowsWhyAJobWasAbortedAndDeleteRemovesANewPrinter) {
  const std::string emu = app_->root() + "/emu/fresh";
  std::filesystem::create_directories(emu);
  Add("fresh", "zeltoemu://" + emu);
  const std::string pwg = dir_ + "/page.pwg";
  zp::WritePwgRaster(pwg, {0});
  std::string error;
  const int job =
      app_->PrintJob("fresh", pwg, "image/pwg-raster", {"keyword zelto-ribbon purple"}, &error);
  ASSERT_GT(job, 0) << error;
  ASSERT_EQ(app_->WaitJob("fresh", job).state, kAborted);
  const zt::RunResult jobs = app_->App({"jobs", "-u", app_->ServerUri(), "-d", "fresh"});
  EXPECT_EQ(jobs.exit_status, 0) << jobs.err;
  EXPECT_NE(jobs.out.find("aborted"), std::string::npos) << jobs.out;
  EXPECT_NE(jobs.out.find("zelto-ribbon 'purple' is not supported"), std::string::npos) << jobs.out;
  // The web interface's job list gives the reason too.
  const std::string page = app_->WebPage("/fresh/jobs").out;
  EXPECT_NE(page.find("is not supported; the printer offers ymcko"), std::string::npos) << page;

  // The printer was added since the server started (PAPPL 1.3.1 reports its printer-id as 0).
  const zt::RunResult deleted = app_->App({"delete", "-u", app_->ServerUri(), "-d", "fresh"});
  EXPECT_EQ(deleted.exit_status, 0) << deleted.out << deleted.err;
  const zt::RunResult printers = app_->App({"printers", "-u", app_->ServerUri()});
  EXPECT_EQ(printers.out.find("fresh"), std::string::npos) << printers.out;
  const zt::RunResult again = app_->App({"delete", "-u", app_->ServerUri(), "-d", "fresh"});
  EXPECT_NE(again.exit_status, 0);
}

TEST_F(DeviceStreamTest, SubmitAndModifyRefuseWhatThePrinterCannotTakeNamingIt) {
  const std::string emu = app_->root() + "/emu/door";
  std::filesystem::create_directories(emu);
  Add("door", "zeltoemu://" + emu);
  const std::string pdf = dir_ + "/badge.pdf";
  zt::WriteFile(pdf, "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
  const std::string pwg = dir_ + "/page.pwg";
  zp::WritePwgRaster(pwg, {0});
  struct Refusal {
    std::vector<std::string> args;
    std::string reason;
  };
  const Refusal refusals[] = {
      {{"submit", "-d", "door", pdf}, "'" + pdf + "' is a PDF document (application/pdf)"},
      {{"submit", "-d", "door", "-o", "document-format=application/pdf", pwg},
       "document-format application/pdf is not supported"},
      {{"submit", "-d", "door", "-o", "zelto-ribbon=purple", pwg},
       "zelto-ribbon 'purple' is not supported; the printer offers ymcko,"},
      {{"submit", "-d", "door", "-o", "zelto-intensity=15", pwg},
       "zelto-intensity '15' is not supported; the printer offers -100 to 100 in steps of 10."},
      {{"modify", "-d", "door", "-o", "zelto-overlay=yes"},
       "zelto-overlay 'yes' is not supported; the printer offers on, off."},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.reason);
    const zt::RunResult run = app_->App(refusal.args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find(refusal.reason), std::string::npos) << run.err;
  }
  EXPECT_TRUE(zt::ReadFile(emu + "/cards.prn").empty());
  // An offered value is set, with the printer named by its URI as with -d.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"modify", "-u", app_->PrinterUri("door"), "-o",
                                 "zelto-intensity=20"},
        std::vector<std::string>{"modify", "-u", app_->ServerUri(), "-d", "door", "-o",
                                 "zelto-intensity-default=-30"}}) {
    const zt::RunResult run = app_->App(args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
  }
  EXPECT_EQ(app_->PrinterAttributes("door")["zelto-intensity-default"], "-30");

  // A PDF sent over IPP is taken by PAPPL 1.3.1, then ends with the reason.
  std::string error;
  const int job = app_->PrintJob("door", pdf, "application/pdf", {}, &error);
  ASSERT_GT(job, 0) << error;
  zp::JobState state;
  const auto start = std::chrono::steady_clock::now();
  // (The reason is set a moment after the job ends.)
  while (state.message.find("Documents") == std::string::npos && zt::Since(start) < 10) {
    state = app_->WaitJob("door", job);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(state.state, kAborted);
  EXPECT_NE(state.message.find("Documents of type application/pdf cannot be printed here"),
            std::string::npos)
      << state.message;
  EXPECT_NE(state.reasons.find("document-unprintable-error"), std::string::npos) << state.reasons;
}

TEST_F(DeviceStreamTest, DevicesListsWhatItCanWithoutAvahi) {
  const zt::RunResult devices = app_->App({"devices"});
  EXPECT_EQ(devices.exit_status, 0) << devices.err;
  if (!std::filesystem::exists("/run/avahi-daemon/socket")) {
    EXPECT_NE(devices.err.find("avahi-daemon is not running"), std::string::npos) << devices.err;
  }
}

// With TLS (as installed), for a local client, and with a printer that has never answered.
TEST(IppEverywhere, TheTestPassesWithTlsForAPrinterThatHasNotAnswered) {
  PrinterApp app;
  std::string error;
  ASSERT_TRUE(app.Start(&error, {"server-options=tls"})) << error;
  ASSERT_TRUE(app.AddPrinter("silent", &error)) << error;
  app.SetReply("silent", "silent 1\n");
  const std::string pwg = zt::TempDir() + "/page.pwg";
  zp::WritePwgRaster(pwg, {0});
  zp::ExpectIppEverywherePasses(app, "silent", pwg);
  // (Asked for only now: PAPPL 1.3.1 adds its duplicate at every request for all attributes.)
  auto attributes = app.PrinterAttributes("silent");
  EXPECT_EQ(attributes["uri-security-supported"], "tls");
  EXPECT_NE(attributes["printer-supply"].find("level=-1"), std::string::npos);

  // The server that ends leaves no local socket behind (as root it is /run/NAME.sock).
  const std::string socket =
      "/run/" + std::filesystem::path(app.root()).filename().string() + ".sock";
  if (getuid() == 0) {
    EXPECT_TRUE(std::filesystem::exists(socket)) << socket;
  }
  app.StopServer();
  EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
}

}  // namespace
