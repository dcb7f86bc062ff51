// read_raster.h - Capture of one page's raster rows into the colour bitmap.
#pragma once

#include <cups/raster.h>

#include <cstdint>

#include "card_placement.h"
#include "job_settings.h"
#include "prn_format.h"
#include "zelto_config.h"

// True when the page of header fits the page bitmaps (3 bytes per pixel) and the PRN header.
// A page on the card always fits: what lies outside the card is cut.
bool PageFitsBitmaps(const cups_page_header2_t& header);

// Reads the page's rows into bmp.pColor, bottom row first, at the place PlaceRaster gives.
// 1 when read, 0 on failure.
int ReadRasterPage(ZeltoConfig* config, const cups_page_header2_t& header, cups_raster_t* raster);
