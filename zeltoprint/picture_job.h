// picture_job.h - PNG and JPEG jobs: the app's own picture filter in place of PAPPL's.
//
// PAPPL 1.3.1's PNG filter loops for ever on a read error, and its placement is not the PPD
// queue's. The app decodes pictures itself (picture_file), places them as the queue does
// (picture_placement) and hands the card pages to the card driver's page callbacks.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <functional>
#include <string>

#include "picture_file.h"
#include "picture_placement.h"

// Adds the filters for image/png and image/jpeg to the driver's format; PAPPL looks for one to
// the driver's format before its own to PWG raster. Call before the system runs.
void AddPictureFilters(pappl_system_t* system, const char* driver_format);

// Makes the card_width x card_height 24-bit RGB rows of one card (tile) of a placed picture,
// white around it, grey when asked, and hands them to put_row top to bottom; false when
// put_row says stop.
bool RenderPictureCard(const Picture& picture, const PicturePlacement& placement, size_t tile,
                       bool grey, uint32_t card_width, uint32_t card_height,
                       const std::function<bool(uint32_t, const uint8_t*)>& put_row);

// What the job asks for (print-scaling, orientation-requested, ppi; the printer's default
// print-scaling when the job names none); false with *problem when a value is not offered.
bool PictureRequestOfJob(pappl_job_t* job, PictureRequest* request, std::string* problem);
