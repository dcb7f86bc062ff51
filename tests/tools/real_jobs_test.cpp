// real_jobs_test.cpp - zeltoprn on what rastertozelto really writes: the jobs of every ribbon,
// a two-sided card with magnetic tracks, and the pictures of a colour card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "png_read.h"
#include "test_support.h"

namespace {

const std::string kPpd = std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd";

// 'Tool()' - Run zeltoprn with these arguments on this input.
zt::RunResult Tool(const std::vector<std::string>& args, const std::string& stdin_data) {
  zt::Launch run;
  run.program = ZELTO_ZELTOPRN;
  run.args = args;
  run.stdin_data = stdin_data;
  return zt::Run(run);
}

// 'ColourPage()' - A small portrait page: colour stripes on top, black bars below.
zt::RasterPage ColourPage() {
  zt::RasterPage page;
  page.width = 96;
  page.height = 150;
  page.pixels.assign(3 * page.width * page.height, 255);
  const uint8_t stripes[4][3] = {{255, 0, 0}, {0, 160, 0}, {0, 0, 255}, {250, 220, 0}};
  for (uint32_t y = 0; y < page.height; ++y) {
    for (uint32_t x = 0; x < page.width; ++x) {
      uint8_t* px = &page.pixels[3 * (y * page.width + x)];
      if (y < page.height / 2) {
        // Each stripe is 24 pixels wide: x = 36 gives 36 * 4 / 96 = 1, the green one.
        const uint8_t* c = stripes[x * 4 / page.width];
        px[0] = c[0], px[1] = c[1], px[2] = c[2];
      } else if ((y / 6) % 2 == 0 && (x / 9) % 3 != 2) {
        // Black falls in bands of six rows with six white rows between them, and in 18 of every 27
        // columns. Row 76 lies in band 76 / 6 = 12, an even one: x = 4 is black (4 / 9 = 0) and x
        // = 22 stays white (22 / 9 = 2). The preview test samples these two points.
        px[0] = px[1] = px[2] = 0;
      }
    }
  }
  return page;
}

// 'Convert()' - The filter's output for the options and pages copies of the colour page.
std::string Convert(const std::string& options, int pages = 1) {
  const zt::RunResult run = zt::RunRasterFilter(
      options, kPpd, zt::RasterBytes(std::vector<zt::RasterPage>(pages, ColourPage())));
  // ASSERT would not compile here, as it returns without a value from a function that returns a
  // string. After a failure the caller still gets whatever output there was.
  EXPECT_EQ(run.exit_status, 0) << options << "\n" << run.err;
  return run.out;
}

TEST(RealJobs, EveryRibbonsJobChecksValidWithItsPanels) {
  // Each mask is the OR of the ribbon's panel bits: YMC together 0x07, K 0x08, O 0x10, B 0x20 and
  // F 0x40, so BYMCKO gives 0x3F. YMCKOK equals YMCKO here because a single page has no back side
  // to use the second K. REWRITABLE sets 0x100 alone.
  const struct {
    const char* ribbon;
    int mask;
  } ribbons[] = {{"YMCKO", 0x1F},  {"YMCKOK", 0x1F},     {"hYMCKO", 0x1F}, {"KO", 0x18},
                 {"K", 0x08},      {"BO", 0x30},         {"B", 0x20},      {"BYMCKO", 0x3F},
                 {"YMCKFO", 0x5F}, {"REWRITABLE", 0x100}};
  for (const auto& r : ribbons) {
    const std::string prn = Convert(std::string("ZeltoRibbon=") + r.ribbon);
    ASSERT_FALSE(prn.empty()) << r.ribbon;
    const zt::RunResult check = Tool({"check", "-"}, prn);
    EXPECT_EQ(check.exit_status, 0) << r.ribbon << ": " << check.err;
    const zt::RunResult info = Tool({"info", "--json", "-"}, prn);
    // The JSON gives the mask in decimal, 0x1F as 31. The comma closes the number, so 32 cannot
    // match the start of a longer one.
    EXPECT_NE(info.out.find("\"panel_mask\": " + std::to_string(r.mask) + ","), std::string::npos)
        << r.ribbon << ": " << info.out;
  }
}

TEST(RealJobs, TwoSidedCardWithTracksReadsAsFrontAndBack) {
  const std::string prn =
      Convert("ZeltoRibbon=YMCKOK ZeltoSide=Both ZeltoLaminationSide=Top Track1=ABC123 JIS=XYZ", 2);
  const zt::RunResult info = Tool({"info", "-"}, prn);
  ASSERT_EQ(info.exit_status, 0) << info.err;
  // Two pages make two jobs, and on YMCKOK the back one carries K alone. The lamination line
  // belongs to the back job, since the reader rejects lamination flags on a front side; there Top
  // is named the reverse side, while a one-sided card calls it the printed side.
  for (const char* line : {"Job 1 at offset 0: ", "  side:        front side of a two-sided card\n",
                           "    track 1   high coercivity (3), 6 bytes\n",
                           "    JIS track high coercivity (3), 3 bytes\n", "Job 2 at offset ",
                           "  side:        back side of a two-sided card\n",
                           "  lamination:  reverse side\n", "  panel mask:  0x0008 (K)\n"}) {
    EXPECT_NE(info.out.find(line), std::string::npos) << line << "\nin:\n" << info.out;
  }
  // info tells a track's length but must not print its text.
  EXPECT_EQ(info.out.find("ABC123"), std::string::npos);
  EXPECT_EQ(info.out.find("Job 3"), std::string::npos);
}

// A one-sided card's lamination choice, as zeltoprn names the surface the printer laminates:
// Top is the printed side, Bottom the reverse, any other choice both.
TEST(RealJobs, InfoNamesTheLaminatedSideOfAOneSidedCard) {
  const struct {
    const char* choice;
    const char* words;
  } cases[] = {
      {"No", "none"},
      {"Top", "printed side"},
      {"Bottom", "reverse side"},
      {"Both", "both sides"},
  };
  for (const auto& c : cases) {
    const std::string prn =
        Convert(std::string("ZeltoRibbon=KO ZeltoSide=Front ZeltoLaminationSide=") + c.choice);
    const zt::RunResult info = Tool({"info", "-"}, prn);
    ASSERT_EQ(info.exit_status, 0) << info.err;
    // The newline is part of the match, so nothing may follow the words on their line.
    EXPECT_NE(info.out.find(std::string("  lamination:  ") + c.words + "\n"), std::string::npos)
        << c.choice << ":\n"
        << info.out;
  }
}

TEST(RealJobs, PreviewOfAColourCardShowsItsStripesUpright) {
  const std::string prn = Convert("ZeltoRibbon=YMCKO");
  const std::string dir = zt::TempDir();
  const zt::RunResult run = Tool({"preview", "--no-overlay", "-o", dir, "-"}, prn);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find(dir + "/job1-card-front.png\n"), std::string::npos) << run.out;
  // The overlay plane gets a picture of its own even with --no-overlay.
  EXPECT_NE(run.out.find(dir + "/job1-O-upright.png\n"), std::string::npos) << run.out;

  // Red, green, blue and yellow from left to right at the top; black bars lower down.
  const pb::Image card = pb::ReadPng(dir + "/job1-card-front.png");
  ASSERT_EQ(card.width, 96u);
  ASSERT_EQ(card.height, 150u);
  // Names the channels above 160 and puts a dash for the others. The comparison is strict and the
  // green stripe is drawn at exactly 160, so its sample passes only if the preview shows it
  // brighter than the page did.
  auto dominant = [&](uint32_t x, uint32_t y) {
    const uint8_t* px = card.At(x, y);
    std::string channels;
    for (int i = 0; i < 3; ++i) channels += px[i] > 160 ? "RGB"[i] : '-';
    return channels;
  };
  // The four x values are the middles of the stripes. In a picture left turned by 180 degrees,
  // (12, 30) would show the page's pixel (83, 119), which lies in a white band, and read RGB.
  EXPECT_EQ(dominant(12, 30), "R--");
  EXPECT_EQ(dominant(36, 30), "-G-");
  EXPECT_EQ(dominant(60, 30), "--B");
  EXPECT_EQ(dominant(84, 30), "RG-");
  EXPECT_EQ(dominant(4, 76), "---");   // a black bar
  EXPECT_EQ(dominant(22, 76), "RGB");  // the white gap between bars
}

TEST(RealJobs, EverySelfTestCardChecksValidWithItsRibbonsPanels) {
  // The index is the ribbon number in the card's file name. The order is that of the ribbon table
  // in the first test, so the two lists have to change together.
  const int masks[10] = {0x1F, 0x1F, 0x1F, 0x18, 0x08, 0x30, 0x20, 0x3F, 0x5F, 0x100};
  for (char model : {'s', 'p'}) {
    for (int ribbon = 0; ribbon <= 9; ++ribbon) {
      const std::string card = std::string(ZELTO_BINARY_DIR) + "/data/cardprinter_zelto_" + model +
                               "_" + std::to_string(ribbon) + ".prn";
      // The card is opened by its path in the build tree, so it must have been generated before
      // this test runs; the tool gets an empty stdin.
      const zt::RunResult info = Tool({"info", "--json", card}, "");
      EXPECT_EQ(info.exit_status, 0) << card << ": " << info.err;
      EXPECT_NE(info.out.find("\"panel_mask\": " + std::to_string(masks[ribbon]) + ","),
                std::string::npos)
          << card << ": " << info.out;
    }
  }
}

TEST(RealJobs, InstallPutsTheToolAndItsManPageUnderThePrefix) {
  const std::string prefix = zt::TempDir() + "/prefix";
  zt::Launch install;
  install.program = ZELTO_CMAKE_COMMAND;
  // As a component: the build's install_manifest.txt stays that of the last real install.
  install.args = {"--install", ZELTO_BINARY_DIR, "--prefix", prefix, "--component", "zelto"};
  const zt::RunResult run = zt::Run(install);
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(access((prefix + "/bin/zeltoprn").c_str(), X_OK), 0);
  EXPECT_NE(zt::ReadFile(prefix + "/share/man/man1/zeltoprn.1").find(".TH ZELTOPRN 1"),
            std::string::npos);
  // Running the copy under the prefix shows that the installed program starts from there, which
  // the permission check above does not.
  zt::Launch version;
  version.program = prefix + "/bin/zeltoprn";
  version.args = {"--version"};
  // rfind with position 0 can match only at the very start, which makes this a prefix test that
  // accepts any version text after the name.
  EXPECT_EQ(zt::Run(version).out.rfind("zeltoprn ", 0), 0u);
}

}  // namespace
