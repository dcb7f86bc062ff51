// prn_writer_test.cpp - The PRN page job: header, flags, panels per ribbon, tracks, records.
#include "prn_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "buffer.h"
#include "job_config.h"
#include "plane_encoder.h"
#include "prn_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One page ready for the writer: the configuration the job settings build for a plain
// one-sided card on the ribbon (lamination overlay on, no lamination), and the ribbon's plane
// set, all zeros.
struct Page {
  ZeltoConfig config;
  std::unique_ptr<PrnWorkspace> workspace = std::make_unique<PrnWorkspace>();

  // 'Page()' - A plain one-sided card on the ribbon with its planes, all zeros.
  Page(int32_t ribbon, int32_t width, int32_t height, int32_t orientation = 1)
      : config(zt::JobConfig(std::string(zt::kPlainCard) + " " + zt::RibbonOption(ribbon), width,
                             height, orientation)) {
    const size_t size = static_cast<size_t>(width) * height;
    EXPECT_EQ(AllocPlaneSet(&workspace->planes, ribbon, 0, size), 1);
    ClearPlaneSet(&workspace->planes, size);
  }

  uint8_t* Plane(int slot) { return workspace->planes.slot[slot].plane.get(); }

  // 'Write()' - Run the writer; the job's bytes, empty when it failed.
  Bytes Write() {
    if (WritePrnJob(config, workspace.get()) != 1) return {};
    const uint8_t* job = config.bmp.lpPRN.get();
    return Bytes(job, job + workspace->header.total_length);
  }
};

// 'Read()' - Read a job back with the strict reader; the whole buffer must be exactly one job.
PrnJob Read(const Bytes& bytes) {
  PrnJob job{};
  PrnError error;
  size_t pos = 0;
  EXPECT_TRUE(ReadPrnJob(bytes.data(), bytes.size(), &pos, &job, &error))
      << error.reason << " at " << error.offset;
  EXPECT_EQ(pos, bytes.size());
  return job;
}

// 'Panels()' - The panels of a job's plane records, in their order.
std::vector<uint8_t> Panels(const PrnJob& job) {
  std::vector<uint8_t> panels;
  for (const PrnPlane& plane : job.planes) panels.push_back(plane.panel);
  return panels;
}

// 'SetTrack()' - Put a track text in the configuration's track field.
void SetTrack(char* text, const char* value) {
  std::strcpy(text, value);
}

TEST(PrnWriter, OnePixelBlackCardIsTheExpectedFiftyEightBytes) {
  Page page(kRibbonK, 8, 1);
  page.Plane(kSlotK)[0] = 255;
  const Bytes expected = {0x43, 0x50, 0x02, 0x00, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00,
                          0x1E, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 1,    0,    1,    0,
                          1,    0,    1,    0,    1,    0,    1,    0,    1,    0,    1,    0,
                          1,    0,    1,    0,    1,    0,    1,    0,    0x0C, 0x80};
  EXPECT_EQ(page.Write(), expected);
  EXPECT_EQ(page.workspace->planes.slot[kSlotK].selected, 1);
  EXPECT_EQ(page.workspace->planes.slot[kSlotK].length, 30u);
}

// Refinement has put the overlay marks of a rewritable card into K: the job carries K alone.
TEST(PrnWriter, RewritableCardSendsBlackAloneAndEndsInZeros) {
  Page page(kRibbonRewritable, 8, 1);
  page.Plane(kSlotK)[0] = 255;
  page.Plane(kSlotO)[1] = 255;
  const Bytes bytes = page.Write();
  ASSERT_EQ(bytes.size(), 66u);
  const PrnJob job = Read(bytes);
  EXPECT_EQ(job.panel_mask, 0x100);
  ASSERT_EQ(Panels(job), std::vector<uint8_t>{kPanelK});
  EXPECT_EQ(job.planes[0].pixels, (Bytes{255, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(job.rewritable_tail);
  EXPECT_EQ(Bytes(bytes.end() - 8, bytes.end()), Bytes(8, 0));
  EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.begin() + 24), (Bytes{0x08, 0x00, 0x00, 0x00}));
}

TEST(PrnWriter, EncodingOnlyJobCarriesTheTracksAndNoPanel) {
  Page page(kRibbonYMCKO, 8, 8);
  page.config.oemdev.dwManualEncoding = 2;
  page.config.oemdev.dwDocLamiSide = 3;
  page.config.oemdev.dwDocQualitySpeed = 1;
  page.config.oemdev.dwMSTrack2 = 0;
  SetTrack(page.config.oemdev.strMSTrack1, "%B1234^CARD^99?");
  SetTrack(page.config.oemdev.strMSTrack2, ";1234=99?");
  SetTrack(page.config.oemdev.strMSTrack3, ";555?");
  SetTrack(page.config.oemdev.strJISTrack, "JIS");
  const Bytes bytes = page.Write();
  ASSERT_EQ(bytes.size(), 16420u);
  const PrnJob job = Read(bytes);
  EXPECT_EQ(job.job_flags, 0x00);
  EXPECT_EQ(job.track_flags, 0x0F);
  EXPECT_EQ(job.panel_mask, 0);
  EXPECT_TRUE(job.planes.empty());
  ASSERT_EQ(job.tracks.size(), 4u);
  EXPECT_EQ(job.tracks[0].text, "%B1234^CARD^99?");
  EXPECT_EQ(job.tracks[1].coercivity, 0);
  EXPECT_EQ(job.tracks[1].text_length, 9);
  EXPECT_EQ(job.tracks[3].track, 8);
  EXPECT_EQ(job.tracks[3].coercivity, 3);
}

TEST(PrnWriter, EncodingOnlyBackOfATwoSidedCardIsAHeaderAlone) {
  Page page(kRibbonYMCKO, 8, 8);
  page.config.prop.side = 1;
  page.config.oemdev.dwDocPrintSide = 1;
  page.config.oemdev.dwManualEncoding = 2;
  page.config.oemdev.dwDocLamiSide = 1;
  SetTrack(page.config.oemdev.strMSTrack1, "ABC");
  const PrnJob job = Read(page.Write());
  EXPECT_EQ(job.total_length, 20u);
  EXPECT_EQ(job.job_flags, 0x01);
  EXPECT_EQ(job.track_flags, 0);
}

TEST(PrnWriter, OnlyTracksWithTextGetABlock) {
  Page page(kRibbonK, 8, 1);
  page.config.oemdev.dwManualEncoding = 1;
  SetTrack(page.config.oemdev.strMSTrack1, "ONE");
  SetTrack(page.config.oemdev.strMSTrack3, "THREE");
  const Bytes bytes = page.Write();
  ASSERT_EQ(bytes.size(), 28u + 30u + 2 * 4100u);
  const PrnJob job = Read(bytes);
  EXPECT_EQ(job.track_flags, 0x05);
  ASSERT_EQ(job.tracks.size(), 2u);
  EXPECT_EQ(job.tracks[0].offset, 20u);
  EXPECT_EQ(job.tracks[1].offset, 20u + 4100u);
  EXPECT_EQ(job.tracks[1].track, 4);
  EXPECT_EQ(job.tracks[1].text, "THREE");
  EXPECT_EQ(Panels(job), std::vector<uint8_t>{kPanelK});
}

TEST(PrnWriter, LongestTrackTextFillsItsBlock) {
  Page page(kRibbonK, 8, 1);
  page.config.oemdev.dwManualEncoding = 1;
  std::memset(page.config.oemdev.strJISTrack, 'J', kTrackTextSize - 1);
  const PrnJob job = Read(page.Write());
  ASSERT_EQ(job.tracks.size(), 1u);
  EXPECT_EQ(job.tracks[0].text_length, 1023);
}

// The back of a two-sided YMCKOK card, and the back of a split BYMCKO card, print in resin
// black alone: K is their only panel (the others are not even encoded) and the magnetic stripe
// goes with the front. The split flag is on both sides of a split card.
TEST(PrnWriter, TwoSidedCardsPrintTheBackInBlackAndEncodeWithTheFront) {
  const struct {
    const char* what;
    int32_t ribbon, split, side;
    uint8_t job_flags;
    uint16_t panel_mask, track_flags;
    std::vector<uint8_t> panels;
  } cases[] = {
      // clang-format off
      {"YMCKOK front", kRibbonYMCKOK, 0, 0, 0x80, 0x1F, 0x02,
       {kPanelY, kPanelM, kPanelC, kPanelK, kPanelO}},
      {"YMCKOK back", kRibbonYMCKOK, 0, 1, 0x01, 0x08, 0, {kPanelK}},
      {"split BYMCKO front", kRibbonBYMCKO, 1, 0, 0xC0, 0x3F, 0x02,
       {kPanelB, kPanelY, kPanelM, kPanelC, kPanelK, kPanelO}},
      {"split BYMCKO back", kRibbonBYMCKO, 1, 1, 0x41, 0x08, 0, {kPanelK}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Page page(c.ribbon, 8, 4);
    page.config.prop.side = c.side;
    page.config.oemdev.dwDocPrintSide = 1;
    page.config.oemdev.dwDocRibbonSplit = c.split;
    page.config.oemdev.dwManualEncoding = 1;
    SetTrack(page.config.oemdev.strMSTrack2, "1234");
    const PrnJob job = Read(page.Write());
    EXPECT_EQ(job.job_flags, c.job_flags);
    EXPECT_EQ(job.panel_mask, c.panel_mask);
    EXPECT_EQ(Panels(job), c.panels);
    EXPECT_EQ(job.track_flags, c.track_flags);
    if (c.side == 1) {
      EXPECT_EQ(page.workspace->planes.slot[kSlotY].length, 0u);  // never encoded
    }
  }
}

struct FlagCase {
  int32_t print_side, side, lami, speed, split;
  uint8_t flags;
};

TEST(PrnWriter, JobFlagsForSidesLaminationAndSpeed) {
  const FlagCase cases[] = {{0, 0, 0, 0, 0, 0x00},
                            {0, 0, 1, 0, 0, 0x20},
                            {0, 0, 2, 0, 0, 0x10},
                            {0, 0, 3, 0, 0, 0x30},
                            {0, 0, 0, 1, 0, 0x04},
                            {1, 1, 1, 0, 0, 0x11},
                            {1, 1, 2, 0, 0, 0x21},
                            {1, 1, 3, 1, 0, 0x35},
                            {1, 0, 3, 1, 0, 0x84},
                            {1, 0, 1, 0, 1, 0xC0},
                            {1, 1, 0, 0, 0, 0x01},
                            // The split option alone changes nothing on a one-sided card.
                            {0, 0, 0, 0, 1, 0x00}};
  for (const FlagCase& c : cases) {
    Page page(kRibbonKO, 8, 4);
    page.config.oemdev.dwDocPrintSide = c.print_side;
    page.config.prop.side = c.side;
    page.config.oemdev.dwDocLamiSide = c.lami;
    page.config.oemdev.dwDocQualitySpeed = c.speed;
    page.config.oemdev.dwDocRibbonSplit = c.split;
    const Bytes bytes = page.Write();
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes[3], c.flags) << "print side " << c.print_side << " side " << c.side
                                 << " lamination " << c.lami << " speed " << c.speed;
  }
}

struct RibbonCase {
  int32_t ribbon;
  int32_t ribbon_type;
  uint16_t mask;
  std::vector<uint8_t> panels;
};

TEST(PrnWriter, EachRibbonSendsItsPanelsInPrintingOrder) {
  const RibbonCase cases[] = {
      {0, 0, 0x1F, {kPanelY, kPanelM, kPanelC, kPanelK, kPanelO}},
      {1, 0, 0x1F, {kPanelY, kPanelM, kPanelC, kPanelK, kPanelO}},
      {2, 0, 0x1F, {kPanelY, kPanelM, kPanelC, kPanelK, kPanelO}},
      {3, 0, 0x18, {kPanelK, kPanelO}},
      {4, 0, 0x08, {kPanelK}},
      {5, 0, 0x30, {kPanelB, kPanelO}},
      {6, 0, 0x20, {kPanelB}},
      {7, 0, 0x3F, {kPanelB, kPanelY, kPanelM, kPanelC, kPanelK, kPanelO}},
      {8, 0, 0x5F, {kPanelY, kPanelM, kPanelC, kPanelK, kPanelF, kPanelO}},
      // The Premium fluorescent ribbon lays F before K.
      {8, 1, 0x5F, {kPanelY, kPanelM, kPanelC, kPanelF, kPanelK, kPanelO}},
      {0, 1, 0x1F, {kPanelY, kPanelM, kPanelC, kPanelK, kPanelO}},
      {9, 0, 0x100, {kPanelK}},
  };
  for (const RibbonCase& c : cases) {
    Page page(c.ribbon, 16, 3);
    page.config.prop.ribbon_type = c.ribbon_type;
    // Give each plane a level of its own so that a record carrying the wrong plane shows.
    for (int i = 0; i < kSlotCount; ++i) {
      if (page.Plane(i)) std::memset(page.Plane(i), 32 * (i + 1), 48);
    }
    const Bytes bytes = page.Write();
    const PrnJob job = Read(bytes);
    EXPECT_EQ(job.panel_mask, c.mask) << "ribbon " << c.ribbon;
    EXPECT_EQ(Panels(job), c.panels) << "ribbon " << c.ribbon << " type " << c.ribbon_type;
    uint32_t expected_length = 20 + (c.ribbon == 9 ? 8 : 0);
    for (const PrnPlane& plane : job.planes) {
      expected_length += 8 + plane.length;
      int slot = 0;
      while (page.workspace->planes.slot[slot].panel != plane.panel) ++slot;
      const uint8_t level = static_cast<uint8_t>(32 * (slot + 1));
      EXPECT_EQ(plane.pixels, Bytes(48, level)) << "panel " << int(plane.panel);
      EXPECT_EQ(plane.encoding, c.ribbon == kRibbonHalfYMCKO ? 2 : 0);  // half panels: windows
      EXPECT_EQ(plane.first_row, 0);
    }
    EXPECT_EQ(job.total_length, expected_length);
  }
}

// The writer encodes and lays out: it sends the planes exactly as refinement left them and
// changes none (the overlay wipe and a rewritable card's merge are refinement's).
TEST(PrnWriter, SendsThePlanesAsTheyAreAndChangesNone) {
  for (const int32_t ribbon : {kRibbonYMCKO, kRibbonRewritable}) {
    Page page(ribbon, 8, 2);
    std::memset(page.Plane(kSlotO), 255, 16);
    page.Plane(kSlotK)[3] = 100;
    page.config.oemdev.dwDocLamiOverlay = 0;
    const PrnJob job = Read(page.Write());
    const PrnPlane* overlay = FindPlane(job, kPanelO);
    const PrnPlane* black = FindPlane(job, kPanelK);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->pixels[3], 100) << ribbon;
    if (ribbon == kRibbonYMCKO) {
      ASSERT_NE(overlay, nullptr);
      EXPECT_EQ(overlay->pixels, Bytes(16, 255));
    }
    EXPECT_EQ(Bytes(page.Plane(kSlotO), page.Plane(kSlotO) + 16), Bytes(16, 255)) << ribbon;
    EXPECT_EQ(page.Plane(kSlotK)[3], 100) << ribbon;
    EXPECT_EQ(page.Plane(kSlotK)[0], 0) << ribbon;
  }
}

TEST(PrnWriter, WindowEncodingForPartialModeLaminationAndHalfPanels) {
  struct Case {
    int32_t ribbon, quality, lami;
    uint8_t encoding;
    uint16_t colour_first_row;  // of the Y plane
  };
  // Content in rows 500 to 800 of 1016: a 450-row half panel starts at 426.
  const Case cases[] = {{kRibbonYMCKO, 0, 0, 0, 0},
                        {kRibbonYMCKO, 1, 0, 2, 500},
                        {kRibbonYMCKO, 0, 1, 2, 500},
                        {kRibbonHalfYMCKO, 0, 0, 2, 426},
                        {kRibbonHalfYMCKO, 1, 0, 2, 500}};
  for (const Case& c : cases) {
    Page page(c.ribbon, 8, 1016);
    for (int slot : {kSlotY, kSlotK}) std::memset(page.Plane(slot) + 500 * 8, 255, 301 * 8);
    page.config.oemdev.dwDocQualityMode = c.quality;
    page.config.oemdev.dwDocLamiSide = c.lami;
    const PrnJob job = Read(page.Write());
    for (const PrnPlane& plane : job.planes) EXPECT_EQ(plane.encoding, c.encoding);
    EXPECT_EQ(FindPlane(job, kPanelY)->first_row, c.colour_first_row);
    // Resin black is never a half panel.
    EXPECT_EQ(FindPlane(job, kPanelK)->first_row, c.encoding ? 500 : 0);
    EXPECT_EQ(FindPlane(job, kPanelK)->window_rows, c.encoding ? 301u : 1016u);
    // An empty plane in a window encoding carries no rows at all.
    EXPECT_EQ(FindPlane(job, kPanelM)->length, c.encoding ? 0u : 1016u * 30u);
  }
}

TEST(PrnWriter, HeaderDescribesThePlanesAsTheyAre) {
  struct Case {
    int32_t orientation, width, height;
    uint16_t rows, columns;
  };
  const Case cases[] = {{1, 1016, 648, 648, 1016},
                        {2, 1016, 648, 1016, 648},
                        {3, 1016, 648, 648, 1016},
                        {4, 1016, 648, 648, 1016}};
  for (const Case& c : cases) {
    Page page(kRibbonK, c.width, c.height, c.orientation);
    page.Plane(kSlotK)[0] = 255;
    const PrnJob job = Read(page.Write());
    EXPECT_EQ(job.rows, c.rows) << "orientation " << c.orientation;
    EXPECT_EQ(job.columns, c.columns);
  }
}

TEST(PrnWriter, NarrowPlanesOfWorstCaseContentFitTheirScratchBuffers) {
  // One pixel per row, every row different: the encoding is far longer than the plane.
  for (int32_t width : {1, 3, 9}) {
    Page page(kRibbonK, width, 2000);
    for (int32_t i = 0; i < width * 2000; ++i) page.Plane(kSlotK)[i] = static_cast<uint8_t>(i * 77);
    const PrnJob job = Read(page.Write());
    ASSERT_EQ(job.planes.size(), 1u);
    EXPECT_GT(job.planes[0].length, 2u * width * 2000);
  }
}

TEST(PrnWriter, AJobTooLongForTheJobBufferIsRefused) {
  // Six planes of noise on a page at the bitmap limit need more than 8 MiB.
  Page page(kRibbonBYMCKO, 1024, 1024);
  std::srand(3);
  for (int i = 0; i < kSlotCount; ++i) {
    if (!page.Plane(i)) continue;
    for (size_t j = 0; j < 1024 * 1024; ++j) page.Plane(i)[j] = static_cast<uint8_t>(std::rand());
  }
  EXPECT_EQ(WritePrnJob(page.config, page.workspace.get()), 0);

  // The same page on a black-only ribbon fits.
  Page black(kRibbonK, 1024, 1024);
  for (size_t j = 0; j < 1024 * 1024; ++j)
    black.Plane(kSlotK)[j] = static_cast<uint8_t>(std::rand());
  EXPECT_EQ(WritePrnJob(black.config, black.workspace.get()), 1);
}

TEST(PrnWriter, FailuresGiveNoJob) {
  {
    Page page(kRibbonK, 8, 1);
    page.config.bmp.lpPRN.reset();
    EXPECT_EQ(WritePrnJob(page.config, page.workspace.get()), 0);
  }
  {
    Page page(kRibbonK, 8, 1);
    page.config.oemdev.dwDocRibbon = 10;
    EXPECT_EQ(WritePrnJob(page.config, page.workspace.get()), 0);
  }
  {
    // Planes are 16-bit wide in the header; a wider one cannot be described.
    Page page(kRibbonK, 70000, 1);
    EXPECT_EQ(WritePrnJob(page.config, page.workspace.get()), 0);
  }
}

TEST(PrnWriter, ExhaustedMemoryFailsTheJobInsteadOfDroppingAPanel) {
  // KO takes two scratch buffers (K, O), then each encoder one row buffer.
  for (int n = 1; n <= 4; ++n) {
    Page page(kRibbonKO, 8, 4);
    FailNthAllocationForTest(n);
    EXPECT_EQ(WritePrnJob(page.config, page.workspace.get()), 0) << "allocation " << n;
    FailNthAllocationForTest(0);
  }
  Page page(kRibbonKO, 8, 4);
  FailNthAllocationForTest(5);
  EXPECT_EQ(WritePrnJob(page.config, page.workspace.get()), 1);
  FailNthAllocationForTest(0);
}

}  // namespace
