// job_settings_test.cpp - The page's configuration from job options, PPD and page header.
#include "job_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "buffer.h"
#include "ppd_fixture.h"
#include "ribbons.h"

namespace {

// 'Header()' - A page header of width x height pixels, 3 bytes each, in the given orientation.
cups_page_header2_t Header(unsigned width = 16, unsigned height = 8, int orientation = 0) {
  cups_page_header2_t header;
  memset(&header, 0, sizeof(header));
  header.cupsWidth = width;
  header.cupsHeight = height;
  header.cupsBytesPerLine = 3 * width;
  header.Orientation = static_cast<cups_orient_t>(orientation);
  return header;
}

// Builds the configuration of one page; released when the test ends.
struct Built {
  ZeltoConfig config{};
  int result = 0;
  Built(const char* job, ppd_file_t* ppd, const cups_page_header2_t& header = Header()) {
    JobOptions options(job);
    result = InitZeltoConfig(&config, options.count(), options.get(), ppd, header);
  }
  ~Built() { FreeZeltoConfig(&config); }
};

// 'AllBytes()' - True when size bytes at data all hold value.
bool AllBytes(const uint8_t* data, size_t size, uint8_t value) {
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != value) return false;
  }
  return true;
}

// A job that names nothing, on a queue whose PPD has no defaults, gets the code for "any other
// value" of every mapped option: a two-sided YMCKO card, both sides turned by half (flip code 3
// on each side: 3 + 3 x 256), no chip or stripe and no overlay on either side (media "other"),
// laminated on both sides with the overlay panel on, neighbourhood halftoning, no resin black
// from dark pixels, high coercivity on every track; without a track text nothing is encoded.
TEST(InitZeltoConfig, AJobThatNamesNothingGetsTheOtherwiseCodes) {
  TestPpd ppd;
  Built page("", ppd.get(), Header(20, 10, 0));
  ASSERT_EQ(page.result, 1);
  const ZeltoProp& prop = page.config.prop;
  const ZeltoOemDev& dev = page.config.oemdev;
  EXPECT_EQ(prop.ribbon, kRibbonYMCKO);
  EXPECT_EQ(dev.dwDocRibbon, kRibbonYMCKO);
  EXPECT_EQ(prop.ribbon_type, 0);
  EXPECT_EQ(dev.dwDocPrintSide, 1);
  EXPECT_EQ(dev.dwDocFlip, 771);
  EXPECT_EQ(dev.dwDocMediaFront, kMediaOther);
  EXPECT_EQ(dev.dwDocMediaBack, kMediaOther);
  EXPECT_EQ(dev.dwDocLamiSide, 3);
  EXPECT_EQ(dev.dwDocLamiOverlay, 1);
  EXPECT_EQ(dev.dwDocDither, 2);
  EXPECT_EQ(dev.dwDocResin, 3);
  for (int32_t coercivity : {dev.dwMSTrack1, dev.dwMSTrack2, dev.dwMSTrack3, dev.dwJISTrack})
    EXPECT_EQ(coercivity, 3);
  EXPECT_EQ(dev.dwManualEncoding, 0);
  EXPECT_EQ(dev.dwDocRibbonSplit, 0);
  EXPECT_EQ(dev.dwDocQualityMode, 0);
  EXPECT_EQ(dev.dwDocQualitySpeed, 0);
}

// The numbers a job can set (colour corrections, resin level, erase density) are 0 when
// neither the job nor the PPD gives them, and the track texts are empty.
TEST(InitZeltoConfig, NumbersNobodyGivesAreZero) {
  Built page("ZeltoRibbon=BYMCKO ZeltoSide=Front", nullptr);
  ASSERT_EQ(page.result, 1);
  const ZeltoOemDev& dev = page.config.oemdev;
  for (int32_t number : {dev.dwCCMain, dev.dwCCYellow, dev.dwCCMagenta, dev.dwCCCyan, dev.dwCCBlack,
                         dev.dwCCOverlay, dev.dwBPText, dev.dwBPDot, dev.dwErase})
    EXPECT_EQ(number, 0);
  for (const char* text : {dev.strMSTrack1, dev.strMSTrack2, dev.strMSTrack3, dev.strJISTrack})
    EXPECT_STREQ(text, "");
}

// Some settings are the driver's own and no option moves them: the halftone threshold (50 %)
// and the dither degree (100 %) of the resin black, and the record's fields that no stage
// reads (edge size 20, the others 0). Every page starts in colour (dwDocColor 0), even on a
// black-only ribbon: separation decides that.
TEST(InitZeltoConfig, TheDriversOwnSettingsHoldWhateverTheJobSays) {
  Built page(
      "ZeltoRibbon=K ZeltoResinLevel=80 ZeltoDithering=Random ZeltoEraseDensity=40 ZeltoMain=9 "
      "ColorModel=Premium ZeltoSpeed=High",
      nullptr);
  ASSERT_EQ(page.result, 1);
  const ZeltoOemDev& dev = page.config.oemdev;
  EXPECT_EQ(dev.dwBPThreshold, 50);
  EXPECT_EQ(dev.dwBPDitherDegree, 100);
  EXPECT_EQ(dev.dwEdgeSize, 20);
  for (int32_t fixed : {dev.dwEjectCard, dev.dwDocHeatControl, dev.dwDocSupply, dev.dwDocTray})
    EXPECT_EQ(fixed, 0);
  EXPECT_EQ(dev.dwDocColor, 0);
}

// Each listed value of every mapped option, given with the job, and one value that is not listed.
TEST(InitZeltoConfig, EveryValueOfTheTableGivesItsCode) {
  const struct {
    const char* job;
    int32_t ZeltoOemDev::*field;
    int32_t expected;
  } cases[] = {
      {"ZeltoSplit=Yes", &ZeltoOemDev::dwDocRibbonSplit, 1},
      {"ZeltoSplit=No", &ZeltoOemDev::dwDocRibbonSplit, 0},
      {"ZeltoFlipFront=Normal ZeltoFlipBack=Normal", &ZeltoOemDev::dwDocFlip, 0},
      {"ZeltoFlipFront=Vertical ZeltoFlipBack=Horizontal", &ZeltoOemDev::dwDocFlip, 513},
      {"ZeltoFlipFront=Horizontal ZeltoFlipBack=Vertical", &ZeltoOemDev::dwDocFlip, 258},
      {"ZeltoFlipFront=Other ZeltoFlipBack=Normal", &ZeltoOemDev::dwDocFlip, 3},
      {"ZeltoResinLevel=40", &ZeltoOemDev::dwBPText, 40},
      {"ZeltoResinLevel=40", &ZeltoOemDev::dwBPDot, 40},
      {"ZeltoEraseDensity=-12", &ZeltoOemDev::dwErase, -12},
      {"ZeltoMain=4", &ZeltoOemDev::dwCCMain, 4},
      {"ZeltoYellow=-3", &ZeltoOemDev::dwCCYellow, -3},
      {"ZeltoMagenta=2", &ZeltoOemDev::dwCCMagenta, 2},
      {"ZeltoCyan=1", &ZeltoOemDev::dwCCCyan, 1},
      {"ZeltoBlack=9", &ZeltoOemDev::dwCCBlack, 9},
      {"ZeltoOverlay=5", &ZeltoOemDev::dwCCOverlay, 5},
      {"ZeltoCoercivity=LoCo", &ZeltoOemDev::dwMSTrack1, 0},
      {"ZeltoCoercivity=LoCo", &ZeltoOemDev::dwJISTrack, 0},
      {"ZeltoCoercivity=HiCo", &ZeltoOemDev::dwMSTrack3, 3},
      {"ZeltoResinExtraction=BlackDots", &ZeltoOemDev::dwDocResin, 2},
      {"ZeltoResinExtraction=None", &ZeltoOemDev::dwDocResin, 3},
      {"ZeltoMode=Partial", &ZeltoOemDev::dwDocQualityMode, 1},
      {"ZeltoMode=Standard", &ZeltoOemDev::dwDocQualityMode, 0},
      {"ZeltoMode=Fast", &ZeltoOemDev::dwDocQualityMode, 0},
      {"ZeltoSpeed=High", &ZeltoOemDev::dwDocQualitySpeed, 1},
      {"ZeltoSpeed=Low", &ZeltoOemDev::dwDocQualitySpeed, 0},
      {"ZeltoDithering=Threshold", &ZeltoOemDev::dwDocDither, 0},
      {"ZeltoDithering=Random", &ZeltoOemDev::dwDocDither, 1},
      {"ZeltoDithering=Neighbour", &ZeltoOemDev::dwDocDither, 2},
      {"ZeltoSide=Front", &ZeltoOemDev::dwDocPrintSide, 0},
      {"ZeltoSide=Both", &ZeltoOemDev::dwDocPrintSide, 1},
      {"ZeltoSide=front", &ZeltoOemDev::dwDocPrintSide, 1},
      {"ZeltoFront=Standard", &ZeltoOemDev::dwDocMediaFront, kMediaStandard},
      {"ZeltoFront=ZeltoCard", &ZeltoOemDev::dwDocMediaFront, kMediaChipCard},
      {"ZeltoFront=ZeltoCard2", &ZeltoOemDev::dwDocMediaFront, kMediaChipCard2},
      {"ZeltoFront=ISOMS", &ZeltoOemDev::dwDocMediaFront, kMediaIsoStripe},
      {"ZeltoFront=JISMS", &ZeltoOemDev::dwDocMediaFront, kMediaJisStripe},
      {"ZeltoFront=ZeltoCardJISMS", &ZeltoOemDev::dwDocMediaFront, kMediaChipJisStripe},
      {"ZeltoFront=Plastic", &ZeltoOemDev::dwDocMediaFront, kMediaOther},
      {"ZeltoBack=ISOMS", &ZeltoOemDev::dwDocMediaBack, kMediaIsoStripe},
      {"ZeltoBack=ZeltoCardJISMS", &ZeltoOemDev::dwDocMediaBack, kMediaChipJisStripe},
      {"ZeltoLaminationSide=No", &ZeltoOemDev::dwDocLamiSide, 0},
      {"ZeltoLaminationSide=Top", &ZeltoOemDev::dwDocLamiSide, 1},
      {"ZeltoLaminationSide=Bottom", &ZeltoOemDev::dwDocLamiSide, 2},
      {"ZeltoLaminationSide=Both", &ZeltoOemDev::dwDocLamiSide, 3},
      {"ZeltoLaminationOverlay=No", &ZeltoOemDev::dwDocLamiOverlay, 0},
      {"ZeltoLaminationOverlay=Yes", &ZeltoOemDev::dwDocLamiOverlay, 1},
  };
  for (const auto& c : cases) {
    Built page(c.job, nullptr);
    ASSERT_EQ(page.result, 1);
    EXPECT_EQ(page.config.oemdev.*c.field, c.expected) << c.job;
  }
}

TEST(InitZeltoConfig, RibbonFromTheRibbonTableNames) {
  for (int32_t code = 0; code < kRibbonCount; ++code) {
    std::string job = std::string("ZeltoRibbon=") + kRibbons[code].name;
    Built page(job.c_str(), nullptr);
    EXPECT_EQ(page.config.prop.ribbon, code) << job;
    EXPECT_EQ(page.config.oemdev.dwDocRibbon, code) << job;
  }
  for (const char* job : {"ZeltoRibbon=ymcko", "ZeltoRibbon=YMCK", "ZeltoRibbon=10"}) {
    Built page(job, nullptr);
    EXPECT_EQ(page.config.prop.ribbon, kRibbonYMCKO) << job;
  }
}

TEST(InitZeltoConfig, PpdDefaultsCountUnlessTheJobGivesTheKeyword) {
  TestPpd ppd({{"ZeltoRibbon", "YMCKFO"},
               {"ColorModel", "Premium"},
               {"ZeltoSide", "Front"},
               {"ZeltoResinLevel", "7"},
               {"ZeltoBack", "JISMS"},
               {"Track1", "FromPpd"}});
  {
    Built page("", ppd.get());
    EXPECT_EQ(page.config.prop.ribbon, kRibbonYMCKFO);
    EXPECT_EQ(page.config.prop.ribbon_type, 1);
    EXPECT_EQ(page.config.oemdev.dwDocPrintSide, 0);
    EXPECT_EQ(page.config.oemdev.dwBPDot, 7);
    EXPECT_EQ(page.config.oemdev.dwDocMediaBack, kMediaJisStripe);
    // The track texts come from the job alone.
    EXPECT_STREQ(page.config.oemdev.strMSTrack1, "");
    EXPECT_EQ(page.config.oemdev.dwManualEncoding, 0);
  }
  {
    Built page("ZeltoRibbon=K ColorModel=Standard ZeltoSide=Both ZeltoResinLevel=70", ppd.get());
    EXPECT_EQ(page.config.prop.ribbon, kRibbonK);
    EXPECT_EQ(page.config.prop.ribbon_type, 0);
    EXPECT_EQ(page.config.oemdev.dwDocPrintSide, 1);
    EXPECT_EQ(page.config.oemdev.dwBPText, 70);
  }
}

TEST(InitZeltoConfig, TrackTextsDecideTheEncodingMode) {
  {
    Built page("Track2=%25ABC", nullptr);
    EXPECT_STREQ(page.config.oemdev.strMSTrack2, "%ABC");
    EXPECT_EQ(page.config.oemdev.dwManualEncoding, 2);
  }
  {
    Built page("Track2=%25ABC ZeltoEncodingOnly=No", nullptr);
    EXPECT_EQ(page.config.oemdev.dwManualEncoding, 1);
  }
  {
    Built page("Track1=1 Track3=3 JIS=J ZeltoEncodingOnly=Yes", nullptr);
    EXPECT_STREQ(page.config.oemdev.strMSTrack1, "1");
    EXPECT_STREQ(page.config.oemdev.strMSTrack3, "3");
    EXPECT_STREQ(page.config.oemdev.strJISTrack, "J");
    EXPECT_EQ(page.config.oemdev.dwManualEncoding, 2);
  }
  {
    // A text that decodes to nothing counts as no text.
    Built page("Track1=%00 ZeltoEncodingOnly=No", nullptr);
    EXPECT_EQ(page.config.oemdev.dwManualEncoding, 0);
  }
}

// Every page starts as a front; the page loop decides its side.
TEST(InitZeltoConfig, GeometryFollowsThePageHeader) {
  for (int orientation = 0; orientation < 4; ++orientation) {
    Built page("", nullptr, Header(1016, 648, orientation));
    EXPECT_EQ(page.config.prop.side, 0);
    EXPECT_EQ(page.config.prop.orientation, orientation + 1);
    EXPECT_EQ(page.config.prop.width, 1016);
    EXPECT_EQ(page.config.prop.height, 648);
  }
  // A stream may carry any 32-bit value in the enum-typed Orientation field.
  cups_page_header2_t header = Header();
  const uint32_t raw = 0xFFFFFFF0u;
  memcpy(&header.Orientation, &raw, sizeof(raw));
  Built page("", nullptr, header);
  EXPECT_EQ(page.config.prop.orientation, -15);
}

TEST(InitZeltoConfig, BuffersHoldThePageFilledAndFreeClearsTheRecord) {
  // Rows one pixel short of the page: the colour bitmap stays white where they do not reach.
  cups_page_header2_t header = Header();
  header.cupsBytesPerLine = 3 * 15;
  ZeltoConfig config{};
  ASSERT_EQ(InitZeltoConfig(&config, 0, nullptr, nullptr, header), 1);
  ASSERT_TRUE(config.bmp.pColor && config.bmp.lpPRN);
  const size_t bytes = 3 * 16 * 8;
  EXPECT_EQ(config.bmp.bitmap_bytes, bytes);
  EXPECT_TRUE(AllBytes(config.bmp.pColor.get(), bytes, 0xFF));
  // Nothing draws into the layers until a front end asks for them.
  EXPECT_TRUE(config.bmp.layers_blank);
  EXPECT_FALSE(config.bmp.pResin || config.bmp.pFluorescent || config.bmp.pOverlay);
  ASSERT_EQ(FillLayers(&config), 1);
  EXPECT_FALSE(config.bmp.layers_blank);
  EXPECT_TRUE(AllBytes(config.bmp.pResin.get(), bytes, 0xFF));
  EXPECT_TRUE(AllBytes(config.bmp.pFluorescent.get(), bytes, 0xFF));
  EXPECT_TRUE(AllBytes(config.bmp.pOverlay.get(), bytes, 0x00));
  FreeZeltoConfig(&config);

  // Rows that cover the page write all of the colour bitmap: it is left to them.
  ASSERT_EQ(InitZeltoConfig(&config, 0, nullptr, nullptr, Header()), 1);
  ASSERT_EQ(FillLayers(&config), 1);
  EXPECT_TRUE(AllBytes(config.bmp.pResin.get(), bytes, 0xFF));
  EXPECT_TRUE(AllBytes(config.bmp.pFluorescent.get(), bytes, 0xFF));
  EXPECT_TRUE(AllBytes(config.bmp.pOverlay.get(), bytes, 0x00));

  FreeZeltoConfig(&config);
  ZeltoConfig zero{};
  EXPECT_FALSE(config.bmp.pColor || config.bmp.pResin || config.bmp.pFluorescent ||
               config.bmp.pOverlay || config.bmp.lpPRN);
  EXPECT_EQ(memcmp(&config.prop, &zero.prop, sizeof(zero.prop)), 0);
  EXPECT_EQ(memcmp(&config.oemdev, &zero.oemdev, sizeof(zero.oemdev)), 0);
  FreeZeltoConfig(&config);  // harmless a second time
  EXPECT_EQ(memcmp(&config.oemdev, &zero.oemdev, sizeof(zero.oemdev)), 0);
}

TEST(InitZeltoConfig, APageOfTheCardsSizeIsTheCardUpright) {
  // A picture the RIP laid onto the card: the page is the whole card, and its bitmaps hold it.
  cups_page_header2_t header = Header(640, 480, 1);
  header.HWResolution[0] = header.HWResolution[1] = 300;
  header.cupsPageSize[0] = 155.52f;
  header.cupsPageSize[1] = 243.84f;
  Built page("", nullptr, header);
  ASSERT_EQ(page.result, 1);
  EXPECT_EQ(page.config.prop.width, 648);
  EXPECT_EQ(page.config.prop.height, 1016);
  EXPECT_EQ(page.config.prop.orientation, 1);
  EXPECT_EQ(page.config.bmp.bitmap_bytes, 3u * 648 * 1016);
}

TEST(InitZeltoConfig, ABufferThatCannotBeHadLeavesNothingBehind) {
  // The colour bitmap and the job buffer in turn.
  for (int n = 1; n <= 2; ++n) {
    ZeltoConfig config{};
    FailNthAllocationForTest(n);
    EXPECT_EQ(InitZeltoConfig(&config, 0, nullptr, nullptr, Header()), 0) << "allocation " << n;
    FailNthAllocationForTest(0);
    EXPECT_FALSE(config.bmp.pColor || config.bmp.lpPRN) << "allocation " << n;
    EXPECT_EQ(config.prop.width, 0);
  }
  // Each of the three layers in turn: the page keeps its blank layers and nothing else.
  for (int n = 1; n <= 3; ++n) {
    ZeltoConfig config{};
    ASSERT_EQ(InitZeltoConfig(&config, 0, nullptr, nullptr, Header()), 1);
    FailNthAllocationForTest(n);
    EXPECT_EQ(FillLayers(&config), 0) << "layer " << n;
    FailNthAllocationForTest(0);
    EXPECT_TRUE(config.bmp.layers_blank);
    EXPECT_FALSE(config.bmp.pResin || config.bmp.pFluorescent || config.bmp.pOverlay)
        << "layer " << n;
    EXPECT_TRUE(config.bmp.pColor && config.bmp.lpPRN);
    FreeZeltoConfig(&config);
  }
}

TEST(BackSideTests, FollowRibbonSideAndSplit) {
  const struct {
    const char* job;
    int side;
    bool ymckok;
    bool split;
  } cases[] = {
      {"ZeltoRibbon=YMCKOK ZeltoSide=Both", 1, true, false},
      {"ZeltoRibbon=YMCKOK ZeltoSide=Front", 1, false, false},
      {"ZeltoRibbon=YMCKOK ZeltoSide=Both ZeltoSplit=Yes", 1, true, false},
      {"ZeltoRibbon=BYMCKO ZeltoSide=Both ZeltoSplit=Yes", 1, false, true},
      {"ZeltoRibbon=BYMCKO ZeltoSide=Both ZeltoSplit=yes", 1, false, false},
      {"ZeltoRibbon=BYMCKO ZeltoSide=Both ZeltoSplit=Yes", 0, false, false},
      {"ZeltoRibbon=YMCKO ZeltoSplit=Yes", 1, false, true},
      {"ZeltoRibbon=hYMCKO ZeltoSplit=Yes", 1, false, true},
      {"ZeltoRibbon=YMCKFO ZeltoSplit=Yes", 1, false, true},
      {"ZeltoRibbon=KO ZeltoSplit=Yes", 1, false, false},
      {"ZeltoRibbon=REWRITABLE ZeltoSplit=Yes", 1, false, false},
  };
  for (const auto& c : cases) {
    Built page(c.job, nullptr);
    page.config.prop.side = c.side;
    EXPECT_EQ(IsYmckokBackSide(page.config), c.ymckok) << c.job << " side " << c.side;
    EXPECT_EQ(IsSplitBackSide(page.config), c.split) << c.job << " side " << c.side;
  }
}

TEST(LookupChoice, ColorModelForTheSelfTestPage) {
  TestPpd ppd({std::make_pair(std::string("ColorModel"), std::string("Premium"))});
  JobOptions none("");
  EXPECT_EQ(LookupChoice(none.count(), none.get(), ppd.get(), kSettingColorModel), 1);
  JobOptions standard("ColorModel=Standard");
  EXPECT_EQ(LookupChoice(standard.count(), standard.get(), ppd.get(), kSettingColorModel), 0);
  JobOptions ribbon("ZeltoRibbon=YMCKFO");
  EXPECT_EQ(LookupRibbon(ribbon.count(), ribbon.get(), ppd.get()), kRibbonYMCKFO);
}

}  // namespace
