// job_settings.cpp - The card job configuration of one page, built from options and PPD.
#include "job_settings.h"

// 'LookupChoice()' - Map a job option to its code.
int32_t LookupChoice(int num_options, cups_option_t* options, ppd_file_t* ppd,
                     ChoiceSetting setting) {
  return ChoiceCode(setting,
                    EffectiveOption(num_options, options, ppd, kChoiceOptions[setting].keyword));
}

// 'LookupRibbon()' - The loaded ribbon from ZeltoRibbon, by the names of the ribbon table.
int32_t LookupRibbon(int num_options, cups_option_t* options, ppd_file_t* ppd) {
  return RibbonCode(EffectiveOption(num_options, options, ppd, kKeywordRibbon));
}

// 'InitZeltoConfig()' - Build the page's configuration and its buffers.
int InitZeltoConfig(ZeltoConfig* config, int num_options, cups_option_t* options, ppd_file_t* ppd,
                    const cups_page_header2_t& header) {
  // Every setting from the job, else the PPD; the track texts from the job alone.
  char texts[4][kTrackTextSize];
  const char* decoded[4];
  for (int i = 0; i < 4; ++i) {
    GetOptionString(num_options, options, kTrackKeywords[i], texts[i], kTrackTextSize);
    decoded[i] = texts[i];
  }
  // A page that fails to read is never converted, so the rows fill what they cover.
  return BuildCardPage(
      config,
      [&](const char* keyword) { return EffectiveOption(num_options, options, ppd, keyword); },
      decoded, RasterPageOf(header), PageRows::kAllRead);
}

// 'PlaceRaster()' - Place the page of a raster header, from its exact page size in points.
CardPlacement PlaceRaster(const cups_page_header2_t& header) {
  return PlaceRasterHeader(header);
}
