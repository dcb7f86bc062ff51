// capabilities.cpp - What the card printer offers over IPP, as data.
#include "capabilities.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Hundredths of a millimetre: a twelfth of a pixel at 300 dpi.
constexpr int kCupsMargin = 1;

// clang-format off
constexpr VendorKeyword kRibbons[] = {
    {"ymcko", "YMCKO"}, {"ymckok", "YMCKOK"}, {"half-ymcko", "hYMCKO"}, {"ko", "KO"},
    {"k", "K"}, {"bo", "BO"}, {"b", "B"}, {"bymcko", "BYMCKO"}, {"ymckfo", "YMCKFO"},
    {"rewritable", "REWRITABLE"}};
constexpr VendorKeyword kYesNo[] = {{"no", "No"}, {"yes", "Yes"}};
constexpr VendorKeyword kCards[] = {
    {"standard", "Standard"}, {"chip", "ZeltoCard"}, {"chip-band", "ZeltoCard2"},
    {"iso-stripe", "ISOMS"}, {"jis-stripe", "JISMS"}, {"chip-jis-stripe", "ZeltoCardJISMS"},
    {"no-overlay", "NoOverlay"}};
constexpr VendorKeyword kFlips[] = {
    {"normal", "Normal"}, {"vertical", "Vertical"}, {"horizontal", "Horizontal"},
    {"rotate-180", "Rotate180"}};
constexpr VendorKeyword kLamination[] = {
    {"none", "No"}, {"top", "Top"}, {"bottom", "Bottom"}, {"both", "Both"}};
constexpr VendorKeyword kOverlay[] = {{"on", "Yes"}, {"off", "No"}};
constexpr VendorKeyword kCoercivity[] = {{"hico", "HiCo"}, {"loco", "LoCo"}};
constexpr VendorKeyword kResinExtraction[] = {{"off", "Off"}, {"black-dots", "BlackDots"}};
constexpr VendorKeyword kDithering[] = {
    {"threshold", "Threshold"}, {"random", "Random"}, {"diffusion", "Diffusion"}};
constexpr VendorKeyword kPrintMode[] = {{"standard", "Standard"}, {"partial", "Partial"}};
constexpr VendorKeyword kSpeed[] = {{"standard", "Standard"}, {"high", "High"}};
// clang-format on

// 'Keywords()' - A vendor option of keyword values, its value count taken from the array.
template <size_t N>
constexpr VendorOption Keywords(const char* name, const char* keyword,
                                const VendorKeyword (&values)[N], const char* default_value) {
  return {name, keyword, values, static_cast<int>(N), 0, 0, 0, default_value};
}

// 'Steps()' - A vendor option of whole numbers from lower to upper in steps, as the PPD's
// choices are.
constexpr VendorOption Steps(const char* name, const char* keyword, int lower, int upper, int step,
                             const char* default_value) {
  return {name, keyword, nullptr, 0, lower, upper, step, default_value};
}

}  // namespace

// The defaults are those of the queue's PPD, so that a card prints alike through either.
const VendorOption kVendorOptions[] = {
    Keywords("zelto-ribbon", "ZeltoRibbon", kRibbons, "ymcko"),
    Keywords("zelto-split", "ZeltoSplit", kYesNo, "no"),
    Keywords("zelto-front-card", "ZeltoFront", kCards, "standard"),
    Keywords("zelto-back-card", "ZeltoBack", kCards, "standard"),
    Keywords("zelto-front-flip", "ZeltoFlipFront", kFlips, "normal"),
    Keywords("zelto-back-flip", "ZeltoFlipBack", kFlips, "normal"),
    Keywords("zelto-lamination", "ZeltoLaminationSide", kLamination, "none"),
    Keywords("zelto-overlay", "ZeltoLaminationOverlay", kOverlay, "on"),
    Keywords("zelto-coercivity", "ZeltoCoercivity", kCoercivity, "hico"),
    Keywords("zelto-encoding-only", "ZeltoEncodingOnly", kYesNo, "no"),
    Steps("zelto-intensity", "ZeltoMain", -100, 100, 10, "0"),
    Steps("zelto-yellow-intensity", "ZeltoYellow", -100, 100, 10, "0"),
    Steps("zelto-magenta-intensity", "ZeltoMagenta", -100, 100, 10, "0"),
    Steps("zelto-cyan-intensity", "ZeltoCyan", -100, 100, 10, "0"),
    Steps("zelto-black-intensity", "ZeltoBlack", -100, 100, 10, "0"),
    Keywords("zelto-resin-extraction", "ZeltoResinExtraction", kResinExtraction, "off"),
    Steps("zelto-resin-level", "ZeltoResinLevel", 10, 100, 10, "50"),
    Keywords("zelto-dithering", "ZeltoDithering", kDithering, "threshold"),
    Keywords("zelto-print-mode", "ZeltoMode", kPrintMode, "standard"),
    Keywords("zelto-speed", "ZeltoSpeed", kSpeed, "standard"),
    Steps("zelto-erase-density", "ZeltoEraseDensity", 0, 100, 10, "0"),
};
const size_t kVendorOptionCount = std::size(kVendorOptions);

static_assert(std::size(kVendorOptions) + std::size(kTrackAttributes) <= PAPPL_MAX_VENDOR,
              "PAPPL takes at most 32 vendor attributes");

// 'FindVendorOption()' - The vendor option of an IPP attribute name.
const VendorOption* FindVendorOption(const char* name) {
  for (const VendorOption& option : kVendorOptions) {
    if (strcmp(option.name, name) == 0) return &option;
  }
  return nullptr;
}

// 'FindVendorOptionForKeyword()' - The vendor option that gives a card setting.
const VendorOption* FindVendorOptionForKeyword(const char* keyword) {
  for (const VendorOption& option : kVendorOptions) {
    if (strcmp(option.keyword, keyword) == 0) return &option;
  }
  return nullptr;
}

// 'OffersNumber()' - In the range and on one of its steps.
bool OffersNumber(const VendorOption& option, int value) {
  return option.keywords == nullptr && value >= option.lower && value <= option.upper &&
         (option.step <= 1 || (value - option.lower) % option.step == 0);
}

// 'CoreValue()' - The card setting's value of an IPP keyword.
const char* CoreValue(const VendorOption& option, const char* ipp_value) {
  for (int i = 0; i < option.keyword_count; ++i) {
    if (strcmp(option.keywords[i].ipp, ipp_value) == 0) return option.keywords[i].core;
  }
  return nullptr;
}

// 'DefaultRibbon()' - The card setting of the printer's default ribbon.
const char* DefaultRibbon(pappl_printer_t* printer) {
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  ipp_attribute_t* ribbon = ippFindAttribute(attrs, "zelto-ribbon-default", IPP_TAG_KEYWORD);
  const VendorOption* option = FindVendorOption("zelto-ribbon");
  const char* core = ribbon != nullptr && option != nullptr
                         ? CoreValue(*option, ippGetString(ribbon, 0, nullptr))
                         : nullptr;
  ippDelete(attrs);
  return core;
}

// 'IppValue()' - The IPP keyword of a card setting's value.
const char* IppValue(const VendorOption& option, const char* core_value) {
  for (int i = 0; i < option.keyword_count; ++i) {
    if (strcmp(option.keywords[i].core, core_value) == 0) return option.keywords[i].ipp;
  }
  return nullptr;
}

// 'FillCardDriverData()' - The zelto_card driver: one card, 300 dpi sRGB, two sides.
void FillCardDriverData(pappl_pr_driver_data_t* data, ipp_t** attributes) {
  data->format = kPrnFormat;
  papplCopyString(data->make_and_model, "Zelto Card Printer", sizeof(data->make_and_model));
  // PAPPL refuses a printer without a speed; a colour card takes about half a minute.
  data->ppm = 2;
  data->ppm_color = 2;
  data->kind = PAPPL_KIND_PHOTO;
  data->has_supplies = true;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  // CUPS queues send monochrome when their colour model is grey; such pages print in grey.
  data->color_supported =
      PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
  data->color_default = PAPPL_COLOR_MODE_COLOR;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  // A picture is fitted with white bands unless the job asks otherwise, as the PPD queue does.
  data->scaling_default = PAPPL_SCALING_FIT;
  // The core takes 24-bit RGB, 3 bytes a pixel.
  data->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8;
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_SRGB_8;
  // The printer turns the card itself; a back page is sent as it is.
  data->duplex = PAPPL_DUPLEX_NORMAL;
  data->sides_supported =
      PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE | PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->num_resolution = 1;
  data->x_resolution[0] = data->y_resolution[0] = kCardResolution;
  data->x_default = data->y_default = kCardResolution;
  // The card is printed edge to edge. A second entry with margins of 0.01 mm is there for
  // CUPS 2.4: its "everywhere" PPD names a media without margins "....Borderless" but makes the
  // plain name its default, which then does not exist, and its RIPs fall back to Letter.
  data->borderless = true;
  data->left_right = kCupsMargin;
  data->bottom_top = kCupsMargin;
  data->num_media = 1;
  data->media[0] = kCardMedia;
  data->num_source = 1;
  data->source[0] = "main";
  data->num_type = 1;
  data->type[0] = "cardstock";
  pappl_media_col_t& card = data->media_ready[0];
  card = pappl_media_col_t{};
  papplCopyString(card.size_name, kCardMedia, sizeof(card.size_name));
  if (pwg_media_t* pwg = pwgMediaForPWG(kCardMedia)) {
    card.size_width = pwg->width;
    card.size_length = pwg->length;
  }
  papplCopyString(card.source, "main", sizeof(card.source));
  papplCopyString(card.type, "cardstock", sizeof(card.type));
  data->media_default = card;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;

  // Vendor attributes: each setting with -supported and -default, then the track texts, which
  // are text and have neither.
  data->num_vendor = 0;
  ipp_t* attrs = *attributes != nullptr ? *attributes : ippNew();
  for (const VendorOption& option : kVendorOptions) {
    data->vendor[data->num_vendor++] = option.name;
    const std::string supported = std::string(option.name) + "-supported";
    const std::string default_name = std::string(option.name) + "-default";
    if (option.keywords != nullptr) {
      ipp_attribute_t* list =
          ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, supported.c_str(),
                        option.keyword_count, nullptr, nullptr);
      for (int i = 0; i < option.keyword_count; ++i)
        ippSetString(attrs, &list, i, option.keywords[i].ipp);
      ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, default_name.c_str(), nullptr,
                   option.default_value);
    } else {
      // The values one by one, so that clients (and the web interface's list) offer the steps
      // alone.
      std::vector<int> values;
      for (int value = option.lower; value <= option.upper; ++value) {
        if (OffersNumber(option, value)) values.push_back(value);
      }
      ippAddIntegers(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, supported.c_str(),
                     static_cast<int>(values.size()), values.data());
      ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, default_name.c_str(),
                    atoi(option.default_value));
    }
  }
  for (const char* track : kTrackAttributes) data->vendor[data->num_vendor++] = track;

  // IPP Everywhere attributes PAPPL 1.3 does not report itself. No rendering intent is applied
  // (the core's tone curves make the colours) and a request's preferred values are not
  // returned; overrides of single pages or documents are taken and have no effect, as every
  // card side of a job prints with the job's settings.
  ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr,
               "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr,
               "auto");
  const char* const overrides[] = {"document-number", "pages"};
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", 2, nullptr,
                overrides);
  *attributes = attrs;
}
