// cups_everywhere_test.cpp - CUPS 2.4 as a client of the printer application: a queue made with
// "lpadmin -m everywhere" that points at the application prints a card, through a private
// cupsd and the system's own RIPs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "cupsd_harness.h"
#include "prn_reader.h"
#include "test_support.h"

namespace {

using zp::kCompleted;

// 'WritePdf()' - A PDF of portrait card pages: a red block, a blue block and a black bar, and
// page i gets i green marks, so that front and back differ.
void WritePdf(const std::string& path, int pages) {
  const double w = 155.53, h = 243.85;
  std::vector<std::string> contents;
  for (int page = 0; page < pages; ++page) {
    std::ostringstream content;
    content << "1 0 0 rg 0 " << h * 3 / 4 << " " << w / 2 << " " << h / 4 << " re f\n"
            << "0 0 1 rg " << w / 2 << " 0 " << w / 2 << " " << h / 4 << " re f\n"
            << "0 0 0 rg 0 " << h / 2 << " " << w << " 12 re f\n";
    for (int mark = 0; mark <= page; ++mark)
      content << "0 1 0 rg " << 10 + 20 * mark << " 20 10 20 re f\n";
    contents.push_back(content.str());
  }
  zt::WriteFile(path, zt::PdfDocument(w, h, contents));
}

TEST(CupsEverywhereQueue, PrintsTwoSidedCardsAndDropsTheVendorAttributes) {
  const std::string why = e2e::CupsServer::Unavailable();
  if (!why.empty()) GTEST_SKIP() << "no CUPS scheduler to test with: " << why;

  zp::PrinterApp app;
  std::string error;
  ASSERT_TRUE(app.Start(&error)) << error;
  ASSERT_TRUE(app.AddPrinter("card", &error)) << error;

  e2e::CupsServer cups;
  ASSERT_TRUE(cups.Start(&error)) << error;
  // The test server's backends are the emulator alone; the queue needs CUPS's own ipp backend.
  ASSERT_EQ(symlink("/usr/lib/cups/backend/ipp", (cups.root() + "/sb/backend/ipp").c_str()), 0);
  e2e::ToolResult added = cups.Tool(
      "lpadmin", {"-p", "everywhere", "-E", "-v", app.PrinterUri("card"), "-m", "everywhere"}, 60);
  ASSERT_EQ(added.exit_status, 0) << added.out << added.err << cups.ErrorLogTail();
  // cupsd makes the queue's PPD from the printer's attributes after lpadmin returns, and a job
  // sent before that goes to the printer as it came, unconverted: wait until the queue has its
  // options.
  bool ready = false;
  for (int tries = 0; tries < 600 && !ready; ++tries) {
    const e2e::ToolResult options = cups.Tool("lpoptions", {"-p", "everywhere", "-l"}, 10);
    ready = options.exit_status == 0 && options.out.find("PageSize") != std::string::npos;
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(ready) << "the queue never got its PPD:\n" << cups.ErrorLogTail();

  // What a print dialog sends: two-sided; and a vendor attribute, which the queue cannot know.
  const std::string pdf = zt::TempDir() + "/card.pdf";
  WritePdf(pdf, 2);
  const int job = cups.Submit(
      "everywhere", {"-o", "sides=two-sided-long-edge", "-o", "zelto-ribbon=ko", pdf}, &error);
  ASSERT_GT(job, 0) << error;
  const e2e::JobState state = cups.WaitJob(job, 120);
  ASSERT_EQ(state.state, kCompleted) << state.reasons << cups.ErrorLogTail() << "\n"
                                     << zt::ReadFile(app.LogFile());

  // The ipp backend is done when the application has the job; the card follows.
  const zp::JobState printed = app.WaitJob("card", 1, 60);
  ASSERT_EQ(printed.state, kCompleted) << printed.message << "\n" << zt::ReadFile(app.LogFile());

  // The card printer got a two-sided card: sides arrived, the ribbon did not (YMCKO panels,
  // the printer's default for its loaded ribbon).
  const std::vector<PrnJob> jobs = zp::ReadCards(app.Cards("card"));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].job_flags, kPrnFlagFrontSide);
  EXPECT_EQ(jobs[1].job_flags, kPrnFlagBackSide);
  for (const PrnJob& side : jobs) {
    EXPECT_EQ(side.rows, 1016);
    EXPECT_EQ(side.columns, 648);
    EXPECT_EQ(side.panel_mask, 0x1F);
  }
  // The job the application took from cupsd carries sides, and no zelto- attribute at all.
  auto attributes = app.Request(app.PrinterUri("card"), R"({
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id 1
  ATTR keyword requested-attributes all
  STATUS successful-ok
}
)");
  EXPECT_EQ(attributes["sides"], "two-sided-long-edge");
  for (const auto& [name, value] : attributes) EXPECT_NE(name.rfind("zelto-", 0), 0u) << name;
}

}  // namespace
