// job_settings.h - Job options and PPD defaults: the lookups and the page's configuration.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include <cstddef>
#include <cstdint>

#include "card_placement.h"
#include "zelto_config.h"

// 1 when the job's value of keyword (else the PPD default choice) equals value exactly.
int MatchOption(int num_options, cups_option_t* options, ppd_file_t* ppd, const char* keyword,
                const char* value);

// The job's value of keyword (else the PPD default) as a base-10 integer clamped to 32 bits.
int32_t GetOptionInt(int num_options, cups_option_t* options, ppd_file_t* ppd, const char* keyword);

// The job's value of keyword, percent-decoded into buffer (never the PPD). Returns the length
// of the decoded text; a text longer than buffer_size - 1 bytes is cut there.
int GetOptionString(int num_options, cups_option_t* options, const char* keyword, char* buffer,
                    size_t buffer_size);

// Where the rows of the page of header go: onto a white card when its page size is the card,
// otherwise as the raster is.
CardPlacement PlaceRaster(const cups_page_header2_t& header);

// Builds the page's configuration from options, PPD and the page header, with its buffers: the
// page takes the geometry PlaceRaster gives it (a card page is the card, upright), and its
// bitmaps hold exactly that page. Returns 1 when the record is complete, 0 when a buffer could
// not be had (nothing is kept).
int InitZeltoConfig(ZeltoConfig* config, int num_options, cups_option_t* options, ppd_file_t* ppd,
                    const cups_page_header2_t& header);

// One listed value of a job option and the code it gives.
struct OptionChoice {
  const char* value;
  int32_t code;
};

// A job option whose values map to codes: the listed values are tried in order and the first
// that matches gives its code; any other value, or none at all, gives otherwise.
struct ChoiceOption {
  const char* keyword;
  const OptionChoice* choices;
  int choice_count;
  int32_t otherwise;
};

// The options that InitZeltoConfig (and the self-test page) map to codes, as indexes into
// kChoiceOptions.
enum ChoiceSetting : int {
  kSettingColorModel,         // ColorModel: "Premium" 1
  kSettingRibbonSplit,        // ZeltoSplit: "Yes" 1
  kSettingFlipFront,          // ZeltoFlipFront: "Normal" 0, "Vertical" 1, "Horizontal" 2, else 3
  kSettingFlipBack,           // ZeltoFlipBack: the same codes, stored in the second byte
  kSettingCoercivity,         // ZeltoCoercivity: "LoCo" 0, else 3
  kSettingEncodingOnly,       // ZeltoEncodingOnly: "No" 1, else 2
  kSettingResinExtraction,    // ZeltoResinExtraction: "BlackDots" 2, else 3
  kSettingMode,               // ZeltoMode: "Standard" 0, "Partial" 1
  kSettingSpeed,              // ZeltoSpeed: "Standard" 0, "High" 1
  kSettingDithering,          // ZeltoDithering: "Threshold" 0, "Random" 1, else 2
  kSettingPrintSide,          // ZeltoSide: "Front" 0, else 1
  kSettingMediaFront,         // ZeltoFront: MediaKind
  kSettingMediaBack,          // ZeltoBack: MediaKind
  kSettingLaminationSide,     // ZeltoLaminationSide: "No" 0, "Top" 1, "Bottom" 2, else 3
  kSettingLaminationOverlay,  // ZeltoLaminationOverlay: "No" 0, else 1
  kChoiceSettingCount,
};
extern const ChoiceOption kChoiceOptions[kChoiceSettingCount];

// The numeric options, read with GetOptionInt.
inline constexpr const char* kKeywordRibbon = "ZeltoRibbon";
inline constexpr const char* kKeywordMain = "ZeltoMain";
inline constexpr const char* kKeywordYellow = "ZeltoYellow";
inline constexpr const char* kKeywordMagenta = "ZeltoMagenta";
inline constexpr const char* kKeywordCyan = "ZeltoCyan";
inline constexpr const char* kKeywordBlack = "ZeltoBlack";
inline constexpr const char* kKeywordOverlay = "ZeltoOverlay";
inline constexpr const char* kKeywordResinLevel = "ZeltoResinLevel";
inline constexpr const char* kKeywordEraseDensity = "ZeltoEraseDensity";

// The magnetic track texts, from the job only; they are card data and never logged in the
// clear. In the order of the configuration's fields: tracks 1, 2, 3, then the JIS track.
inline constexpr const char* kTrackKeywords[4] = {"Track1", "Track2", "Track3", "JIS"};

// The code of a mapped option for this job.
int32_t LookupChoice(int num_options, cups_option_t* options, ppd_file_t* ppd,
                     ChoiceSetting setting);

// The loaded ribbon (RibbonKind) from ZeltoRibbon: the names of the ribbon table, tried in code
// order; any other value, or none, gives YMCKO (0).
int32_t LookupRibbon(int num_options, cups_option_t* options, ppd_file_t* ppd);
