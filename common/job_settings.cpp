// job_settings.cpp - The card job configuration of one page, built from options and PPD.
#include "job_settings.h"

#include <algorithm>
#include <cstring>

#include "ribbons.h"

namespace {

// clang-format off
constexpr OptionChoice kColorModelChoices[] = {{"Premium", 1}};
constexpr OptionChoice kYesChoices[] = {{"Yes", 1}};
constexpr OptionChoice kFlipChoices[] = {{"Normal", 0}, {"Vertical", 1}, {"Horizontal", 2}};
constexpr OptionChoice kCoercivityChoices[] = {{"LoCo", 0}};
constexpr OptionChoice kEncodingOnlyChoices[] = {{"No", 1}};
constexpr OptionChoice kResinExtractionChoices[] = {{"BlackDots", 2}};
constexpr OptionChoice kModeChoices[] = {{"Standard", 0}, {"Partial", 1}};
constexpr OptionChoice kSpeedChoices[] = {{"Standard", 0}, {"High", 1}};
constexpr OptionChoice kDitheringChoices[] = {{"Threshold", 0}, {"Random", 1}};
constexpr OptionChoice kPrintSideChoices[] = {{"Front", 0}};
constexpr OptionChoice kMediaChoices[] = {
    {"Standard", kMediaStandard},    {"ZeltoCard", kMediaChipCard},
    {"ZeltoCard2", kMediaChipCard2}, {"ISOMS", kMediaIsoStripe},
    {"JISMS", kMediaJisStripe},      {"ZeltoCardJISMS", kMediaChipJisStripe}};
constexpr OptionChoice kLaminationSideChoices[] = {{"No", 0}, {"Top", 1}, {"Bottom", 2}};
constexpr OptionChoice kNoChoices[] = {{"No", 0}};
// clang-format on

template <size_t N>
constexpr ChoiceOption Choices(const char* keyword, const OptionChoice (&choices)[N],
                               int32_t otherwise) {
  return {keyword, choices, static_cast<int>(N), otherwise};
}

// The header's Orientation as the stream carries it. The field has an enum type, but a stream
// may hold any 32-bit value there, and such a value must not be read as the enum.
uint32_t RawOrientation(const cups_page_header2_t& header) {
  uint32_t orientation;
  static_assert(sizeof(orientation) == sizeof(header.Orientation));
  memcpy(&orientation, &header.Orientation, sizeof(orientation));
  return orientation;
}

}  // namespace

// In the order of ChoiceSetting.
const ChoiceOption kChoiceOptions[kChoiceSettingCount] = {
    Choices("ColorModel", kColorModelChoices, 0),
    Choices("ZeltoSplit", kYesChoices, 0),
    Choices("ZeltoFlipFront", kFlipChoices, 3),
    Choices("ZeltoFlipBack", kFlipChoices, 3),
    Choices("ZeltoCoercivity", kCoercivityChoices, 3),
    Choices("ZeltoEncodingOnly", kEncodingOnlyChoices, 2),
    Choices("ZeltoResinExtraction", kResinExtractionChoices, 3),
    Choices("ZeltoMode", kModeChoices, 0),
    Choices("ZeltoSpeed", kSpeedChoices, 0),
    Choices("ZeltoDithering", kDitheringChoices, 2),
    Choices("ZeltoSide", kPrintSideChoices, 1),
    Choices("ZeltoFront", kMediaChoices, kMediaOther),
    Choices("ZeltoBack", kMediaChoices, kMediaOther),
    Choices("ZeltoLaminationSide", kLaminationSideChoices, 3),
    Choices("ZeltoLaminationOverlay", kNoChoices, 1),
};

// 'LookupChoice()' - Map a job option to its code.
int32_t LookupChoice(int num_options, cups_option_t* options, ppd_file_t* ppd,
                     ChoiceSetting setting) {
  const ChoiceOption& option = kChoiceOptions[setting];
  for (int i = 0; i < option.choice_count; ++i) {
    if (MatchOption(num_options, options, ppd, option.keyword, option.choices[i].value))
      return option.choices[i].code;
  }
  return option.otherwise;
}

// 'LookupRibbon()' - The loaded ribbon from ZeltoRibbon, by the names of the ribbon table.
int32_t LookupRibbon(int num_options, cups_option_t* options, ppd_file_t* ppd) {
  for (int32_t code = 0; code < kRibbonCount; ++code) {
    if (MatchOption(num_options, options, ppd, kKeywordRibbon, kRibbons[code].name)) return code;
  }
  return kRibbonYMCKO;
}

// 'InitZeltoConfig()' - Build the page's configuration and its buffers.
int InitZeltoConfig(ZeltoConfig* config, int num_options, cups_option_t* options, ppd_file_t* ppd,
                    const cups_page_header2_t& header) {
  ZeltoProp& prop = config->prop;
  ZeltoOemDev& dev = config->oemdev;
  auto choice = [&](ChoiceSetting setting) {
    return LookupChoice(num_options, options, ppd, setting);
  };
  auto number = [&](const char* keyword) {
    return GetOptionInt(num_options, options, ppd, keyword);
  };

  // Page geometry and the ribbon.
  prop.side = 0;
  prop.orientation = static_cast<int32_t>(RawOrientation(header) + 1u);
  prop.ribbon = LookupRibbon(num_options, options, ppd);
  prop.ribbon_type = choice(kSettingColorModel);
  prop.width = static_cast<int32_t>(header.cupsWidth);
  prop.height = static_cast<int32_t>(header.cupsHeight);

  // Colour correction, split, flips and resin.
  dev.dwCCMain = number(kKeywordMain);
  dev.dwCCYellow = number(kKeywordYellow);
  dev.dwCCMagenta = number(kKeywordMagenta);
  dev.dwCCCyan = number(kKeywordCyan);
  dev.dwCCBlack = number(kKeywordBlack);
  dev.dwCCOverlay = number(kKeywordOverlay);
  dev.dwDocRibbonSplit = choice(kSettingRibbonSplit);
  dev.dwDocFlip = choice(kSettingFlipFront);
  dev.dwDocFlip |= choice(kSettingFlipBack) << 8;
  dev.dwBPText = number(kKeywordResinLevel);
  dev.dwBPDot = number(kKeywordResinLevel);
  dev.dwBPThreshold = 50;
  dev.dwBPDitherDegree = 100;
  dev.dwEdgeSize = 20;
  dev.dwEjectCard = 0;
  dev.dwErase = number(kKeywordEraseDensity);
  dev.dwDocHeatControl = 0;

  // Magnetic stripe: the track texts come from the job alone.
  char* texts[4] = {dev.strMSTrack1, dev.strMSTrack2, dev.strMSTrack3, dev.strJISTrack};
  for (int i = 0; i < 4; ++i)
    GetOptionString(num_options, options, kTrackKeywords[i], texts[i], kTrackTextSize);
  dev.dwMSTrack1 = choice(kSettingCoercivity);
  dev.dwMSTrack2 = choice(kSettingCoercivity);
  dev.dwMSTrack3 = choice(kSettingCoercivity);
  dev.dwJISTrack = choice(kSettingCoercivity);
  bool any_track = false;
  for (const char* text : texts) any_track = any_track || text[0] != '\0';
  dev.dwManualEncoding = any_track ? choice(kSettingEncodingOnly) : 0;

  // Print settings.
  dev.dwDocSupply = 0;
  dev.dwDocTray = 0;
  dev.dwDocRibbon = prop.ribbon;
  dev.dwDocResin = choice(kSettingResinExtraction);
  dev.dwDocQualityMode = choice(kSettingMode);
  dev.dwDocQualitySpeed = choice(kSettingSpeed);
  dev.dwDocColor = 0;
  dev.dwDocDither = choice(kSettingDithering);
  dev.dwDocPrintSide = choice(kSettingPrintSide);
  dev.dwDocMediaFront = choice(kSettingMediaFront);
  dev.dwDocMediaBack = choice(kSettingMediaBack);
  dev.dwDocLamiSide = choice(kSettingLaminationSide);
  dev.dwDocLamiOverlay = choice(kSettingLaminationOverlay);

  // A page the size of the card becomes the card, whatever part of it the raster covers; the
  // RIP has laid it onto the card already, so it is not turned again.
  const CardPlacement placement = PlaceRaster(header);
  prop.width = placement.width;
  prop.height = placement.height;
  if (placement.on_card) prop.orientation = 1;

  // The page's buffers: white colour, resin and fluorescent bitmaps, a black overlay bitmap.
  // Where the raster's rows write every byte of the colour bitmap it needs no filling.
  const bool covered =
      RowsCoverBitmap(placement, header.cupsBytesPerLine, header.cupsWidth, header.cupsHeight);
  return AllocPageBuffers(config, covered ? kRasterFillsColour : kFillAll);
}

// 'PlaceRaster()' - Place the page of a raster header, from its exact page size in points.
CardPlacement PlaceRaster(const cups_page_header2_t& header) {
  PageGeometry page = {};
  page.columns = header.cupsWidth;
  page.rows = header.cupsHeight;
  page.resolution[0] = header.HWResolution[0];
  page.resolution[1] = header.HWResolution[1];
  page.size[0] = header.cupsPageSize[0];
  page.size[1] = header.cupsPageSize[1];
  std::copy(header.cupsImagingBBox, header.cupsImagingBBox + 4, page.bbox);
  return PlaceOnCard(page);
}
