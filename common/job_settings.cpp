// job_settings.cpp - The card job configuration of one page, built from options and PPD.
#include "job_settings.h"

#include <cstring>

#include "ribbons.h"

namespace {

// 'RawOrientation()' - The header's Orientation as the stream carries it. The field has an enum
// type, but a stream may hold any 32-bit value there, and such a value must not be read as the
// enum.
uint32_t RawOrientation(const cups_page_header2_t& header) {
  uint32_t orientation;
  static_assert(sizeof(orientation) == sizeof(header.Orientation));
  memcpy(&orientation, &header.Orientation, sizeof(orientation));
  return orientation;
}

}  // namespace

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
  // Page geometry.
  ZeltoProp& prop = config->prop;
  prop.side = kSideFront;
  prop.orientation = static_cast<int32_t>(RawOrientation(header) + 1u);
  prop.width = static_cast<int32_t>(header.cupsWidth);
  prop.height = static_cast<int32_t>(header.cupsHeight);

  // Every setting from the job, else the PPD; the track texts from the job alone.
  char texts[4][kTrackTextSize];
  const char* decoded[4];
  for (int i = 0; i < 4; ++i) {
    GetOptionString(num_options, options, kTrackKeywords[i], texts[i], kTrackTextSize);
    decoded[i] = texts[i];
  }
  FillCardSettings(
      config,
      [&](const char* keyword) { return EffectiveOption(num_options, options, ppd, keyword); },
      decoded);

  // A page the size of the card becomes the card, whatever part of it the raster covers; the
  // RIP has laid it onto the card already, so it is not turned again.
  const CardPlacement placement = PlaceRaster(header);
  prop.width = placement.width;
  prop.height = placement.height;
  if (placement.on_card) prop.orientation = kOrientationPortrait;

  // The page's buffers: white colour, resin and fluorescent bitmaps, a black overlay bitmap.
  // Where the raster's rows write every byte of the colour bitmap it needs no filling.
  const bool covered =
      RowsCoverBitmap(placement, header.cupsBytesPerLine, header.cupsWidth, header.cupsHeight);
  return AllocPageBuffers(config, covered ? kRasterFillsColour : kFillAll);
}

// 'PlaceRaster()' - Place the page of a raster header, from its exact page size in points.
CardPlacement PlaceRaster(const cups_page_header2_t& header) {
  return PlaceRasterHeader(header);
}
