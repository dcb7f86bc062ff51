// driver_listing_test.cpp - The driver as cupsd lists and offers it: found by the printer's
// IEEE 1284 device ID, its options in the user's language on the web interface, set up again
// from its PPD as the Debian PPD updater does.
//
// One private cupsd serves every test here (cupsd_harness.h); its models hold our PPD.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cupsd_harness.h"
#include "test_support.h"

namespace {

const char kQueue[] = "card";
const char kModel[] = "zelto/zelto-card.ppd";

class DriverListingTest : public testing::Test {
 protected:
  // 'SetUpTestSuite()' - Start one cupsd with the web interface and the card queue for the suite.
  static void SetUpTestSuite() {
    if (!e2e::CupsServer::Unavailable().empty()) return;
    server_ = new e2e::CupsServer;
    // The web interface, for the page where an administrator sets the queue's defaults.
    e2e::ServerSettings settings;
    settings.directives = "WebInterface Yes\n";
    if (!server_->Start(&error_, settings)) return;
    if (!server_->AddQueue(kQueue, {}, &error_)) error_ += server_->ErrorLogTail();
  }
  // 'TearDownTestSuite()' - Stop the suite's cupsd.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // 'SetUp()' - Skip without a scheduler; fail when the suite's server did not come up.
  void SetUp() override {
    std::string why = e2e::CupsServer::Unavailable();
    if (!why.empty()) GTEST_SKIP() << "no CUPS scheduler to test with: " << why;
    ASSERT_TRUE(error_.empty()) << error_;
  }
  // 'TearDown()' - Show cupsd's log on a failure.
  void TearDown() override {
    if (HasFailure() && server_) std::cerr << "cupsd's log:\n" << server_->ErrorLogTail() << "\n";
  }

  // 'ModelsFor()' - The models cupsd lists for a device ID: "name make-and-model" lines (none, and
  // status 1, when nothing matches).
  static std::string ModelsFor(const std::string& device_id) {
    return server_->Tool("lpinfo", {"--device-id", device_id, "-m"}).out;
  }

  // 'DefaultOptionsPage()' - The web interface's "Set Default Options" page of the queue as a
  // browser in this language gets it; the HTTP status and the body.
  //
  // The administration pages take their operations by POST only, with the form's session id
  // equal to the session cookie (their guard against cross-site requests): the test gives both.
  static std::pair<int, std::string> DefaultOptionsPage(const std::string& language) {
    http_t* http = httpConnect2("127.0.0.1", server_->port(), nullptr, AF_INET,
                                HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    if (!http) return {0, ""};
    const std::string form =
        std::string("org.cups.sid=zelto&OP=set-printer-options&PRINTER_NAME=") + kQueue;
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_ACCEPT_LANGUAGE, language.c_str());
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
    httpSetCookie(http, "org.cups.sid=zelto");
    httpSetLength(http, form.size());
    http_status_t status = HTTP_STATUS_ERROR;
    std::string body;
    if (httpPost(http, "/admin") == 0 &&
        httpWrite2(http, form.data(), form.size()) == static_cast<ssize_t>(form.size())) {
      while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
      }
      char buffer[8192];
      for (ssize_t n; (n = httpRead2(http, buffer, sizeof(buffer))) > 0;) body.append(buffer, n);
    }
    httpClose(http);
    return {status, body};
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

// The web interface's "Set Default Options" page of the queue shows the options and their
// choices in the language the browser asks for.
TEST_F(DriverListingTest, DefaultOptionsPageShowsTheOptionsInTheBrowsersLanguage) {
  struct Case {
    const char* language;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"de",
       {"Farbband", "Kartenseiten", "Einseitig (nur Vorderseite)", "Kartentyp der Vorderseite",
        "ISO-Magnetstreifen (Streifen bleibt unbedruckt)", "Beidseitiger Druck"}},
      {"fr", {"Ruban", "Faces de la carte", "Recto seul"}},
      {"es", {"Cinta", "Caras de la tarjeta", "Una cara (solo anverso)"}},
      {"en", {"Ribbon", "Card Sides", "One-sided (front only)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    auto [status, body] = DefaultOptionsPage(c.language);
    ASSERT_EQ(status, HTTP_STATUS_OK) << body;
    // The page is the options form, not an error page.
    ASSERT_NE(body.find("VALUE=\"ZeltoCardJISMS\""), std::string::npos) << body;
    for (const std::string& text : c.shown) {
      EXPECT_NE(body.find(text), std::string::npos) << text;
    }
    if (std::string(c.language) != "en") {
      EXPECT_EQ(body.find("One-sided (front only)"), std::string::npos);
    }
  }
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
