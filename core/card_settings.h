// card_settings.h - The settings of a card job by keyword, and the configuration built from them.
//
// No CUPS in here. The raster filter takes each setting from the job options, else from the
// queue's PPD; the printer application from its job and printer attributes. Both hand the
// values over as the same keyword texts ("ZeltoRibbon" "KO"), so both map them to the same codes.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "raster_page.h"
#include "zelto_config.h"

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

// The options that the configuration (and the self-test page) map to codes, as indexes into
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

// The numeric options.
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

// The value a job's setting has: the job's own, else the default; nullptr when neither has one.
using SettingValue = std::function<const char*(const char* keyword)>;

// The code of a mapped option's value (nullptr when absent).
int32_t ChoiceCode(ChoiceSetting setting, const char* value);
// The ribbon code of a ZeltoRibbon value: the names of the ribbon table; else YMCKO (0).
int32_t RibbonCode(const char* value);
// A numeric setting: base 10 as strtol reads it, clamped to 32 bits; 0 when absent.
int32_t SettingNumber(const char* value);

// Sets every device setting of the page's configuration (ribbon, colour model and the oemdev
// fields) from the settings and the four decoded track texts (never null; "" for no text).
// The page geometry and the buffers are not touched.
void FillCardSettings(ZeltoConfig* config, const SettingValue& value,
                      const char* const track_texts[4]);

// A page bitmap and the value it starts with.
struct BitmapFill {
  uint8_t* bitmap;
  uint8_t value;
};

// Fills each bitmap, bytes bytes long, with its value, in pieces on the conversion threads:
// memory new to the process is mapped in as it is first written, which is quicker side by side.
void FillBitmaps(std::initializer_list<BitmapFill> fills, size_t bytes);

// Whether AllocPageBuffers fills the colour bitmap.
enum PageFill {
  kFillAll,
  kRasterFillsColour,  // the raster's rows will write every byte of the colour bitmap
};

// Creates the page's buffers for prop.width x prop.height pixels: a white colour bitmap of the
// page's own size (unless the record holds one already, which is kept) and the job buffer. The
// layers are left blank (layers_blank): their bitmaps are made by FillLayers, for a front end that
// draws into them. 1 when all are there; 0 with the record cleared.
int AllocPageBuffers(ZeltoConfig* config, PageFill fill = kFillAll);

// Makes the resin and fluorescent bitmaps white and the overlay bitmap black, each the size of
// the colour bitmap, and takes the layers as drawn into (layers_blank false): the conversion
// then reads them as it reads the colour. 1 when they are there (or already were); 0 without
// memory, the layers still blank.
int FillLayers(ZeltoConfig* config);

// Whether every row of a page is in its colour bitmap before the page is converted. A front end
// that gives up a page whose rows could not all be read need not have the bitmap filled where
// the rows cover it.
enum class PageRows {
  kMayBeMissing,
  kAllRead,
};

// Builds the page's configuration: the device settings from value and the four track texts (as
// FillCardSettings), the page geometry from its raster header, and its buffers (as
// AllocPageBuffers). The page takes the geometry PlaceOnCard gives it: a page the size of the
// card becomes the card, upright, as the RIP has laid it onto the card already; any other page
// keeps its raster's size and its Orientation + 1. A colour bitmap the record already holds (the
// page's rows read ahead into one of that size) is kept. 1 when the record is complete, 0 when a
// buffer could not be had (the record is then clear).
int BuildCardPage(ZeltoConfig* config, const SettingValue& value, const char* const track_texts[4],
                  const RasterPage& page, PageRows rows);
