// ppd_test.cpp - The queue's PPD as cupstestppd, libcups and an installation see it.
#include <cups/ppd.h>
#include <cups/raster.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ppd_file.h"
#include "prn_reader.h"
#include "ribbons.h"
#include "test_support.h"

namespace {

const std::string kPpd = std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd";

struct PpdFile {
  ppd_file_t* ppd = OpenPpdFile(kPpd.c_str());
  ~PpdFile() { ClosePpdFile(ppd); }
};

// 'HeaderFor()' - The raster header that the cups-filters RIPs build from the PPD for these
// options.
//
// The RIPs mark and interpret the PPD with calls that only this test makes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
cups_page_header2_t HeaderFor(ppd_file_t* ppd, const std::string& options) {
  cups_option_t* parsed = nullptr;
  int count = cupsParseOptions(options.c_str(), 0, &parsed);
  ppdMarkDefaults(ppd);
  cupsMarkOptions(ppd, count, parsed);
  cups_page_header2_t header{};
  EXPECT_EQ(cupsRasterInterpretPPD(&header, ppd, count, parsed, nullptr), 0) << options;
  cupsFreeOptions(count, parsed);
  return header;
}

#pragma GCC diagnostic pop

struct OptionCase {
  const char* keyword;
  const char* default_choice;
  std::vector<std::string> choices;
};

// 'Steps()' - The numbers from from to to in steps of step, as texts.
std::vector<std::string> Steps(int from, int to, int step) {
  std::vector<std::string> values;
  for (int v = from; v <= to; v += step) values.push_back(std::to_string(v));
  return values;
}

TEST(Ppd, EveryJobOptionIsOfferedWithItsValuesAndDefault) {
  const std::vector<std::string> media = {"Standard", "ZeltoCard",      "ZeltoCard2", "ISOMS",
                                          "JISMS",    "ZeltoCardJISMS", "NoOverlay"};
  const std::vector<std::string> flips = {"Normal", "Vertical", "Horizontal", "Rotate180"};
  const std::vector<OptionCase> cases = {
      {"ZeltoRibbon",
       "YMCKO",
       {"YMCKO", "YMCKOK", "hYMCKO", "KO", "K", "BO", "B", "BYMCKO", "YMCKFO", "REWRITABLE"}},
      {"ColorModel", "Standard", {"Standard", "Premium"}},
      {"ZeltoSide", "Front", {"Front", "Both"}},
      {"Duplex", "None", {"None", "DuplexNoTumble", "DuplexTumble"}},
      {"ZeltoSplit", "No", {"No", "Yes"}},
      {"ZeltoFront", "Standard", media},
      {"ZeltoBack", "Standard", media},
      {"ZeltoFlipFront", "Normal", flips},
      {"ZeltoFlipBack", "Normal", flips},
      {"ZeltoLaminationSide", "No", {"No", "Top", "Bottom", "Both"}},
      {"ZeltoLaminationOverlay", "Yes", {"Yes", "No"}},
      {"ZeltoCoercivity", "HiCo", {"HiCo", "LoCo"}},
      {"ZeltoEncodingOnly", "No", {"No", "Yes"}},
      {"ZeltoMain", "0", Steps(-100, 100, 10)},
      {"ZeltoYellow", "0", Steps(-100, 100, 10)},
      {"ZeltoMagenta", "0", Steps(-100, 100, 10)},
      {"ZeltoCyan", "0", Steps(-100, 100, 10)},
      {"ZeltoBlack", "0", Steps(-100, 100, 10)},
      {"ZeltoResinExtraction", "Off", {"Off", "BlackDots"}},
      {"ZeltoResinLevel", "50", Steps(10, 100, 10)},
      {"ZeltoDithering", "Threshold", {"Threshold", "Random", "Diffusion"}},
      {"ZeltoMode", "Standard", {"Standard", "Partial"}},
      {"ZeltoSpeed", "Standard", {"Standard", "High"}},
      {"ZeltoEraseDensity", "0", Steps(0, 100, 10)},
      // Only the card as the printer takes it, short edge first.
      {"PageSize", "CardPortrait", {"CardPortrait"}},
      {"PageRegion", "CardPortrait", {"CardPortrait"}},
      // Copies are the filter's, so that a two-sided card's copies stay whole.
      {"Collate", "False", {"False", "True"}},
      {"Resolution", "300dpi", {"300dpi"}},
  };
  PpdFile file;
  ASSERT_NE(file.ppd, nullptr);
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.keyword);
    ppd_option_t* option = FindPpdOption(file.ppd, c.keyword);
    ASSERT_NE(option, nullptr);
    EXPECT_STREQ(option->defchoice, c.default_choice);
    std::vector<std::string> choices;
    for (int i = 0; i < option->num_choices; ++i) choices.push_back(option->choices[i].choice);
    EXPECT_EQ(choices, c.choices);
  }
  // Magnetic track texts are free text given with each job, never a queue setting.
  for (const char* keyword : {"Track1", "Track2", "Track3", "JIS"}) {
    EXPECT_EQ(FindPpdOption(file.ppd, keyword), nullptr) << keyword;
  }
  EXPECT_TRUE(file.ppd->color_device);
}

TEST(Ppd, NamesBothFiltersAndTheCommandsOfTheCommandFilter) {
  std::string text = zt::ReadFile(kPpd);
  for (const char* line :
       {"*cupsFilter2: \"application/vnd.cups-raster application/vnd.zelto-prn 0 rastertozelto\"",
        "*cupsFilter2: \"application/vnd.cups-command application/vnd.zelto-prn 0 zeltocommand\"",
        "*cupsCommands: \"ReportLevels PrintSelfTestPage\"", "*cupsSNMPSupplies: False"}) {
    EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line;
  }
}

// Every resin level the queue offers takes dark pixels into resin black, never the whole card,
// and its text says which: the pixels whose red, green and blue are all at most the number it
// names. Checked on the printed card: a grey of exactly that number goes to resin black, one
// step lighter does not, and white never does.
TEST(Ppd, EveryResinLevelTakesThePixelsItsTextNames) {
  PpdFile file;
  ASSERT_NE(file.ppd, nullptr);
  ppd_option_t* option = FindPpdOption(file.ppd, "ZeltoResinLevel");
  ASSERT_NE(option, nullptr);
  ASSERT_GT(option->num_choices, 0);
  for (int i = 0; i < option->num_choices; ++i) {
    const ppd_choice_t& choice = option->choices[i];
    SCOPED_TRACE(choice.text);
    const std::string text = choice.text;
    const std::string before = "all at most ";
    size_t at = text.find(before);
    ASSERT_NE(at, std::string::npos);
    const int darkest = std::stoi(text.substr(at + before.size()));
    ASSERT_GE(darkest, 0);
    ASSERT_LT(darkest, 255);

    // Row 0: the named grey, one step lighter, white; row 1 is the card's last row, which
    // takes no resin anyway.
    zt::RasterPage page = zt::SolidPage(3, 2, 255, 255, 255);
    for (int v : {darkest, darkest + 1, 255, 255, 255, 255}) {
      const uint8_t g = static_cast<uint8_t>(v);
      page.pixels.insert(page.pixels.end(), {g, g, g});
    }
    zt::RunResult result = zt::RunRasterFilter(
        std::string("ZeltoRibbon=YMCKO ZeltoResinExtraction=BlackDots ZeltoDithering=Threshold "
                    "ZeltoSide=Front ZeltoResinLevel=") +
            choice.choice,
        kPpd, zt::RasterBytes({page}));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err.find("WARNING: "), std::string::npos) << result.err;
    std::vector<PrnJob> jobs;
    PrnError error;
    ASSERT_TRUE(ReadPrnStream(reinterpret_cast<const uint8_t*>(result.out.data()),
                              result.out.size(), &jobs, &error))
        << error.reason;
    ASSERT_EQ(jobs.size(), 1u);
    const PrnPlane* resin = FindPlane(jobs[0], kPanelK);
    ASSERT_NE(resin, nullptr);
    ASSERT_EQ(resin->pixels.size(), 6u);
    // The planes are turned by 180 degrees: pixel (x, 0) is at 5 - x.
    EXPECT_EQ(resin->pixels[5], 255);
    EXPECT_EQ(resin->pixels[4], 0);
    EXPECT_EQ(resin->pixels[3], 0);
  }
}

// rastertozelto takes every page as 3 bytes per pixel: both ribbon qualities must ask the RIP for
// 24-bit chunky RGB of the full card at 300 dpi, short edge first, whatever page size the job
// asks for.
TEST(Ppd, EveryColourModelAndCardSizeAsksFor24BitChunkyRgbOfTheWholeCard) {
  struct Case {
    const char* options;
    unsigned width, height, orientation;
  };
  const Case cases[] = {
      {"", 648, 1016, 0},
      {"ColorModel=Standard PageSize=Card", 648, 1016, 0},
      {"ColorModel=Premium PageSize=A4", 648, 1016, 0},
      {"ColorModel=Standard PageSize=CardPortrait", 648, 1016, 0},
      {"ColorModel=Premium PageSize=CardPortrait", 648, 1016, 0},
  };
  PpdFile file;
  ASSERT_NE(file.ppd, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    cups_page_header2_t header = HeaderFor(file.ppd, c.options);
    EXPECT_EQ(header.cupsColorSpace, CUPS_CSPACE_RGB);
    EXPECT_EQ(header.cupsColorOrder, CUPS_ORDER_CHUNKED);
    EXPECT_EQ(header.cupsBitsPerColor, 8u);
    EXPECT_EQ(header.cupsBitsPerPixel, 24u);
    EXPECT_EQ(header.HWResolution[0], 300u);
    EXPECT_EQ(header.HWResolution[1], 300u);
    EXPECT_EQ(header.cupsWidth, c.width);
    EXPECT_EQ(header.cupsHeight, c.height);
    EXPECT_EQ(header.cupsBytesPerLine, 3 * c.width);
    // The exact page size, which tells rastertozelto that the page is the card.
    EXPECT_FLOAT_EQ(header.cupsPageSize[0], 155.53f);
    EXPECT_FLOAT_EQ(header.cupsPageSize[1], 243.85f);
    EXPECT_EQ(static_cast<unsigned>(header.Orientation), c.orientation);
    EXPECT_EQ(header.ImagingBoundingBox[0], 0u);
    EXPECT_EQ(header.ImagingBoundingBox[1], 0u);
  }
}

// The installed tree as a package would ship it, checked by cupstestppd against the filters it
// names (as root cupstestppd also checks that they are root-owned and not writable by others).
TEST(Ppd, InstalledPpdPassesCupstestppdWithItsFilters) {
  std::string stage = zt::TempDir() + "/stage";
  zt::Launch installer;
  installer.program = ZELTO_CMAKE_COMMAND;
  // Installed as a component, so that the build's install_manifest.txt, which the uninstall
  // target reads, keeps what the last real install put in place.
  installer.args = {"--install", ZELTO_BINARY_DIR, "--prefix", "/usr", "--component", "zelto"};
  installer.env["DESTDIR"] = stage;
  zt::RunResult install = zt::Run(installer);
  ASSERT_EQ(install.exit_status, 0) << install.out << install.err;

  std::string ppd = stage + "/usr/share/ppd/zelto/zelto-card.ppd";
  EXPECT_EQ(zt::ReadFile(ppd), zt::ReadFile(kPpd));
  for (const char* filter : {"rastertozelto", "zeltocommand"}) {
    struct stat info {};
    std::string path = stage + "/usr/lib/cups/filter/" + filter;
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 07777, 0755u) << path;
    if (geteuid() == 0) {
      EXPECT_EQ(info.st_uid, 0u) << path;
    }
  }

  // The self-test cards that zeltocommand sends, one per ribbon and colour model.
  for (char model : {'s', 'p'}) {
    for (int ribbon = 0; ribbon <= 9; ++ribbon) {
      std::string card = stage + "/usr/share/cups/data/cardprinter_zelto_" + model + "_" +
                         std::to_string(ribbon) + ".prn";
      EXPECT_EQ(access(card.c_str(), R_OK), 0) << card;
    }
  }

  zt::Launch checker;
  checker.program = "/usr/bin/cupstestppd";
  checker.args = {"-R", stage, ppd};
  zt::RunResult check = zt::Run(checker);
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find(": PASS"), std::string::npos) << check.out;
  // The only warnings: the card has no Adobe standard size name, and "Card" reads better than
  // the made-up dimension names cupstestppd suggests.
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         size_t start = 0;
         for (size_t end; (end = check.out.find('\n', start)) != std::string::npos;
              start = end + 1) {
           lines.push_back(check.out.substr(start, end - start));
         }
         return lines;
       }()) {
    if (line.find("WARN") == std::string::npos) continue;
    EXPECT_NE(line.find("should be the Adobe standard name"), std::string::npos) << line;
  }
}

}  // namespace
