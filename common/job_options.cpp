// job_options.cpp - The job's options checked and settled once per job, before the first page.
//
// The lookups of job_settings.h take a job value as it is and map any value they do not know
// to a code of their own. For an option the queue offers, that code is a guess the user never
// made ("ko" would print YMCKO on a KO ribbon, "abc" as a resin level would turn the whole card
// black), so such values are dropped here, once, and the lookups see the queue's default.
#include "job_options.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "dumps.h"
#include "job_settings.h"
#include "magnetic_tracks.h"
#include "messages.h"
#include "ppd_file.h"

namespace {

// How much of a job's value and of a PPD choice a message shows; the line stays far below the
// 2,047 bytes cupsd reads of it.
constexpr size_t kMaxShownValue = 200;
constexpr size_t kMaxShownChoice = 100;

// The PPD option print dialogs set for two-sided printing, with the choices cupsd maps the
// IPP sides values to.
constexpr const char* kKeywordDuplex = "Duplex";
constexpr const char* kKeywordSides = "sides";
constexpr const char* kTwoSidedChoices[] = {"DuplexNoTumble", "DuplexTumble"};
constexpr const char* kTwoSidedSides[] = {"two-sided-long-edge", "two-sided-short-edge"};

// The option values the driver reads besides the mapped options: the numbers.
constexpr const char* kNumberKeywords[] = {
    kKeywordMain,  kKeywordYellow,  kKeywordMagenta,    kKeywordCyan,
    kKeywordBlack, kKeywordOverlay, kKeywordResinLevel, kKeywordEraseDensity,
};

// 'RemoveOption()' - Remove keyword from the list.
//
// The list is built anew rather than shortened with cupsRemoveOption, whose list of no options
// cupsFreeOptions would no longer release.
void RemoveOption(const char* keyword, int* num_options, cups_option_t** options) {
  cups_option_t* kept = nullptr;
  int num_kept = 0;
  for (int i = 0; i < *num_options; ++i) {
    // Option names are matched without regard to case, as cupsGetOption matches them.
    if (strcasecmp((*options)[i].name, keyword) != 0)
      num_kept = cupsAddOption((*options)[i].name, (*options)[i].value, num_kept, &kept);
  }
  cupsFreeOptions(*num_options, *options);
  *num_options = num_kept;
  *options = kept;
}

// 'OffersChoice()' - Whether the PPD option lists value, compared exactly as the lookups compare.
bool OffersChoice(const ppd_option_t& option, const char* value) {
  for (int i = 0; i < option.num_choices; ++i) {
    if (strcmp(option.choices[i].choice, value) == 0) return true;
  }
  return false;
}

// 'DropUnoffered()' - Drop the job's keyword value that the queue's PPD option does not offer.
void DropUnoffered(const char* keyword, int* num_options, cups_option_t** options,
                   ppd_file_t* ppd) {
  const char* value = cupsGetOption(keyword, *num_options, *options);
  if (value == nullptr) return;
  ppd_option_t* option = FindPpdOption(ppd, keyword);
  if (option == nullptr || OffersChoice(*option, value)) return;
  Message("WARNING: ",
          "rastertozelto: Ignoring %s=\"%s\": not one of the queue's choices (its default is "
          "%s)\n",
          keyword, ShownText(value, kMaxShownValue).c_str(),
          ShownText(option->defchoice, kMaxShownChoice).c_str());
  RemoveOption(keyword, num_options, options);
}

// 'IsOneOf()' - Whether text is one of the listed values.
template <size_t N>
bool IsOneOf(const char* text, const char* const (&values)[N]) {
  if (text == nullptr) return false;
  for (const char* value : values) {
    if (strcmp(text, value) == 0) return true;
  }
  return false;
}

// 'IsDriverKeyword()' - Whether the name is one of the options the driver reads, without
// regard to case, as cupsGetOption matches names.
bool IsDriverKeyword(const char* name) {
  if (strcasecmp(name, kKeywordRibbon) == 0) return true;
  for (const ChoiceOption& option : kChoiceOptions) {
    if (strcasecmp(name, option.keyword) == 0) return true;
  }
  for (const char* keyword : kNumberKeywords) {
    if (strcasecmp(name, keyword) == 0) return true;
  }
  return false;
}

}  // namespace

// 'WarnUnknownOptions()' - Say so when a job names a driver option that does not exist.
//
// Every option of the driver starts with "Zelto"; a job option that does too and is neither an
// option the driver reads nor one of the queue's PPD is a misspelling ("ZeltoRibon=KO"), which
// libcups and the driver would otherwise pass over in silence.
void WarnUnknownOptions(int num_options, cups_option_t* options, ppd_file_t* ppd) {
  constexpr char kPrefix[] = "Zelto";
  for (int i = 0; i < num_options; ++i) {
    const char* name = options[i].name;
    if (strncasecmp(name, kPrefix, sizeof(kPrefix) - 1) != 0 || IsDriverKeyword(name)) continue;
    if (ppd != nullptr && FindPpdOption(ppd, name) != nullptr) continue;
    Message("WARNING: ", "rastertozelto: Ignoring %s=\"%s\": the driver has no such option\n",
            ShownText(name, kMaxShownChoice).c_str(),
            ShownText(options[i].value, kMaxShownValue).c_str());
  }
}

// 'DropUnofferedValues()' - Remove the job values the queue's PPD does not offer.
//
// Only the options the driver reads are checked; the RIP's options (PageSize, Resolution) are
// the RIP's business, and the track texts are free text that no PPD lists.
void DropUnofferedValues(int* num_options, cups_option_t** options, ppd_file_t* ppd) {
  if (ppd == nullptr) return;
  DropUnoffered(kKeywordRibbon, num_options, options, ppd);
  for (const ChoiceOption& option : kChoiceOptions)
    DropUnoffered(option.keyword, num_options, options, ppd);
  for (const char* keyword : kNumberKeywords) DropUnoffered(keyword, num_options, options, ppd);
  DropUnoffered(kKeywordDuplex, num_options, options, ppd);
}

// 'TakeSidesRequest()' - Make the card two-sided when a print dialog asked for it.
//
// Dialogs ask with the IPP sides attribute, which cupsd also maps to the PPD's Duplex choice.
// A card is turned over by the printer, so both two-sided values print front and back upright
// as designed. The driver's own ZeltoSide, when the job gives it, decides alone. One-sided
// changes nothing: it is the queue's sides default, which cupsd may add to any job (it does
// when the queue's options set one), and the queue's ZeltoSide default must still count.
void TakeSidesRequest(int* num_options, cups_option_t** options) {
  if (cupsGetOption(kChoiceOptions[kSettingPrintSide].keyword, *num_options, *options) != nullptr)
    return;
  const char* sides = cupsGetOption(kKeywordSides, *num_options, *options);
  const char* duplex = cupsGetOption(kKeywordDuplex, *num_options, *options);
  if (!IsOneOf(sides, kTwoSidedSides) && !IsOneOf(duplex, kTwoSidedChoices)) return;
  *num_options =
      cupsAddOption(kChoiceOptions[kSettingPrintSide].keyword, "Both", *num_options, options);
}

// 'CheckTrackTexts()' - Refuse track texts that the magnetic tracks cannot hold.
//
// A track is encoded exactly as given or the job is refused: a card with a wrong or cut stripe
// looks finished and fails only at the reader. The messages name the track and the place, never
// the text, which may be an access credential.
int CheckTrackTexts(int num_options, cups_option_t* options) {
  int ok = 1;
  for (int track = 0; track < kMagneticTrackCount; ++track) {
    const char* value = cupsGetOption(kTrackKeywords[track], num_options, options);
    TrackText text = DecodeTrackText(value, static_cast<MagneticTrack>(track));
    if (text.ok()) continue;
    Message("ERROR: ", "rastertozelto: %s refused at character %zu of the option value: %s\n",
            kTrackKeywords[track], text.problem.position,
            DescribeTrackProblem(text.problem).c_str());
    ok = 0;
  }
  return ok;
}

// 'PrepareJobOptions()' - Check and settle the job's options before the first page.
int PrepareJobOptions(int* num_options, cups_option_t** options, ppd_file_t* ppd) {
  WarnUnknownOptions(*num_options, *options, ppd);
  DropUnofferedValues(num_options, options, ppd);
  TakeSidesRequest(num_options, options);
  return CheckTrackTexts(*num_options, *options);
}
