// job_options_test.cpp - The job's options checked against the queue's PPD, the two-sided
// request of print dialogs, and the track texts, once per job.
#include "job_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_settings.h"
#include "ppd_fixture.h"
#include "ribbons.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The job's options after a step, as "name=value" in libcups' order, and what it wrote.
struct Settled {
  std::vector<std::string> options;
  std::string messages;
  // PrepareJobOptions gives 1 when the job can go on and 0 when a track text is refused. Prepare
  // overwrites this starting value.
  int result = 1;
};

// 'Listed()' - The options as "name=value" texts, in their order.
std::vector<std::string> Listed(int num_options, cups_option_t* options) {
  // The texts are copies, so the list remains usable after the libcups array is freed.
  std::vector<std::string> listed;
  for (int i = 0; i < num_options; ++i)
    listed.push_back(std::string(options[i].name) + "=" + options[i].value);
  return listed;
}

// 'Prepare()' - Settle a job's options against the PPD: result, messages, options kept.
Settled Prepare(const char* job, ppd_file_t* ppd) {
  // cupsParseOptions adds to an existing array; a null pointer with a count of 0 makes it start a
  // new one.
  cups_option_t* options = nullptr;
  int num_options = cupsParseOptions(job, 0, &options);
  Settled settled;
  CaptureStderr();
  // Count and array go in by address because dropping an option changes them. The code below must
  // use the updated values.
  settled.result = PrepareJobOptions(&num_options, &options, ppd);
  settled.messages = GetCapturedStderr();
  settled.options = Listed(num_options, options);
  // The options are freed only after Listed has copied them, and with the count that is left after
  // the drops.
  cupsFreeOptions(num_options, options);
  return settled;
}

// 'QueuePpd()' - The queue's whole PPD with a KO ribbon loaded.
TestPpd& QueuePpd() {
  // Built on first use and then shared by the tests that call this, so none of them may alter it.
  // A test that needs other defaults builds its own TestPpd.
  static TestPpd ppd({{"ZeltoRibbon", "KO"}}, zt::PpdOptions::kAll);
  return ppd;
}

// 'Warning()' - The warning line for a dropped value.
std::string Warning(const std::string& option, const std::string& shown_default) {
  // The caller passes the option as it should appear, name, quotes and escapes included. The
  // default goes in without quotes, and the closing newline is part of the text, so expected
  // warnings can simply be joined.
  return "WARNING: rastertozelto: Ignoring " + option + ": not one of the queue's choices (its " +
         "default is " + shown_default + ")\n";
}

// Option names match without regard to case and are reported in the PPD's spelling: zeltoribbon
// becomes ZeltoRibbon. Values must equal a choice exactly, as text and not as a number, so "ko",
// "050" and " Both" are all dropped.
TEST(DropUnofferedValues, ValuesTheQueueDoesNotOfferGiveWayToItsDefault) {
  struct Case {
    const char* job;
    std::vector<std::string> kept;
    std::string messages;
  };
  const Case cases[] = {
      {"ZeltoRibbon=ko", {}, Warning("ZeltoRibbon=\"ko\"", "KO")},
      {"zeltoribbon=YMCK0", {}, Warning("ZeltoRibbon=\"YMCK0\"", "KO")},
      {"ZeltoRibbon=YMCKO", {"ZeltoRibbon=YMCKO"}, ""},
      {"ZeltoResinLevel=abc", {}, Warning("ZeltoResinLevel=\"abc\"", "50")},
      {"ZeltoResinLevel=0", {}, Warning("ZeltoResinLevel=\"0\"", "50")},
      {"ZeltoResinLevel=050", {}, Warning("ZeltoResinLevel=\"050\"", "50")},
      {"ZeltoResinLevel=100", {"ZeltoResinLevel=100"}, ""},
      {"ZeltoFront=Plastic", {}, Warning("ZeltoFront=\"Plastic\"", "Standard")},
      {"ZeltoFront=NoOverlay", {"ZeltoFront=NoOverlay"}, ""},
      {"ColorModel=premium", {}, Warning("ColorModel=\"premium\"", "Standard")},
      {"ZeltoMain=9999 ZeltoYellow=-100", {"ZeltoYellow=-100"}, Warning("ZeltoMain=\"9999\"", "0")},
      {"ZeltoEraseDensity=5", {}, Warning("ZeltoEraseDensity=\"5\"", "0")},
      {"Duplex=Sometimes", {}, Warning("Duplex=\"Sometimes\"", "None")},
      {"ZeltoSide=' Both'", {}, Warning("ZeltoSide=\" Both\"", "Front")},
      // Not in the PPD, not read by the driver, or free text: left as they are.
      {"ZeltoOverlay=5 PageSize=Poster Resolution=1dpi Track1=ABC media=iso_a4",
       {"media=iso_a4", "PageSize=Poster", "Resolution=1dpi", "Track1=ABC", "ZeltoOverlay=5"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    Settled settled = Prepare(c.job, QueuePpd().get());
    EXPECT_EQ(settled.options, c.kept);
    EXPECT_EQ(settled.messages, c.messages);
    // A dropped value costs a warning, not the job: the result stays 1.
    EXPECT_EQ(settled.result, 1);
  }
}

// The warnings do not follow the sorted order of the options, which would put ZeltoDithering ahead
// of ZeltoRibbon. The kept options do.
TEST(DropUnofferedValues, OneWarningPerOptionAndTheRestKept) {
  Settled settled = Prepare(
      "ZeltoRibbon=ko ZeltoSide=Both ZeltoDithering=Dots ZeltoSpeed=High ZeltoLaminationSide=All",
      QueuePpd().get());
  EXPECT_EQ(settled.options, (std::vector<std::string>{"ZeltoSide=Both", "ZeltoSpeed=High"}));
  EXPECT_EQ(settled.messages, Warning("ZeltoRibbon=\"ko\"", "KO") +
                                  Warning("ZeltoDithering=\"Dots\"", "Threshold") +
                                  Warning("ZeltoLaminationSide=\"All\"", "No"));
}

// Without the drop, the lookups would turn unknown values into their fallback codes, "ko" into the
// YMCKO ribbon and "Plastic" into the media code "other". Once the options are removed, the PPD's
// KO and Standard apply instead.
TEST(DropUnofferedValues, TheLookupsThenSeeTheQueueDefault) {
  cups_option_t* options = nullptr;
  int num_options = cupsParseOptions("ZeltoRibbon=ko ZeltoFront=Plastic", 0, &options);
  CaptureStderr();
  DropUnofferedValues(&num_options, &options, QueuePpd().get());
  // The text is not needed here, but the call ends the capture so that a later one can begin.
  GetCapturedStderr();
  EXPECT_EQ(LookupRibbon(num_options, options, QueuePpd().get()), kRibbonKO);
  EXPECT_EQ(LookupChoice(num_options, options, QueuePpd().get(), kSettingMediaFront),
            kMediaStandard);
  cupsFreeOptions(num_options, options);
}

// This PPD holds ZeltoSide alone, so there is no list of choices to check the other two values
// against. They stay, without a warning, and so does every option when there is no PPD at all.
TEST(DropUnofferedValues, OptionsThePpdLacksKeepTodaysLookups) {
  TestPpd ppd({{"ZeltoSide", "Front"}}, zt::PpdOptions::kGiven);
  Settled settled = Prepare("ZeltoRibbon=ko ZeltoFront=Plastic ZeltoSide=Both", ppd.get());
  EXPECT_EQ(settled.options,
            (std::vector<std::string>{"ZeltoFront=Plastic", "ZeltoRibbon=ko", "ZeltoSide=Both"}));
  EXPECT_EQ(settled.messages, "");
  Settled no_ppd = Prepare("ZeltoRibbon=ko", nullptr);
  EXPECT_EQ(no_ppd.options, (std::vector<std::string>{"ZeltoRibbon=ko"}));
}

// A value may hold any byte: the warning stays one line of bounded length.
TEST(DropUnofferedValues, TheWarningShowsAnyValueAsOneShortLine) {
  // Options are added directly because cupsParseOptions would split an unquoted value at the
  // newline.
  cups_option_t* options = nullptr;
  int num_options = cupsAddOption("ZeltoRibbon", "ko\nSTATE: +media-empty\r", 0, &options);
  num_options = cupsAddOption("ZeltoMain", std::string(5000, '7').c_str(), num_options, &options);
  CaptureStderr();
  DropUnofferedValues(&num_options, &options, QueuePpd().get());
  std::string messages = GetCapturedStderr();
  // Both options had unoffered values, so none remains.
  EXPECT_EQ(num_options, 0);
  cupsFreeOptions(num_options, options);

  // The newline inside the value is escaped, so the first real newline ends the complete first
  // warning. Left raw, it would begin a line with "STATE:", which CUPS takes as a change of the
  // printer's state.
  EXPECT_EQ(messages.substr(0, messages.find('\n') + 1),
            Warning("ZeltoRibbon=\"ko\\x0ASTATE: +media-empty\\x0D\"", "KO"));
  std::string second = messages.substr(messages.find('\n') + 1);
  // Of the 5000 digits 200 are shown, and the dots that mark the cut stand inside the closing
  // quote.
  EXPECT_EQ(second, Warning("ZeltoMain=\"" + std::string(200, '7') + "...\"", "0"));
  EXPECT_LT(second.size(), 2047u);
}

// A one-sided request does not override a queue default of Both, because cupsd may have added it
// without the user asking. The two-sided keywords must match exactly: "sides=two-sided" and the
// capitalised spelling leave the card one-sided.
TEST(TakeSidesRequest, PrintDialogsTwoSidedRequestMakesTheCardTwoSided) {
  struct Case {
    const char* job;
    const char* queue_side;  // the PPD's ZeltoSide default
    int32_t print_side;      // dwDocPrintSide: 0 front only, 1 both sides
  };
  const Case cases[] = {
      {"sides=two-sided-long-edge", "Front", 1},
      {"sides=two-sided-short-edge", "Front", 1},
      {"Duplex=DuplexNoTumble", "Front", 1},
      {"Duplex=DuplexTumble", "Front", 1},
      {"sides=two-sided-long-edge Duplex=DuplexNoTumble", "Front", 1},
      // What cupsd adds to every job from the queue's defaults changes nothing.
      {"sides=one-sided Duplex=None", "Front", 0},
      {"sides=one-sided Duplex=None", "Both", 1},
      {"", "Both", 1},
      // The driver's own option decides alone.
      {"sides=two-sided-long-edge Duplex=DuplexNoTumble ZeltoSide=Front", "Front", 0},
      {"sides=one-sided ZeltoSide=Both", "Front", 1},
      // A side the queue does not offer is dropped first; the dialog's request then counts.
      {"sides=two-sided-long-edge ZeltoSide=Sometimes", "Front", 1},
      {"sides=two-sided", "Front", 0},
      {"sides=Two-Sided-Long-Edge", "Front", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.job) + " on a queue of " + c.queue_side);
    // The default side differs from case to case, so each one gets its own PPD instead of the
    // shared one.
    TestPpd ppd({{"ZeltoSide", c.queue_side}}, zt::PpdOptions::kAll);
    cups_option_t* options = nullptr;
    int num_options = cupsParseOptions(c.job, 0, &options);
    CaptureStderr();
    // The complete preparation runs, because the outcome depends on its order: ZeltoSide=Sometimes
    // has to be gone before the two-sided request is weighed, or it would count as the driver's
    // own option.
    EXPECT_EQ(PrepareJobOptions(&num_options, &options, ppd.get()), 1);
    GetCapturedStderr();
    // Asking through LookupChoice covers both sources, an option left in the job and the PPD's
    // default when there is none.
    EXPECT_EQ(LookupChoice(num_options, options, ppd.get(), kSettingPrintSide), c.print_side);
    cupsFreeOptions(num_options, options);
  }
}

// Checking goes on after a refusal, so one run names every bad track. In Track1, %B4 is read as an
// escape for the byte 0xB4, above the limit of 0x5F, hence character 1. In Track3 the sixth
// character, "A", is 0x41, above 0x3F. Track2 fits its range and is not mentioned.
TEST(CheckTrackTexts, EachTrackTheJobCannotEncodeIsNamedWithPlaceAndReason) {
  Settled settled = Prepare(
      "Track1=%B4111111111111111^DOE/JOHN^2612? Track2=;4111111111111111=2612? "
      "Track3=;0123A JIS=bad%ZZ",
      QueuePpd().get());
  EXPECT_EQ(settled.result, 0);
  EXPECT_EQ(settled.messages,
            "ERROR: rastertozelto: Track1 refused at character 1 of the option value: a byte "
            "track 1 cannot hold (it takes 0x20-0x5F); the value starts with a %XX escape: write "
            "a \"%\" of the track data as %25\n"
            "ERROR: rastertozelto: Track3 refused at character 6 of the option value: a byte "
            "track 3 cannot hold (it takes 0x30-0x3F)\n"
            "ERROR: rastertozelto: JIS refused at character 4 of the option value: a \"%\" "
            "without two hex digits after it (write a \"%\" of the track data as %25)\n");
  // The messages go to the log, so they may give position and reason but no part of a track text.
  for (const char* secret : {"4111", "DOE", "0123", "bad"})
    EXPECT_EQ(settled.messages.find(secret), std::string::npos) << secret;
}

// %25 decodes to a plain "%", which makes the same card data acceptable on track 1. Lower-case
// letters and "~" pass on the JIS track, although track 1 would refuse them. Track4 is not one of
// the track options, so its malformed escape is not examined.
TEST(CheckTrackTexts, TextsTheTracksHoldPassSilently) {
  Settled settled = Prepare(
      "Track1=%25B4111111111111111^DOE/JOHN^2612? Track2=;4111111111111111=2612? "
      "track3=;0123? JIS=abc~ Track4=%ZZ",
      QueuePpd().get());
  EXPECT_EQ(settled.result, 1);
  EXPECT_EQ(settled.messages, "");
}

}  // namespace
