// card_settings.cpp - The settings of a card job by keyword, and the configuration built from them.
#include "card_settings.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "buffer.h"
#include "prn_format.h"
#include "ribbons.h"
#include "worker_pool.h"

namespace {

// Bitmap bytes one task fills: the bitmaps of a card are filled side by side.
constexpr size_t kFillPiece = 256 * 1024;

// clang-format off
constexpr OptionChoice kColorModelChoices[] = {{"Premium", kColorModelPremium}};
constexpr OptionChoice kYesChoices[] = {{"Yes", kSplitYes}};
constexpr OptionChoice kFlipChoices[] = {
    {"Normal", kFlipNone}, {"Vertical", kFlipVertical}, {"Horizontal", kFlipHorizontal}};
constexpr OptionChoice kCoercivityChoices[] = {{"LoCo", kCoercivityLow}};
constexpr OptionChoice kEncodingOnlyChoices[] = {{"No", kMagneticEncodeAndPrint}};
constexpr OptionChoice kResinExtractionChoices[] = {{"BlackDots", kResinBlackDots}};
constexpr OptionChoice kModeChoices[] = {
    {"Standard", kQualityStandard}, {"Partial", kQualityPartial}};
constexpr OptionChoice kSpeedChoices[] = {{"Standard", kSpeedStandard}, {"High", kSpeedHigh}};
constexpr OptionChoice kDitheringChoices[] = {
    {"Threshold", kDitherThreshold}, {"Random", kDitherRandom}};
constexpr OptionChoice kPrintSideChoices[] = {{"Front", kPrintFrontOnly}};
constexpr OptionChoice kMediaChoices[] = {
    {"Standard", kMediaStandard},    {"ZeltoCard", kMediaChipCard},
    {"ZeltoCard2", kMediaChipCard2}, {"ISOMS", kMediaIsoStripe},
    {"JISMS", kMediaJisStripe},      {"ZeltoCardJISMS", kMediaChipJisStripe}};
constexpr OptionChoice kLaminationSideChoices[] = {
    {"No", kLaminateNone}, {"Top", kLaminateTop}, {"Bottom", kLaminateBottom}};
constexpr OptionChoice kNoChoices[] = {{"No", kLaminationOverlayOff}};
// clang-format on

// 'Choices()' - One option's entry of the choice table, its value count taken from the array.
template <size_t N>
constexpr ChoiceOption Choices(const char* keyword, const OptionChoice (&choices)[N],
                               int32_t otherwise) {
  return {keyword, choices, static_cast<int>(N), otherwise};
}

}  // namespace

// In the order of ChoiceSetting.
const ChoiceOption kChoiceOptions[kChoiceSettingCount] = {
    Choices("ColorModel", kColorModelChoices, kColorModelStandard),
    Choices("ZeltoSplit", kYesChoices, kSplitNo),
    Choices("ZeltoFlipFront", kFlipChoices, kFlipBoth),
    Choices("ZeltoFlipBack", kFlipChoices, kFlipBoth),
    Choices("ZeltoCoercivity", kCoercivityChoices, kCoercivityHigh),
    Choices("ZeltoEncodingOnly", kEncodingOnlyChoices, kMagneticEncodeOnly),
    Choices("ZeltoResinExtraction", kResinExtractionChoices, kResinOff),
    Choices("ZeltoMode", kModeChoices, kQualityStandard),
    Choices("ZeltoSpeed", kSpeedChoices, kSpeedStandard),
    Choices("ZeltoDithering", kDitheringChoices, kDitherNeighbourhood),
    Choices("ZeltoSide", kPrintSideChoices, kPrintBothSides),
    Choices("ZeltoFront", kMediaChoices, kMediaOther),
    Choices("ZeltoBack", kMediaChoices, kMediaOther),
    Choices("ZeltoLaminationSide", kLaminationSideChoices, kLaminateBoth),
    Choices("ZeltoLaminationOverlay", kNoChoices, kLaminationOverlayOn),
};

// 'ChoiceCode()' - The code of the first listed value that equals value exactly.
int32_t ChoiceCode(ChoiceSetting setting, const char* value) {
  const ChoiceOption& option = kChoiceOptions[setting];
  if (value == nullptr) return option.otherwise;
  for (int i = 0; i < option.choice_count; ++i) {
    if (strcmp(value, option.choices[i].value) == 0) return option.choices[i].code;
  }
  return option.otherwise;
}

// 'RibbonCode()' - The ribbon named by value, by the names of the ribbon table.
int32_t RibbonCode(const char* value) {
  if (value == nullptr) return kRibbonYMCKO;
  for (int32_t code = 0; code < kRibbonCount; ++code) {
    if (strcmp(value, kRibbons[code].name) == 0) return code;
  }
  return kRibbonYMCKO;
}

// 'SettingNumber()' - A base-10 number as strtol reads it, clamped to the signed 32-bit range.
int32_t SettingNumber(const char* value) {
  if (value == nullptr) return 0;
  long number = strtol(value, nullptr, 10);
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(number);
}

// 'FillCardSettings()' - Map every device setting of the job to its code.
void FillCardSettings(ZeltoConfig* config, const SettingValue& value,
                      const char* const track_texts[4]) {
  ZeltoProp& prop = config->prop;
  ZeltoOemDev& dev = config->oemdev;
  auto choice = [&](ChoiceSetting setting) {
    return ChoiceCode(setting, value(kChoiceOptions[setting].keyword));
  };
  auto number = [&](const char* keyword) { return SettingNumber(value(keyword)); };

  // The ribbon and its colour model.
  prop.ribbon = RibbonCode(value(kKeywordRibbon));
  prop.ribbon_type = choice(kSettingColorModel);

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

  // Magnetic stripe: a text that does not fit the field is cut, as the lookups cut it.
  char* texts[4] = {dev.strMSTrack1, dev.strMSTrack2, dev.strMSTrack3, dev.strJISTrack};
  bool any_track = false;
  for (int i = 0; i < 4; ++i) {
    memset(texts[i], 0, kTrackTextSize);
    strncpy(texts[i], track_texts[i], kTrackTextSize - 1);
    any_track = any_track || texts[i][0] != '\0';
  }
  dev.dwMSTrack1 = choice(kSettingCoercivity);
  dev.dwMSTrack2 = choice(kSettingCoercivity);
  dev.dwMSTrack3 = choice(kSettingCoercivity);
  dev.dwJISTrack = choice(kSettingCoercivity);
  dev.dwManualEncoding = any_track ? choice(kSettingEncodingOnly) : kMagneticNone;

  // Print settings.
  dev.dwDocSupply = 0;
  dev.dwDocTray = 0;
  dev.dwDocRibbon = prop.ribbon;
  dev.dwDocResin = choice(kSettingResinExtraction);
  dev.dwDocQualityMode = choice(kSettingMode);
  dev.dwDocQualitySpeed = choice(kSettingSpeed);
  dev.dwDocColor = kDocColour;
  dev.dwDocDither = choice(kSettingDithering);
  dev.dwDocPrintSide = choice(kSettingPrintSide);
  dev.dwDocMediaFront = choice(kSettingMediaFront);
  dev.dwDocMediaBack = choice(kSettingMediaBack);
  dev.dwDocLamiSide = choice(kSettingLaminationSide);
  dev.dwDocLamiOverlay = choice(kSettingLaminationOverlay);
}

// 'FillBitmaps()' - Fill bitmaps of bytes bytes with their values, in pieces on the conversion
// threads.
void FillBitmaps(std::initializer_list<BitmapFill> fills, size_t bytes) {
  const std::vector<BitmapFill> to_fill(fills);
  const size_t pieces = (bytes + kFillPiece - 1) / kFillPiece;
  RunTasks(to_fill.size() * pieces, [&](size_t i) {
    const BitmapFill& fill = to_fill[i % to_fill.size()];
    const size_t from = (i / to_fill.size()) * kFillPiece;
    std::memset(fill.bitmap + from, fill.value, std::min(kFillPiece, bytes - from));
  });
}

// 'AllocPageBuffers()' - Create the page's colour bitmap and job buffer; the layers stay blank.
int AllocPageBuffers(ZeltoConfig* config, PageFill fill) {
  ZeltoBmp& bmp = config->bmp;
  // Only the page's own pixels are ever read, so the bitmaps take no more than the page.
  const int64_t width = config->prop.width, height = config->prop.height;
  const size_t bytes =
      PageBitmapsHold(width, height) ? static_cast<size_t>(3 * width * height) : kPageBitmapSize;
  bmp.bitmap_bytes = bytes;
  // A colour bitmap the record holds already (the page's rows, read ahead into one of the page's
  // size) is kept as it is.
  const bool made = !bmp.pColor;
  bool fresh = false;
  if (made) bmp.pColor = AllocBuffer(bytes, &fresh);
  bmp.lpPRN = AllocBuffer(kPrnBufferSize);
  if (!bmp.pColor || !bmp.lpPRN) {
    FreeZeltoConfig(config);
    return 0;
  }
  bmp.layers_blank = true;
  // Memory new to the process is mapped in page by page as it is first written; the fill does
  // that side by side, which is quicker than the raster rows doing it one after the other.
  if (made && (fill == kFillAll || fresh)) FillBitmaps({{bmp.pColor.get(), 0xFF}}, bytes);
  return 1;
}

// 'FillLayers()' - Make the resin, fluorescent and overlay bitmaps with their starting values, for
// a front end that draws into them.
int FillLayers(ZeltoConfig* config) {
  ZeltoBmp& bmp = config->bmp;
  if (!bmp.layers_blank) return 1;
  bmp.pResin = AllocBuffer(bmp.bitmap_bytes);
  bmp.pFluorescent = AllocBuffer(bmp.bitmap_bytes);
  bmp.pOverlay = AllocBuffer(bmp.bitmap_bytes);
  if (!bmp.pResin || !bmp.pFluorescent || !bmp.pOverlay) {
    bmp.pResin.reset();
    bmp.pFluorescent.reset();
    bmp.pOverlay.reset();
    return 0;
  }
  FillBitmaps(
      {{bmp.pResin.get(), 0xFF}, {bmp.pFluorescent.get(), 0xFF}, {bmp.pOverlay.get(), 0x00}},
      bmp.bitmap_bytes);
  bmp.layers_blank = false;
  return 1;
}

// 'BuildCardPage()' - The page's settings, geometry and buffers.
int BuildCardPage(ZeltoConfig* config, const SettingValue& value, const char* const track_texts[4],
                  const RasterPage& page, PageRows rows) {
  FillCardSettings(config, value, track_texts);

  ZeltoProp& prop = config->prop;
  const CardPlacement placement = PlaceOnCard(page.geometry);
  prop.side = kSideFront;
  prop.orientation =
      placement.on_card ? kOrientationPortrait : static_cast<int32_t>(page.orientation + 1u);
  prop.width = placement.width;
  prop.height = placement.height;

  // White colour, resin and fluorescent bitmaps, a black overlay bitmap. Where the raster's rows
  // write every byte of the colour bitmap it needs no filling.
  // Grey rows are widened, so a row of a page the border takes writes 3 bytes a pixel.
  const bool covered = rows == PageRows::kAllRead && CheckRasterFormat(page).ok &&
                       RowsCoverBitmap(placement, 3 * page.geometry.columns, page.geometry.columns,
                                       page.geometry.rows);
  return AllocPageBuffers(config, covered ? kRasterFillsColour : kFillAll);
}
