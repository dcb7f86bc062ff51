// convert_page.h - One captured page to one PRN page job.
#pragma once

#include <cstddef>
#include <cstdint>

#include "workspace.h"
#include "zelto_config.h"

// Converts the page in config.bmp into a PRN job at the start of bmp.lpPRN and returns its
// length, or 0 when the page cannot be converted: a buffer, a stage or the writer failed. A page
// is never printed with a stage left out. The configuration is only read; the job buffer it owns
// is the one thing written. Its bitmaps stay the caller's and are read until the call returns.
uint32_t ConvertPage(const ZeltoConfig& config);

// Creates the four work images of size bytes each. 1 on success; on 0 none is kept.
int AllocWorkImages(WorkImages* images, size_t size);
// Copies the bottom-up page bitmaps into the work images that exist, top row first, in bands on
// the conversion threads; the layers of their images must have been made (FillLayers).
void CopyPageBitmaps(const ZeltoConfig& config, PrnWorkspace* workspace);
// Releases every work image that exists.
void FreeWorkImages(WorkImages* images);
