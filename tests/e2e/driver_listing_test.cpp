// driver_listing_test.cpp - The driver as cupsd lists and offers it: found by the printer's
// IEEE 1284 device ID, set up again from its PPD as the Debian PPD updater does.
//
// One private cupsd serves every test here (cupsd_harness.h); its models hold our PPD.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cupsd_harness.h"
#include "test_support.h"

namespace {

const char kQueue[] = "card";
const char kModel[] = "zelto/zelto-card.ppd";

class DriverListingTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!e2e::CupsServer::Unavailable().empty()) return;
    server_ = new e2e::CupsServer;
    if (!server_->Start(&error_)) return;
    if (!server_->AddQueue(kQueue, {}, &error_)) error_ += server_->ErrorLogTail();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    std::string why = e2e::CupsServer::Unavailable();
    if (!why.empty()) GTEST_SKIP() << "no CUPS scheduler to test with: " << why;
    ASSERT_TRUE(error_.empty()) << error_;
  }
  void TearDown() override {
    if (HasFailure() && server_) std::cerr << "cupsd's log:\n" << server_->ErrorLogTail() << "\n";
  }

  // The models cupsd lists for a device ID: "name make-and-model" lines (none, and status 1,
  // when nothing matches).
  static std::string ModelsFor(const std::string& device_id) {
    return server_->Tool("lpinfo", {"--device-id", device_id, "-m"}).out;
  }

  static e2e::CupsServer* server_;
  static std::string error_;
};

e2e::CupsServer* DriverListingTest::server_ = nullptr;
std::string DriverListingTest::error_;

// What a USB or network printer of the family reports, and the shortest form a user types.
TEST_F(DriverListingTest, ThePrintersDeviceIdFindsTheDriver) {
  const std::string ours = std::string(kModel) + " Zelto Card Printer, zelto-driver ";
  for (const char* device_id :
       {"MFG:Zelto;MDL:Card Printer;", "MFG:Zelto;CMD:PRN;MDL:Card Printer;CLS:PRINTER;"}) {
    SCOPED_TRACE(device_id);
    EXPECT_NE(ModelsFor(device_id).find(ours), std::string::npos) << ModelsFor(device_id);
  }
  // Another maker's printer is not offered this driver.
  EXPECT_EQ(ModelsFor("MFG:Acme;MDL:Laser 1;CMD:PCL;").find(kModel), std::string::npos);

  // The same by make and model, as the setup dialogs search.
  e2e::ToolResult by_name =
      server_->Tool("lpinfo", {"--make-and-model", "Zelto Card Printer", "-m"});
  EXPECT_NE(by_name.out.find(ours), std::string::npos) << by_name.out << by_name.err;
}

// The PPD updater gives an installed queue the new PPD with "lpadmin -p queue -m model"; the
// queue's own defaults must survive it.
TEST_F(DriverListingTest, SettingTheDriverAgainKeepsTheQueueDefaults) {
  e2e::ToolResult set =
      server_->Tool("lpadmin", {"-p", kQueue, "-o", "ZeltoRibbon=KO", "-o", "ZeltoSide=Both"});
  ASSERT_EQ(set.exit_status, 0) << set.err;
  e2e::ToolResult again = server_->Tool("lpadmin", {"-p", kQueue, "-m", kModel});
  ASSERT_EQ(again.exit_status, 0) << again.err;

  e2e::ToolResult options = server_->Tool("lpoptions", {"-p", kQueue, "-l"});
  ASSERT_EQ(options.exit_status, 0) << options.err;
  EXPECT_NE(options.out.find(" *KO "), std::string::npos) << options.out;
  EXPECT_NE(options.out.find(" *Both"), std::string::npos) << options.out;
}

}  // namespace
