// read_raster.h - Capture of one page's raster rows into the colour bitmap.
#pragma once

#include <cups/raster.h>

#include "zelto_config.h"

// Reads the page's rows into bmp.pColor, bottom row first. 1 when read, 0 on failure.
int ReadRasterPage(ZeltoConfig* config, const cups_page_header2_t& header, cups_raster_t* raster);
