// zeltoprn_test.cpp - The zeltoprn tool run as a user runs it: info, check and preview on valid
// jobs of every ribbon and on broken streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_read.h"
#include "prn_builder.h"
#include "prn_samples.h"
#include "status_reply.h"
#include "test_support.h"

namespace {

using pb::Image;
using pb::ReadPng;

// 'Tool()' - Run zeltoprn with these arguments on this input.
zt::RunResult Tool(const std::vector<std::string>& args, const std::string& stdin_data = "") {
  // An argument of "-" makes zeltoprn read stdin_data as its input. The callers that name a file
  // or give a bad command line leave stdin_data empty.
  zt::Launch run;
  run.program = ZELTO_ZELTOPRN;
  run.args = args;
  run.stdin_data = stdin_data;
  run.timeout_seconds = 30;
  return zt::Run(run);
}

// 'ColourCardWithTrack()' - A colour card job that also encodes a track.
std::string ColourCardWithTrack() {
  // Flag 0x80 marks the front side of a two-sided card. CardJob() turns each plane by half and ORs
  // the five panel bits into the mask, 0x1F, so only the track is left to add here.
  pb::Job job = pb::CardJob(pb::ColourTestCard(160, 100), 0x80);
  // JobBytes() derives track_flags from this list. The text is 15 characters, the length the info
  // tests look for, and it holds the word SECRET so that a leak of track text can be searched for.
  job.tracks = {{1, 3, "%B4111^SECRET^?"}};
  return pb::JobBytes(job);
}

TEST(Zeltoprn, InfoDescribesEachJobInWords) {
  // 0x11 joins the back side flag 0x01 with the reverse side lamination flag 0x10. Lamination
  // flags on a front side are rejected, so they have to go on this job.
  pb::Job back = pb::CardJob(pb::BlackTextCard(160, 100), 0x11);
  const std::string stream = ColourCardWithTrack() + pb::JobBytes(back);
  const zt::RunResult run = Tool({"info", "-"}, stream);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string& out = run.out;
  // Each fragment is searched for on its own, so their order in the output is not checked. The
  // offset of job 2 is left open because it depends on how many bytes the run coder needs for job
  // 1.
  for (const char* line : {
           "Job 1 at offset 0: ",
           "  side:        front side of a two-sided card\n",
           "  duplex:      yes\n",
           "  lamination:  none\n",
           "  size:        100 rows x 160 columns\n",
           "  panel mask:  0x001F (Y M C K O)\n",
           "  panels in emission order:\n    Y  whole  first row     0,   100 rows (0-99), ",
           "    track 1   high coercivity (3), 15 bytes\n",
           "Job 2 at offset ",
           "  side:        back side of a two-sided card\n",
           "  lamination:  reverse side\n",
           "  panel mask:  0x0008 (K)\n",
           "  tracks:      none\n",
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << out;
  }
  // The length of the track may be shown, its text may not.
  EXPECT_EQ(out.find("SECRET"), std::string::npos) << "track text shown without --show-tracks";
}

TEST(Zeltoprn, InfoOfTheDotJobGivesItsExactBlock) {
  const zt::RunResult run = Tool({"info", "-"}, pb::BlackDotJob());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // The sizes add up: 20 header bytes, 8 of plane record header, then 30 of row data, which are a
  // 28-byte row record (4 for the sum, 12 counts of 2) and one 2-byte run. One inked pixel of 8
  // gives 12.5%.
  EXPECT_EQ(run.out,
            "Job 1 at offset 0: 58 bytes\n"
            "  side:        one-sided\n"
            "  duplex:      no\n"
            "  lamination:  none\n"
            "  split:       no\n"
            "  speed:       standard\n"
            "  job flags:   0x00\n"
            "  size:        1 rows x 8 columns\n"
            "  panel mask:  0x0008 (K)\n"
            "  panels in emission order:\n"
            "    K  whole  first row     0,     1 rows (0-0),       30 bytes, inked  12.5%\n"
            "  tracks:      none\n");
}

TEST(Zeltoprn, JsonCarriesTheSameAndTrackTextsOnlyWhenAsked) {
  const std::string stream = ColourCardWithTrack();
  const zt::RunResult hidden = Tool({"info", "--json", "-"}, stream);
  ASSERT_EQ(hidden.exit_status, 0) << hidden.err;
  EXPECT_EQ(hidden.out.find("SECRET"), std::string::npos);
  // The mask is decimal here: 0x1F is 31. The Y record starts at 4120 because the 20-byte header
  // is followed by one track block of 4 bytes plus text padded to 4096.
  for (const char* field :
       {"{\"jobs\": [\n  {\"offset\": 0, ", "\"side\": \"front\", \"duplex\": true",
        "\"panel_mask\": 31", "{\"panel\": \"Y\", \"panel_bit\": 1, \"offset\": 4120",
        "{\"track\": \"1\", \"track_bit\": 1, \"coercivity\": 3, \"length\": 15}",
        "], \"valid\": true}\n"}) {
    EXPECT_NE(hidden.out.find(field), std::string::npos) << field << "\nin:\n" << hidden.out;
  }
  const zt::RunResult shown = Tool({"info", "--json", "--show-tracks", "-"}, stream);
  EXPECT_NE(shown.out.find("\"length\": 15, \"text\": \"%B4111^SECRET^?\"}"), std::string::npos)
      << shown.out;
  // The text form must honour --show-tracks just as the JSON form does.
  const zt::RunResult text = Tool({"info", "--show-tracks", "-"}, stream);
  EXPECT_NE(text.out.find("15 bytes: \"%B4111^SECRET^?\"\n"), std::string::npos) << text.out;
}

// A valid job of every ribbon kind, in the driver's emission order.
TEST(Zeltoprn, CheckAcceptsTheJobsOfEveryRibbon) {
  // The panels are listed in the order their records are written, and the mask goes into the
  // header as it stands.
  struct Ribbon {
    const char* name;
    std::vector<uint8_t> panels;
    uint16_t mask;
    bool tail;
  };
  // The mask is the OR of the panels except for REWRITABLE, which sends a 0x08 record under mask
  // 0x100 and needs the 8 closing zero bytes. The two YMCKFO kinds share mask 0x5F and differ only
  // in whether 0x40 comes before or after 0x08, so the reader must accept both orders.
  const Ribbon ribbons[] = {
      {"YMCKO", {0x01, 0x02, 0x04, 0x08, 0x10}, 0x1F, false},
      {"KO", {0x08, 0x10}, 0x18, false},
      {"K", {0x08}, 0x08, false},
      {"BO", {0x20, 0x10}, 0x30, false},
      {"B", {0x20}, 0x20, false},
      {"BYMCKO", {0x20, 0x01, 0x02, 0x04, 0x08, 0x10}, 0x3F, false},
      {"YMCKFO", {0x01, 0x02, 0x04, 0x08, 0x40, 0x10}, 0x5F, false},
      {"YMCKFO Premium", {0x01, 0x02, 0x04, 0x40, 0x08, 0x10}, 0x5F, false},
      {"REWRITABLE", {0x08}, 0x100, true},
  };
  const pb::Card card = pb::ColourTestCard(64, 40);
  std::string stream;
  for (const Ribbon& ribbon : ribbons) {
    pb::Job job;
    job.panel_mask = ribbon.mask;
    job.rows = card.rows;
    job.columns = card.columns;
    job.rewritable_tail = ribbon.tail;
    for (uint8_t panel : ribbon.panels) {
      std::vector<uint8_t> plane = card.planes[3].second;  // the lettering
      // The step is the panel bit, which makes the planes of a job differ: panel 0x01 overwrites
      // every pixel with the low byte of its index, while 0x20 changes pixels 0, 32, 64 and so on
      // and leaves the rest of the lettering.
      for (size_t i = 0; i < plane.size(); i += panel) plane[i] = static_cast<uint8_t>(i);
      job.planes.push_back(pb::WholePlane(panel, plane, card.columns, card.rows));
    }
    const std::string bytes = pb::JobBytes(job);
    // Checking each job alone lets a failure name its ribbon. The joined stream is checked once
    // more below.
    const zt::RunResult run = Tool({"check", "-"}, bytes);
    EXPECT_EQ(run.exit_status, 0) << ribbon.name << ": " << run.err;
    stream += bytes;
  }
  // Rows, columns and panel mask stay 0 and there are no planes: a job that only encodes tracks is
  // valid too. It is the tenth job after the nine ribbons.
  pb::Job encoding_only;
  encoding_only.tracks = {{1, 3, "A"}, {8, 0, "J"}};
  stream += pb::JobBytes(encoding_only);

  // Reading from a file covers the other input path, where the message starts with the file's path
  // instead of "standard input".
  const std::string path = zt::TempDir() + "/ribbons.prn";
  zt::WriteFile(path, stream);
  const zt::RunResult run = Tool({"check", path});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, path + ": valid, 10 jobs, " + std::to_string(stream.size()) + " bytes\n");
  EXPECT_EQ(run.err, "");
}

TEST(Zeltoprn, ReadsAPrintersStreamWithStatusRequestsBetweenItsJobs) {
  const std::string request(reinterpret_cast<const char*>(kStatusRequest), kStatusRequestSize);
  const std::string job = ColourCardWithTrack();
  // Requests stand before, between (two in a row) and after the jobs. They are not counted as
  // jobs, but their bytes still count towards offsets, so job 2 starts after three requests and
  // one job.
  const std::string stream = request + job + request + request + job + request;
  const zt::RunResult check = Tool({"check", "-"}, stream);
  EXPECT_EQ(check.exit_status, 0) << check.err;
  EXPECT_NE(check.out.find("valid, 2 jobs"), std::string::npos) << check.out;
  const zt::RunResult info = Tool({"info", "-"}, stream);
  EXPECT_EQ(info.exit_status, 0) << info.err;
  EXPECT_NE(info.out.find("Job 2 at offset " + std::to_string(3 * kStatusRequestSize + job.size())),
            std::string::npos)
      << info.out;
  // A request cut short is no request: the stream is broken there.
  EXPECT_NE(Tool({"check", "-"}, job + request.substr(0, 6)).exit_status, 0);
}

TEST(Zeltoprn, CheckNamesTheOffsetAndReasonOfTheFirstFault) {
  for (const pb::Broken& c : pb::BrokenStreams()) {
    const zt::RunResult run = Tool({"check", "-"}, c.bytes);
    EXPECT_EQ(run.exit_status, 1) << c.name;
    // The trailing blank ends the number, so an expected offset of 5 cannot match a reported 58.
    // rfind() from position 0 then tests that the message starts with this text.
    const std::string where = "zeltoprn: standard input: offset " + std::to_string(c.offset) + " ";
    EXPECT_EQ(run.err.rfind(where, 0), 0u) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
    // Even a fault late in the stream must leave standard output empty, so a script never sees a
    // partial verdict.
    EXPECT_EQ(run.out, "") << c.name;
  }
}

TEST(Zeltoprn, InfoOnABrokenStreamShowsTheJobsBeforeTheFault) {
  // The second job keeps 30 of its 58 bytes. Its 20-byte header is complete, so the fault is found
  // in total_length, at 58 + 4 = 62.
  const std::string stream = pb::BlackDotJob() + pb::BlackDotJob().substr(0, 30);
  const zt::RunResult text = Tool({"info", "-"}, stream);
  EXPECT_EQ(text.exit_status, 1);
  EXPECT_NE(text.out.find("Job 1 at offset 0: 58 bytes"), std::string::npos);
  EXPECT_NE(text.err.find("offset 62 (0x3E): total_length 58 runs past"), std::string::npos)
      << text.err;
  const zt::RunResult json = Tool({"info", "--json", "-"}, stream);
  EXPECT_EQ(json.exit_status, 1);
  // The list of jobs is closed before the error is added, so the fault is part of the JSON output
  // as well as of the exit status.
  EXPECT_NE(json.out.find("], \"valid\": false, \"error\": {\"offset\": 62, \"reason\": "
                          "\"total_length 58 runs past"),
            std::string::npos)
      << json.out;
}

// A filter run that wrote nothing sent the printer nothing: the check must not pass it.
TEST(Zeltoprn, EmptyStreamFailsTheCheckAndInfoSaysItHasNoJob) {
  const zt::RunResult check = Tool({"check", "-"}, "");
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_EQ(check.err, "zeltoprn: standard input: offset 0 (0x0): the stream holds no job\n");
  EXPECT_EQ(check.out, "");
  // Info only describes what it finds, so an empty stream is no error for it, unlike for check.
  const zt::RunResult info = Tool({"info", "-"}, "");
  EXPECT_EQ(info.exit_status, 0) << info.err;
  EXPECT_EQ(info.out, "No job: the stream is empty.\n");
}

TEST(Zeltoprn, HostileBytesAndBadCommandLinesGiveClearErrors) {
  std::string noise;
  // The first byte is 0 for i = 0. Alone, the noise therefore fails on the magic; after "CP" that
  // 0 lands in the version byte.
  for (int i = 0; i < 5000; ++i) noise.push_back(static_cast<char>((i * 7919) >> 3));
  std::string huge = pb::BlackDotJob();
  // Offsets 16 and 18 hold the rows and columns. 65535 columns need 8192 bytes per bit plane, and
  // 12 bit planes make 98304 bytes per row, yet the record's runs give only 12. The reader must
  // report this instead of relying on the claimed size.
  pb::Put16(&huge, 16, 0xFFFF);
  pb::Put16(&huge, 18, 0xFFFF);
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    const char* message;
  };
  // Exit status 1 stands for input that cannot be opened or read as a job, 2 for a wrong command
  // line.
  const Case cases[] = {
      {{"check", "-"}, "CP" + noise, 1, "offset 2 (0x2): unsupported version"},
      {{"check", "-"},
       huge,
       1,
       "offset 58 (0x3A): K plane row 0: the record ends after 12 of the row's 98304"},
      {{"preview", "-o", zt::TempDir(), "-"}, noise, 1, "offset 0 (0x0): bad magic"},
      {{"check", "/nonexistent/card.prn"}, "", 1, "zeltoprn: /nonexistent/card.prn: cannot open"},
      {{}, "", 2, "Usage: zeltoprn info"},
      {{"print", "x"}, "", 2, "zeltoprn: unknown command print"},
      {{"check"}, "", 2, "no input file"},
      {{"check", "--json", "-"}, "", 2, "unknown option --json for check"},
      {{"preview", "-"}, "", 2, "preview needs -o DIR"},
  };
  for (const Case& c : cases) {
    const zt::RunResult run = Tool(c.args, c.input);
    EXPECT_EQ(run.exit_status, c.status) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(Zeltoprn, PreviewDrawsEachPanelInPlaneAndUprightOrientation) {
  const std::string dir = zt::TempDir();
  const zt::RunResult run = Tool({"preview", "-o", dir + "/dot", "-"}, pb::BlackDotJob());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // A one-sided job has its card picture named as a front side.
  EXPECT_EQ(run.out, dir + "/dot/job1-K.png\n" + dir + "/dot/job1-K-upright.png\n" + dir +
                         "/dot/job1-card-front.png\n");
  const Image plane = ReadPng(dir + "/dot/job1-K.png");
  ASSERT_EQ(plane.width, 8u);
  ASSERT_EQ(plane.height, 1u);
  ASSERT_EQ(plane.channels, 1);
  // The panel picture shows ink as darkness, 255 minus the level, in the order the plane is
  // stored.
  EXPECT_EQ(plane.pixels, (std::vector<uint8_t>{0, 255, 255, 255, 255, 255, 255, 255}));
  const Image upright = ReadPng(dir + "/dot/job1-K-upright.png");
  // The half turn moves the dot from the first pixel to the last, and the card picture below
  // follows this upright order.
  EXPECT_EQ(upright.pixels, (std::vector<uint8_t>{255, 255, 255, 255, 255, 255, 255, 0}));
  const Image card = ReadPng(dir + "/dot/job1-card-front.png");
  ASSERT_EQ(card.channels, 3);
  EXPECT_EQ(std::vector<uint8_t>(card.At(7, 0), card.At(7, 0) + 3),
            (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(card.At(0, 0), card.At(0, 0) + 3),
            (std::vector<uint8_t>{255, 255, 255}));
}

TEST(Zeltoprn, PreviewMakesTheDirectoryWithItsMissingParents) {
  const std::string dir = zt::TempDir();
  // Three directories are missing here, and the doubled and trailing slashes must not lead to
  // another place: the picture is read back through the plain path.
  const zt::RunResult run =
      Tool({"preview", "-o", dir + "/out//cards/today/", "-"}, pb::BlackDotJob());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(ReadPng(dir + "/out/cards/today/job1-K.png").width, 8u);

  // A regular file where a directory is needed stops the run, and the message names that file, not
  // the whole path asked for.
  zt::WriteFile(dir + "/file", "");
  const zt::RunResult blocked =
      Tool({"preview", "-o", dir + "/file/cards", "-"}, pb::BlackDotJob());
  EXPECT_EQ(blocked.exit_status, 1);
  EXPECT_EQ(blocked.err, "zeltoprn: " + dir + "/file: not a directory\n");
}

TEST(Zeltoprn, CardPictureComposesDyesResinAndOverlayUpright) {
  const uint16_t width = 160, height = 100;
  // Job 1 is the front (0x80) and job 2 the back (0x01), which decides the names of their card
  // pictures.
  const std::string stream =
      ColourCardWithTrack() + pb::JobBytes(pb::CardJob(pb::BlackTextCard(width, height), 0x01));
  const std::string dir = zt::TempDir();
  const zt::RunResult tinted = Tool({"preview", "-o", dir + "/tinted", "-"}, stream);
  ASSERT_EQ(tinted.exit_status, 0) << tinted.err;
  const zt::RunResult plain = Tool({"preview", "--no-overlay", "-o", dir + "/plain", "-"}, stream);
  ASSERT_EQ(plain.exit_status, 0) << plain.err;

  // The colour bars, upright, left to right, in the middle of the bar band; without the
  // overlay tint the subtractive mix is exact.
  const Image card = ReadPng(dir + "/plain/job1-card-front.png");
  ASSERT_EQ(card.width, width);
  ASSERT_EQ(card.height, height);
  // These are the RGB values left after each dye is taken from white. The first bar has no cyan
  // but full magenta and yellow, which gives red.
  const uint8_t bars[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255}, {0, 255, 255},
                              {255, 0, 255}, {255, 255, 0}, {0, 0, 0},   {255, 255, 255}};
  for (int bar = 0; bar < 8; ++bar) {
    // Samples the centre of each 20-pixel bar: x is 10 for bar 0 and 150 for bar 7. Row 20 is the
    // middle of the 40-row band.
    const uint8_t* pixel = card.At(bar * width / 8 + width / 16, height / 5);
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 3),
              std::vector<uint8_t>(bars[bar], bars[bar] + 3))
        << "bar " << bar;
  }
  // The overlay veils the white bar in a light tint, but not the chip window it leaves free.
  const Image veiled = ReadPng(dir + "/tinted/job1-card-front.png");
  // The tint lowers red and keeps blue at full, so only these two channels are checked.
  const uint8_t* white = veiled.At(7 * width / 8 + width / 16, height / 5);
  EXPECT_LT(white[0], 255);
  EXPECT_EQ(white[2], 255);
  // The window covers columns 16 to 35 and rows 75 to 88, so (20, 79) lies inside it, and no dye
  // or lettering reaches there.
  const uint8_t* chip = veiled.At(width / 10 + 4, height * 3 / 4 + 4);
  EXPECT_EQ(std::vector<uint8_t>(chip, chip + 3), (std::vector<uint8_t>{255, 255, 255}));

  // The back side: resin black lettering, the card's first letter near its top left corner.
  const Image back = ReadPng(dir + "/plain/job2-card-back.png");
  const uint8_t* letter = back.At(width / 20, height / 8);  // top left pixel of the "I"'s bar
  EXPECT_EQ(letter[0], 255);                                // "I" starts one pixel in
  // The title is drawn at scale 2 from (8, 12), so this is glyph column 2, row 3, at (12, 18): the
  // upright stroke of the "I".
  const uint8_t* stroke = back.At(width / 20 + 2 * 2, height / 8 + 2 * 3);
  EXPECT_EQ(std::vector<uint8_t>(stroke, stroke + 3), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_NE(plain.out.find("/plain/job2-K-upright.png\n"), std::string::npos);
}

// Heat compensation lowers solid resin to about 152; the resin still goes down full black,
// while the panel picture keeps the level the printer is sent.
TEST(Zeltoprn, CardPictureShowsAnyResinBlackAsFullBlack) {
  const std::vector<uint8_t> plane = {0, 1, 152, 255};
  pb::Job job;
  job.panel_mask = 0x08;
  job.rows = 1;
  job.columns = 4;
  // WholePlane() stores the row as given, without the half turn that CardJob() makes, so the
  // levels below stay in this order in the panel picture.
  job.planes.push_back(pb::WholePlane(0x08, plane, 4, 1));
  const std::string dir = zt::TempDir();
  const zt::RunResult run = Tool({"preview", "-o", dir, "-"}, pb::JobBytes(job));
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Image card = ReadPng(dir + "/job1-card-front.png");
  ASSERT_EQ(card.width, 4u);
  // Upright, the plane's row reads right to left.
  EXPECT_EQ(card.pixels, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255}));
  const Image k = ReadPng(dir + "/job1-K.png");
  // Each grey is 255 minus the level, so 152 becomes 103 and level 1 stays almost white, although
  // the card picture shows it black.
  EXPECT_EQ(k.pixels, (std::vector<uint8_t>{255, 254, 103, 0}));
}

TEST(Zeltoprn, LandscapeCardsAreTurnedBackToTheirDesign) {
  // A landscape design 3 wide and 2 high, black in its top left corner, laid onto the portrait
  // card by the RIP with its top along the card's left edge (black at the card's bottom left,
  // column 0 of row 2), then turned by half by the driver: a plane of 2 columns and 3 rows,
  // black at column 1 of row 0.
  std::vector<uint8_t> plane(6, 0);
  plane[0 * 2 + 1] = 255;
  pb::Job job;
  job.panel_mask = 0x08;
  job.rows = 3;
  job.columns = 2;
  job.planes.push_back(pb::WholePlane(0x08, plane, 2, 3));
  const std::string dir = zt::TempDir();
  const zt::RunResult run = Tool({"preview", "--landscape", "-o", dir, "-"}, pb::JobBytes(job));
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Image card = ReadPng(dir + "/job1-card-front.png");
  // Width and height are swapped against the 2 x 3 plane: after the half turn, a quarter turn
  // clockwise brings the black pixel from the bottom left to the top left.
  ASSERT_EQ(card.width, 3u);
  ASSERT_EQ(card.height, 2u);
  EXPECT_EQ(card.At(0, 0)[0], 0);
  EXPECT_EQ(card.At(1, 0)[0], 255);
  EXPECT_EQ(card.At(0, 1)[0], 255);
  const Image k = ReadPng(dir + "/job1-K-upright.png");
  // The upright panel picture gets the quarter turn too. With the half turn alone, the black pixel
  // would be the fifth value instead of the first.
  EXPECT_EQ(k.pixels, (std::vector<uint8_t>{0, 255, 255, 255, 255, 255}));
  const Image stored = ReadPng(dir + "/job1-K.png");
  EXPECT_EQ(stored.width, 2u);
  // The stored plane picture ignores --landscape and keeps the printer's own layout.
  EXPECT_EQ(stored.pixels, (std::vector<uint8_t>{255, 0, 255, 255, 255, 255}));
}

TEST(Zeltoprn, EncodingOnlyJobHasNothingToDraw) {
  // With no planes and a size of 0 x 0 there is no picture to write. That counts as success, and
  // one line of text takes the place of the file names.
  pb::Job job;
  job.tracks = {{2, 3, "1234"}};
  const zt::RunResult run = Tool({"preview", "-o", zt::TempDir(), "-"}, pb::JobBytes(job));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "job 1: magnetic encoding only, nothing to draw\n");
}

}  // namespace
