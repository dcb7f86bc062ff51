// job_settings.h - Job options and PPD defaults: the lookups and the page's configuration.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include <cstddef>
#include <cstdint>

#include "card_placement.h"
#include "card_settings.h"
#include "zelto_config.h"

// 1 when the job's value of keyword (else the PPD default choice) equals value exactly.
int MatchOption(int num_options, cups_option_t* options, ppd_file_t* ppd, const char* keyword,
                const char* value);

// The job's value of keyword, else the PPD's default choice; nullptr when neither has one.
const char* EffectiveOption(int num_options, cups_option_t* options, ppd_file_t* ppd,
                            const char* keyword);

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
// bitmaps hold exactly that page. A colour bitmap the record already holds (the page's rows read
// ahead into one of that size) is kept. Returns 1 when the record is complete, 0 when a buffer
// could not be had (nothing is kept).
int InitZeltoConfig(ZeltoConfig* config, int num_options, cups_option_t* options, ppd_file_t* ppd,
                    const cups_page_header2_t& header);

// The code of a mapped option for this job.
int32_t LookupChoice(int num_options, cups_option_t* options, ppd_file_t* ppd,
                     ChoiceSetting setting);

// The loaded ribbon (RibbonKind) from ZeltoRibbon: the names of the ribbon table, tried in code
// order; any other value, or none, gives YMCKO (0).
int32_t LookupRibbon(int num_options, cups_option_t* options, ppd_file_t* ppd);
