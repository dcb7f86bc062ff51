// whole_page_test.cpp - Whole pages through the built filter, as cupsd runs it: the planes of
// small cards follow the rules of each ribbon, and the bytes of every job are pinned by their
// SHA-256 so that later speed work cannot change what the printer receives.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "prn_reader.h"
#include "ribbons.h"
#include "test_support.h"
#include "tone_curves.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Settings the expected bytes rely on; each case adds its own after them (later ones win).
const char kPlainJob[] =
    "ZeltoFlipFront=Normal ZeltoFlipBack=Normal ZeltoFront=Standard ZeltoBack=Standard "
    "ZeltoLaminationSide=No ZeltoSide=Front ZeltoDithering=Threshold ZeltoResinLevel=50";

// 'Ramp()' - v scaled from 0 to span - 1 onto 0 to 255.
uint8_t Ramp(int v, int span) {
  return static_cast<uint8_t>(span > 1 ? v * 255 / (span - 1) : 0);
}

// 'PhotoPage()' - A colour photo-like page: hue ramps across, light to dark down, a dark spot.
zt::RasterPage PhotoPage(uint32_t w, uint32_t h, uint32_t orientation = 0) {
  zt::RasterPage page;
  page.width = w;
  page.height = h;
  page.orientation = orientation;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const int dx = static_cast<int>(x) - static_cast<int>(w) / 3;
      const int dy = static_cast<int>(y) - static_cast<int>(h) / 2;
      const bool spot = dx * dx + dy * dy < static_cast<int>(h * h / 16);
      const uint8_t shade = Ramp(static_cast<int>(h - 1 - y), static_cast<int>(h));
      uint8_t r = static_cast<uint8_t>(Ramp(x, w) * shade / 255);
      uint8_t g = static_cast<uint8_t>((255 - Ramp(x, w)) * shade / 255);
      uint8_t b = static_cast<uint8_t>(255 - shade / 2);
      if (spot) r = g = b = static_cast<uint8_t>(20 + x % 8);
      page.pixels.insert(page.pixels.end(), {r, g, b});
    }
  return page;
}

// 'IsText()' - Whether (x, y) is on the text-like strokes: bars of letters with gaps, two rows.
bool IsText(uint32_t x, uint32_t y) {
  const bool line = (y >= 4 && y < 11) || (y >= 16 && y < 23);
  return line && x >= 3 && (x % 6) < 4 && ((x / 6 + y) % 5) != 0;
}

// 'TextPage()' - A page of black text-like strokes on white.
zt::RasterPage TextPage(uint32_t w, uint32_t h, uint32_t orientation = 0) {
  zt::RasterPage page;
  page.width = w;
  page.height = h;
  page.orientation = orientation;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t v = IsText(x, y) ? 0 : 255;
      page.pixels.insert(page.pixels.end(), {v, v, v});
    }
  return page;
}

struct Printed {
  std::string out;
  std::vector<PrnJob> jobs;
};

// 'Print()' - Print the pages through the raster filter and read every job of its output back.
Printed Print(const std::string& options, const std::vector<zt::RasterPage>& pages) {
  const std::string dir = zt::TempDir();
  zt::WritePpd(dir + "/card.ppd");
  zt::RunResult r = zt::RunRasterFilter(std::string(kPlainJob) + " " + options, dir + "/card.ppd",
                                        zt::RasterBytes(pages));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  Printed run;
  run.out = r.out;
  PrnError error;
  EXPECT_TRUE(ReadPrnStream(reinterpret_cast<const uint8_t*>(r.out.data()), r.out.size(), &run.jobs,
                            &error))
      << error.reason << " at " << error.offset;
  return run;
}

// 'PlaneOf()' - The job's plane of a panel; a missing plane fails the test.
const PrnPlane& PlaneOf(const PrnJob& job, uint8_t panel) {
  const PrnPlane* plane = FindPlane(job, panel);
  if (plane == nullptr) {
    static const PrnPlane kNone{};
    ADD_FAILURE() << "no plane " << int{panel};
    return kNone;
  }
  return *plane;
}

// 'At()' - The plane byte of the source pixel (x, y) of a page w pixels wide and h high.
//
// The printer takes the card turned by half. A landscape page is first turned a quarter clockwise.
uint8_t At(const PrnPlane& plane, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
           bool landscape = false) {
  const size_t n = static_cast<size_t>(w) * h;
  const size_t index = landscape ? static_cast<size_t>(x) * h + (h - 1 - y) : y * w + x;
  return plane.pixels.size() == n ? plane.pixels[n - 1 - index] : 0;
}

// A two-sided landscape card whose sides are both flipped and both carry a protected area: the
// front is turned by half (a flip value of no listed kind) and has an ISO stripe, the back is
// mirrored top to bottom and has a chip. The stages run flip, quarter turn, masking, so the
// areas sit at their places of the turned card, whatever the flip did to the picture.
const char kFlippedLandscapeJob[] =
    "ZeltoRibbon=YMCKO ZeltoSide=Both ZeltoDithering=Diffusion ZeltoResinExtraction=BlackDots "
    "ZeltoFlipFront=UpsideDown ZeltoFront=ISOMS ZeltoFlipBack=Vertical ZeltoBack=ZeltoCard";

// 'FlippedLandscapePages()' - The two sides of the flipped and masked landscape card.
//
// Turned, the front is 320 x 260 and the back 380 x 300: both areas fit whole.
std::vector<zt::RasterPage> FlippedLandscapePages() {
  return {PhotoPage(260, 320, 1), PhotoPage(300, 380, 1)};
}

// Regression fixtures: every case's whole standard output, checked by eye (zeltoprn preview) and
// by the rules in the tests below, then pinned.
struct Fixture {
  const char* name;
  std::string options;
  std::vector<zt::RasterPage> pages;
  const char* sha256;
};

// 'PrintTo()' - Name a fixture by its name in the test output.
void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.name;
}

// 'Fixtures()' - The pinned jobs: options, pages and the SHA-256 of the filter's output.
std::vector<Fixture> Fixtures() {
  return {
      {"YmckoPhotoDiffusion",
       "ZeltoRibbon=YMCKO ZeltoDithering=Diffusion ZeltoResinExtraction=BlackDots",
       {PhotoPage(48, 32)},
       "9796703b331bf9c54b5655ffc2ea7a9f02f0b0db5908e981f5152016b158309a"},
      {"YmckoTextBlackDots",
       "ZeltoRibbon=YMCKO ZeltoResinExtraction=BlackDots",
       {TextPage(40, 28)},
       "abe116f1582fa76e0f68a77d14421eab3560df1d173260a96b3aa9eea3c5857c"},
      {"YmckoLandscapePhoto",
       "ZeltoRibbon=YMCKO ZeltoDithering=Diffusion ZeltoResinExtraction=BlackDots",
       {PhotoPage(40, 24, 1)},
       "caf4bff86376e23609c2fde7f93625b049cae65caf92234518efb7eb3f4a1cd5"},
      {"YmckoLandscapeFlippedAndMasked", kFlippedLandscapeJob, FlippedLandscapePages(),
       "9f513d448dcb68647dfcf4e8f57d8119ce406aa64cb05d4720e3902a5aee0d97"},
      {"YmckoStripeOnTheBack",
       "ZeltoRibbon=YMCKO ZeltoSide=Both ZeltoBack=ISOMS",
       {PhotoPage(220, 12), TextPage(220, 28)},
       "722b6250c81b920ae292f05dbcc6205c32740a660558ea0b61c371449827ac52"},
      {"YmckokDuplex",
       "ZeltoRibbon=YMCKOK ZeltoSide=Both ZeltoResinExtraction=BlackDots",
       {PhotoPage(40, 24), TextPage(40, 28)},
       "89d214e6cd013dea68362aabc61d0cb51fc9f2b0f8e41a7f741d22e3c814dee8"},
      {"HalfYmckoPhoto",
       "ZeltoRibbon=hYMCKO ZeltoResinExtraction=BlackDots",
       {PhotoPage(40, 24)},
       "c3cbfea7d29f5f12a9791d965db539daaa8d8f10a057b7603c374fddef8dd1c1"},
      {"KoTextRandom",
       "ZeltoRibbon=KO ZeltoDithering=Random",
       {TextPage(40, 28)},
       "6c7993e4224ec316f2dfe5141a9f786b71a7f00604daeda3b5d6b42def5cf95c"},
      {"BoPhoto",
       "ZeltoRibbon=BO",
       {PhotoPage(40, 24)},
       "d80da6a674bc45347bad34e191adc5f6b36aef7ef34af1968717b5d9d88d40ad"},
      {"BymckoSplitDuplex",
       "ZeltoRibbon=BYMCKO ZeltoSide=Both ZeltoSplit=Yes ZeltoDithering=Diffusion "
       "ZeltoResinExtraction=BlackDots",
       {PhotoPage(40, 24), TextPage(40, 28)},
       "1b57b17868e1ae406a604315b8992c3d2e67d1717f9b88ef73345bea25961e4c"},
      {"YmckfoPremium",
       "ZeltoRibbon=YMCKFO ColorModel=Premium",
       {PhotoPage(40, 24)},
       "6720c4a14f47653c66d3b01f807ea600c5469318f2729923a16a02ed92270e9b"},
      {"RewritableText",
       "ZeltoRibbon=REWRITABLE ZeltoEraseDensity=50 "
       "ZeltoResinExtraction=BlackDots",
       {TextPage(40, 28)},
       "524ffd306d13f0cb7f7a12a526bcf84b204638d23a16bbdf980655801b6e446c"},
  };
}

class WholePage : public testing::TestWithParam<Fixture> {};

TEST_P(WholePage, OutputIsPinned) {
  const Fixture& f = GetParam();
  const Printed run = Print(f.options, f.pages);
  ASSERT_EQ(run.jobs.size(), f.pages.size());
  // Kept for a look with "zeltoprn preview" when the bytes change.
  const std::string kept = zt::TempDir() + "/" + f.name + ".prn";
  zt::WriteFile(kept, run.out);
  EXPECT_EQ(zt::Sha256(run.out.data(), run.out.size()), f.sha256) << "output in " << kept;
}

INSTANTIATE_TEST_SUITE_P(Cards, WholePage, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<Fixture>& info) {
                           return info.param.name;
                         });

// The dither noise is never seeded: the same job gives the same dots on every run.
TEST(WholePageRules, TwoRunsOfTheSameJobGiveTheSameBytes) {
  const std::vector<zt::RasterPage> pages = {PhotoPage(40, 24), PhotoPage(40, 24)};
  // Resin black of the greys of a photo: the noise decides many dots.
  const std::string options = "ZeltoRibbon=K ZeltoSide=Both ZeltoDithering=Diffusion";
  const Printed first = Print(options, pages);
  const Printed second = Print(options, pages);
  EXPECT_EQ(first.out, second.out);
  ASSERT_EQ(first.jobs.size(), 2u);
  // The noise runs on from the front to the back: the same picture gets other dots.
  EXPECT_NE(PlaneOf(first.jobs[0], kPanelK).pixels, PlaneOf(first.jobs[1], kPanelK).pixels);
}

// Text with black-dot extraction: resin black exactly under the strokes (but the card's last
// row), no dye at all, overlay everywhere.
TEST(WholePageRules, TextPrintsInResinBlackOnly) {
  const uint32_t w = 40, h = 28;
  const Printed run = Print("ZeltoRibbon=YMCKO ZeltoResinExtraction=BlackDots", {TextPage(w, h)});
  ASSERT_EQ(run.jobs.size(), 1u);
  const PrnJob& job = run.jobs[0];
  EXPECT_EQ(job.panel_mask, 0x1F);
  const PrnPlane& k = PlaneOf(job, kPanelK);
  const PrnPlane& o = PlaneOf(job, kPanelO);
  for (uint8_t dye : {kPanelY, kPanelM, kPanelC})
    EXPECT_EQ(PlaneOf(job, dye).pixels, Bytes(w * h, 0)) << int{dye};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      EXPECT_EQ(At(k, x, y, w, h) != 0, IsText(x, y) && y != h - 1) << x << "," << y;
      EXPECT_GE(At(o, x, y, w, h), 152) << x << "," << y;  // full, less at most the heat
    }
}

// The stripe of the back's card media stays empty in every panel; the front is not masked.
TEST(WholePageRules, MagneticStripeOnTheBackStaysUnprinted) {
  const uint32_t w = 220, h = 28;
  const Printed run = Print("ZeltoRibbon=YMCKO ZeltoSide=Both ZeltoBack=ISOMS",
                            {PhotoPage(w, 12), PhotoPage(w, h)});
  ASSERT_EQ(run.jobs.size(), 2u);
  const PrnJob& back = run.jobs[1];
  EXPECT_EQ(back.job_flags & 0x01, 0x01);
  for (uint8_t panel : {kPanelY, kPanelM, kPanelC, kPanelK, kPanelO}) {
    const PrnPlane& plane = PlaneOf(back, panel);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 40; x <= 207; ++x) ASSERT_EQ(At(plane, x, y, w, h), 0) << x << "," << y;
  }
  EXPECT_GT(At(PlaneOf(back, kPanelO), 10, 5, w, h), 0);
  EXPECT_GT(At(PlaneOf(run.jobs[0], kPanelO), 100, 5, w, 12), 0);
}

// A landscape page is turned a quarter before anything else: rows and columns swap, and a
// stroke of the page lands where the turn puts it.
TEST(WholePageRules, LandscapePageIsTurnedAQuarter) {
  const uint32_t w = 40, h = 28;
  const Printed run = Print("ZeltoRibbon=K", {TextPage(w, h, 1)});
  ASSERT_EQ(run.jobs.size(), 1u);
  const PrnJob& job = run.jobs[0];
  EXPECT_EQ(job.rows, w);
  EXPECT_EQ(job.columns, h);
  const PrnPlane& k = PlaneOf(job, kPanelK);
  // The last row of the turned card, whitened like every card's, is the page's last column.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      EXPECT_EQ(At(k, x, y, w, h, true) != 0, IsText(x, y) && x != w - 1) << x << "," << y;
}

// The protected areas are masked after the flip and the quarter turn: they stay at their
// places of the turned work image (W = page height, H = page width) and, after the half turn of
// colour separation, work-image pixel (x, y) is plane column W - 1 - x of row H - 1 - y. The
// areas get no dye and no overlay, while the card around them does.
TEST(WholePageRules, FlippedLandscapeSidesKeepTheirAreasOnTheTurnedCard) {
  const std::vector<zt::RasterPage> pages = FlippedLandscapePages();
  const Printed run = Print(kFlippedLandscapeJob, pages);
  ASSERT_EQ(run.jobs.size(), 2u);
  struct Area {
    uint32_t first_row, end_row, first_pixel, end_pixel;  // of the turned work image
  };
  const uint32_t back_h = pages[1].width;
  const Area areas[] = {
      {0, pages[0].width, 40, 208},           // front: the ISO stripe along every row
      {back_h - 256, back_h - 80, 200, 368},  // back: the chip rectangle
  };
  for (size_t side = 0; side < 2; ++side) {
    const PrnJob& job = run.jobs[side];
    const uint32_t w = pages[side].height, h = pages[side].width;
    ASSERT_EQ(job.columns, w);
    ASSERT_EQ(job.rows, h);
    const Area& area = areas[side];
    auto in_area = [&](uint32_t x, uint32_t y) {
      return y >= area.first_row && y < area.end_row && x >= area.first_pixel && x < area.end_pixel;
    };
    for (uint8_t panel : {kPanelY, kPanelM, kPanelC, kPanelO}) {
      const Bytes& plane = PlaneOf(job, panel).pixels;
      ASSERT_EQ(plane.size(), static_cast<size_t>(w) * h);
      size_t printed_outside = 0;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t v = plane[static_cast<size_t>(h - 1 - y) * w + (w - 1 - x)];
          if (in_area(x, y))
            ASSERT_EQ(v, 0) << "side " << side << " panel " << int{panel} << " at " << x << ","
                            << y;
          else
            printed_outside += v != 0;
        }
      EXPECT_GT(printed_outside, static_cast<size_t>(w) * h / 8)
          << "side " << side << " panel " << int{panel};
    }
  }
}

// On the BO ribbon the dye black is the tone curve of the luminance, untouched by the heat.
TEST(WholePageRules, DyeBlackFollowsItsToneCurve) {
  const uint32_t w = 40, h = 24;
  const zt::RasterPage page = PhotoPage(w, h);
  const Printed run = Print("ZeltoRibbon=BO", {page});
  ASSERT_EQ(run.jobs.size(), 1u);
  EXPECT_EQ(run.jobs[0].panel_mask, 0x30);
  uint8_t tone[256];
  BuildPowerCurve(tone, 255, 0, 0);
  const PrnPlane& b = PlaneOf(run.jobs[0], kPanelB);
  for (uint32_t y = 0; y + 1 < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* px = &page.pixels[3 * (y * w + x)];
      const int l = (33 * px[0] + 50 * px[1] + 17 * px[2]) / 100;
      ASSERT_EQ(At(b, x, y, w, h), tone[255 - l]) << x << "," << y;
    }
}

// Two-sided cards: the YMCKOK back and a split BYMCKO back print resin black alone.
TEST(WholePageRules, BlackOnlyBackSides) {
  const Printed ymckok =
      Print("ZeltoRibbon=YMCKOK ZeltoSide=Both", {PhotoPage(40, 24), TextPage(40, 28)});
  ASSERT_EQ(ymckok.jobs.size(), 2u);
  EXPECT_EQ(ymckok.jobs[0].panel_mask, 0x1F);
  EXPECT_EQ(ymckok.jobs[1].panel_mask, 0x08);
  const PrnPlane& k = PlaneOf(ymckok.jobs[1], kPanelK);
  EXPECT_NE(At(k, 3, 4, 40, 28), 0);  // the picture itself goes to resin black
  EXPECT_EQ(At(k, 0, 0, 40, 28), 0);

  const Printed split = Print("ZeltoRibbon=BYMCKO ZeltoSide=Both ZeltoSplit=Yes",
                              {PhotoPage(40, 24), TextPage(40, 28)});
  ASSERT_EQ(split.jobs.size(), 2u);
  EXPECT_EQ(split.jobs[0].job_flags, 0xC0);
  EXPECT_EQ(split.jobs[0].panel_mask, 0x3F);
  EXPECT_EQ(split.jobs[1].job_flags, 0x41);
  EXPECT_EQ(split.jobs[1].panel_mask, 0x08);
  ASSERT_EQ(split.jobs[1].planes.size(), 1u);
  // On the front the dye black is the under-colour: the least of Y, M and C.
  const PrnJob& front = split.jobs[0];
  const Bytes& y = PlaneOf(front, kPanelY).pixels;
  const Bytes& m = PlaneOf(front, kPanelM).pixels;
  const Bytes& c = PlaneOf(front, kPanelC).pixels;
  const Bytes& b = PlaneOf(front, kPanelB).pixels;
  ASSERT_EQ(b.size(), y.size());
  // Yellow and cyan were lifted by 3 (below 253) after B was taken.
  for (size_t i = 0; i < b.size(); ++i) {
    const bool from_y = b[i] + 3 == y[i] || (b[i] == y[i] && y[i] >= 253);
    const bool from_c = b[i] + 3 == c[i] || (b[i] == c[i] && c[i] >= 253);
    EXPECT_TRUE(b[i] <= m[i] && b[i] <= y[i] && b[i] <= c[i]) << i;
    EXPECT_TRUE(b[i] == m[i] || from_y || from_c) << i;
  }
}

// Premium YMCKFO sends the fluorescent panel before resin black; the page has no fluorescent.
TEST(WholePageRules, PremiumFluorescentComesBeforeResinBlack) {
  const Printed run = Print("ZeltoRibbon=YMCKFO ColorModel=Premium", {PhotoPage(40, 24)});
  ASSERT_EQ(run.jobs.size(), 1u);
  const PrnJob& job = run.jobs[0];
  EXPECT_EQ(job.panel_mask, 0x5F);
  std::vector<uint8_t> order;
  for (const PrnPlane& p : job.planes) order.push_back(p.panel);
  EXPECT_EQ(order, (Bytes{kPanelY, kPanelM, kPanelC, kPanelF, kPanelK, kPanelO}));
  EXPECT_EQ(PlaneOf(job, kPanelF).pixels, Bytes(40 * 24, 0));
}

// A rewritable card: one resin plane that carries the overlay, capped by the erase density (50
// gives 89), and the closing zero bytes.
TEST(WholePageRules, RewritableCardMergesTheCappedOverlay) {
  const uint32_t w = 40, h = 28;
  const Printed run = Print(
      "ZeltoRibbon=REWRITABLE ZeltoEraseDensity=50 "
      "ZeltoResinExtraction=BlackDots",
      {TextPage(w, h)});
  ASSERT_EQ(run.jobs.size(), 1u);
  const PrnJob& job = run.jobs[0];
  EXPECT_EQ(job.panel_mask, 0x100);
  EXPECT_TRUE(job.rewritable_tail);
  ASSERT_EQ(job.planes.size(), 1u);
  const PrnPlane& k = PlaneOf(job, kPanelK);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t v = At(k, x, y, w, h);
      if (IsText(x, y) && y != h - 1)
        EXPECT_GT(v, 89) << x << "," << y;
      else
        EXPECT_EQ(v, 89) << x << "," << y;
    }
}

}  // namespace
