// dumps_test.cpp - The start-up dumps of arguments, options and PPD, line by line.
#include "dumps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ppd_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// 'DumpArgsOf()' - What DumpArgs writes to the log for these arguments.
std::string DumpArgsOf(std::vector<std::string> args) {
  // The pointers in argv refer to the strings inside args, which is a copy owned by this call.
  // They stay valid through DumpArgs because args is neither resized nor destroyed before the
  // return.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null mirrors the argv that main receives. The count passed on is args.size(), so
  // the null is not counted as an argument.
  argv.push_back(nullptr);
  // Googletest allows one stderr capture at a time, so each CaptureStderr needs its
  // GetCapturedStderr before the next one starts.
  CaptureStderr();
  DumpArgs(static_cast<int>(args.size()), argv.data());
  return GetCapturedStderr();
}

// 'DumpOptionsOf()' - What DumpOptions writes to the log for this options argument.
std::string DumpOptionsOf(const char* text) {
  // The parsed options live in a named local, so they are still there while DumpOptions walks the
  // array.
  JobOptions options(text);
  CaptureStderr();
  DumpOptions(options.count(), options.get());
  return GetCapturedStderr();
}

// The count in the heading includes argv[0]: six texts give 6, with indexes running from 0 to 5.
TEST(DumpArgs, OneLinePerArgumentAfterTheHeading) {
  EXPECT_EQ(DumpArgsOf({"card", "12", "alice", "badge", "1", "ZeltoRibbon=KO"}),
            "NOTICE: DumpArgs()  6\n"
            "NOTICE: argv[0]\t= card\n"
            "NOTICE: argv[1]\t= 12\n"
            "NOTICE: argv[2]\t= alice\n"
            "NOTICE: argv[3]\t= badge\n"
            "NOTICE: argv[4]\t= 1\n"
            "NOTICE: argv[5]\t= ZeltoRibbon=KO\n");
}

TEST(DumpArgs, TrackTextsInTheOptionsArgumentAreMasked) {
  const struct {
    const char* options;
    const char* shown;
  } cases[] = {
      {"ZeltoRibbon=KO Track1=SECRET99 copies=1", "ZeltoRibbon=KO Track1=********[8] copies=1"},
      {"Track2='SECRET one' JIS=\"SECRET\\\"two\" Track3=SECRET3",
       "Track2=********[10] JIS=********[10] Track3=********[7]"},
      {"track1=SECRET4 Track1=SECRET55", "track1=********[7] Track1=********[8]"},
      {"{Track1=SECRET ZeltoSide=Front}", "{Track1=********[6] ZeltoSide=Front}"},
      {"  Track3  =SECRET\tZeltoSide=Both ", "  Track3  =********[6]\tZeltoSide=Both "},
      {"Track1={SECRET x} ZeltoSide=Both", "Track1=********[10] ZeltoSide=Both"},
      {"Track1=a\\ SECRET", "Track1=********[8]"},
      {"Track1=%53ECRET", "Track1=********[8]"},
      // A quote before the name makes a name of its own; its value is still a track text.
      {"'Track1=SECRET99 x'", "'Track1=********[8] x'"},
  };
  // The options text goes in as argv[5], the place where a CUPS filter receives the job's options
  // after job id, user, title and copies.
  for (const auto& c : cases) {
    std::string out = DumpArgsOf({"card", "1", "u", "t", "1", c.options});
    // The expected text runs from the line's label to its newline, so a leftover piece of a value
    // after the mask also fails the match.
    EXPECT_NE(out.find(std::string("NOTICE: argv[5]\t= ") + c.shown + "\n"), std::string::npos)
        << c.options << "\n"
        << out;
    // This searches the whole output, not just the argv[5] line. It cannot notice a leak of
    // %53ECRET, which does not contain the plain word; for that case only the exact match above
    // counts.
    EXPECT_EQ(out.find("SECRET"), std::string::npos) << out;
  }
}

// The mask splits the options itself, to show the rest of them, and checks its split against
// libcups' own. Where they differ on a track option nothing of the argument is shown but its
// length: libcups reads "noTrack1" as Track1 with the value "false", the split as a boolean
// option of another name.
TEST(DumpArgs, WhereLibcupsReadsATrackTheMaskDidNotSeeTheWholeArgumentIsMasked) {
  // Neither text has a plain "Track1=" or "JIS=" for the split to find. The first also carries a
  // Track2 that the split could mask by itself, yet the whole argument must still be replaced.
  for (const char* options : {"noTrack1 Track2=SECRET", "ZeltoSide=Front nojis"}) {
    std::string out = DumpArgsOf({"card", "1", "u", "t", "1", options});
    // The length is that of the complete argument, not of one value: 22 for the first text and 21
    // for the second.
    EXPECT_NE(out.find("NOTICE: argv[5]\t= ********[" + std::to_string(strlen(options)) + "]\n"),
              std::string::npos)
        << options << "\n"
        << out;
    EXPECT_EQ(out.find("SECRET"), std::string::npos) << out;
  }
}

// CUPS reads a filter's stderr line by line and acts on prefixes such as "PPD:", which changes
// defaults of the queue. A job title with a raw newline could therefore issue such a message, so
// control bytes must appear as \x0A and \x0D.
TEST(DumpArgs, ControlBytesCannotStartALineOfTheirOwn) {
  std::string out = DumpArgsOf({"card", "1", "u", "x\nPPD: DefaultZeltoRibbon=K\r", "1", ""});
  EXPECT_NE(out.find("NOTICE: argv[3]\t= x\\x0APPD: DefaultZeltoRibbon=K\\x0D\n"),
            std::string::npos)
      << out;
  // The title's text may appear in the log, but not at the start of a line, where the prefix would
  // count.
  EXPECT_EQ(out.find("\nPPD:"), std::string::npos);
}

TEST(DumpArgs, LongArgumentsStayWithinOneCupsLogLine) {
  std::string out = DumpArgsOf({"card", "1", "u", std::string(5000, 't'), "1", ""});
  size_t start = out.find("NOTICE: argv[3]");
  // Stops the test here if the line is absent; otherwise the substr below could start beyond the
  // end of the string and throw.
  ASSERT_NE(start, std::string::npos);
  size_t end = out.find('\n', start);
  // end is the position of the newline, so the added 1 includes it in the length: the complete
  // line has at most 2047 bytes.
  EXPECT_LT(end - start + 1, 2048u);
  // The last three characters before the newline show the reader that the 5000-character title was
  // cut.
  EXPECT_EQ(out.substr(end - 3, 3), "...");
}

// No options still gives the heading, with a count of 0. Values are shown as the job wrote them,
// so %41%42 is not decoded to AB.
TEST(DumpOptions, NamesAndRawValues) {
  EXPECT_EQ(DumpOptionsOf(""), "NOTICE: DumpOptions()  0\n");
  // libcups keeps the options sorted by name.
  EXPECT_EQ(DumpOptionsOf("ZeltoRibbon=KO ZeltoMain=%41%42"),
            "NOTICE: DumpOptions()  2\n"
            "NOTICE: options[0].name = ZeltoMain\toptions[0].value = %41%42\n"
            "NOTICE: options[1].name = ZeltoRibbon\toptions[1].value = KO\n");
}

// Option names match without regard to case, so track2 is masked too and keeps its spelling in the
// dump. Lengths follow the raw value after quotes are removed: 'SECRET 3' gives 8, %53ECRET gives
// 8, and an empty text still gets a mask, with 0.
TEST(DumpOptions, TrackTextsAreMaskedWithTheirLength) {
  std::string out = DumpOptionsOf("Track1=SECRET1 track2=%53ECRET JIS='SECRET 3' Track3=");
  EXPECT_EQ(out,
            "NOTICE: DumpOptions()  4\n"
            "NOTICE: options[0].name = JIS\toptions[0].value = ********[8]\n"
            "NOTICE: options[1].name = Track1\toptions[1].value = ********[7]\n"
            "NOTICE: options[2].name = track2\toptions[2].value = ********[8]\n"
            "NOTICE: options[3].name = Track3\toptions[3].value = ********[0]\n");
}

// A PPD of its own, so that the dump shows fields whose values the test knows.
const char kDumpedPpd[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"ZTEST.PPD\"\n"
    "*Manufacturer: \"Zelto\"\n"
    "*Product: \"(Zelto Test Printer)\"\n"
    "*ModelName: \"Zelto Test Printer\"\n"
    "*ShortNickName: \"Zelto Test\"\n"
    "*NickName: \"Zelto Test Printer\"\n"
    "*PSVersion: \"(3010.000) 0\"\n"
    "*LanguageLevel: \"3\"\n"
    "*ColorDevice: True\n"
    "*DefaultColorSpace: RGB\n"
    "*FileSystem: False\n"
    "*Throughput: \"1\"\n"
    "*LandscapeOrientation: Plus90\n"
    "*TTRasterizer: Type42\n"
    "*cupsVersion: 2.4\n"
    "*cupsFilter2: \"application/vnd.cups-raster application/vnd.zelto-prn 0 rastertozelto\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*DefaultPageSize: CR80\n"
    "*PageSize CR80/CR80 Card: \"<</PageSize[155.52 243.84]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*DefaultPageRegion: CR80\n"
    "*PageRegion CR80/CR80 Card: \"<</PageSize[155.52 243.84]>>setpagedevice\"\n"
    "*DefaultImageableArea: CR80\n"
    "*ImageableArea CR80: \"0 0 155.52 243.84\"\n"
    "*DefaultPaperDimension: CR80\n"
    "*PaperDimension CR80: \"155.52 243.84\"\n";

// Several expected values come from libcups and not straight from the PPD text. The encoding reads
// UTF-8 although the file declares ISOLatin1, PageSize lands in the group General because it
// stands outside any group, and colour space 3 is the library's code for RGB. In the sizes line
// the height 243.84 comes before the width 155.52, the reverse of the PaperDimension entry.
TEST(DumpPPD, FieldsOfTheQueuePpdInOrder) {
  TestPpd ppd(WholePpdText{}, kDumpedPpd);
  // Capturing starts after the PPD is loaded, so the comparison covers the output of DumpPPD
  // alone.
  CaptureStderr();
  DumpPPD(ppd.get());
  std::string out = GetCapturedStderr();
  EXPECT_EQ(out,
            "NOTICE: DumpPPD()\n"
            "NOTICE: ppd->accurate_screens\t= 0\n"
            "NOTICE: ppd->color_device\t= 1\n"
            "NOTICE: ppd->colorspace\t\t= 3\n"
            "NOTICE: ppd->consts\t\t= \n"
            "NOTICE: ppd->contone_only\t= 0\n"
            "NOTICE: ppd->custom_margins\t= 0.00, 0.00, 0.00, 0.00\n"
            "NOTICE: ppd->custom_max\t\t= 0.00, 0.00\n"
            "NOTICE: ppd->custom_min\t\t= 0.00, 0.00\n"
            "NOTICE: ppd->emulations\t\t= (none)\n"
            "NOTICE: ppd->filters\t\t= application/vnd.cups-raster 0 rastertozelto, ...\n"
            "NOTICE: ppd->flip_duplex\t\t= 0\n"
            "NOTICE: ppd->font\t\t= (none)\n"
            "NOTICE: ppd->groups\t\t= General\n"
            "NOTICE: ppd->jcl_begin\t\t= \n"
            "NOTICE: ppd->jcl_end\t\t= \n"
            "NOTICE: ppd->jcl_ps\t\t= \n"
            "NOTICE: ppd->landscape\t\t= 90\n"
            "NOTICE: ppd->lang_encoding\t= UTF-8\n"
            "NOTICE: ppd->lang_version\t= English\n"
            "NOTICE: ppd->language_level\t= 3\n"
            "NOTICE: ppd->manual_copies\t= 0\n"
            "NOTICE: ppd->manufacturer\t= Zelto\n"
            "NOTICE: ppd->model_number\t= 0\n"
            "NOTICE: ppd->modelname\t\t= Zelto Test Printer\n"
            "NOTICE: ppd->nickname\t\t= Zelto Test Printer\n"
            "NOTICE: ppd->num_consts\t\t= 0\n"
            "NOTICE: ppd->num_emulations\t= 0\n"
            "NOTICE: ppd->num_filters\t\t= 1\n"
            "NOTICE: ppd->num_fonts\t\t= 0\n"
            "NOTICE: ppd->num_groups\t\t= 1\n"
            "NOTICE: ppd->num_profiles\t= 0\n"
            "NOTICE: ppd->num_sizes\t\t= 1\n"
            "NOTICE: ppd->patches\t\t= \n"
            "NOTICE: ppd->pcfilename\t\t= ZTEST.PPD\n"
            "NOTICE: ppd->product\t\t= (Zelto Test Printer)\n"
            "NOTICE: ppd->profiles\t\t= \n"
            "NOTICE: ppd->protocols\t\t= \n"
            "NOTICE: ppd->shortnickname\t= Zelto Test\n"
            "NOTICE: ppd->sizes\t\t= CR80, 0.00, 0.00, 243.84, 155.52, 243.84, 155.52\n"
            "NOTICE: ppd->throughput\t\t= 1\n"
            "NOTICE: ppd->ttrasterizer\t= Type42\n"
            "NOTICE: ppd->variable_sizes\t= 0\n");
}

}  // namespace
