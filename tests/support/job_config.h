// job_config.h - A page's configuration as the job settings build it, for the tests that hand
// one to the core.
#pragma once

#include <cstdint>
#include <string>

#include "zelto_config.h"

namespace zt {

// The settings of a plain one-sided card, as a job gives them: the front only, neither side
// flipped, standard cards without chip or stripe, no lamination, threshold halftoning. Without
// them a job that names nothing, on a queue without defaults, gets the codes for "any other
// value": two sides, both turned by half, no overlay, laminated on both sides, neighbourhood
// halftoning.
inline constexpr const char* kPlainCard =
    "ZeltoSide=Front ZeltoFlipFront=Normal ZeltoFlipBack=Normal ZeltoFront=Standard "
    "ZeltoBack=Standard ZeltoLaminationSide=No ZeltoDithering=Threshold";

// The job option that loads a ribbon: "ZeltoRibbon=" and the ribbon table's name of the code.
std::string RibbonOption(int32_t ribbon);

// The configuration the job settings build (FillCardSettings and AllocPageBuffers, as
// InitZeltoConfig and the printer application use them) for a job whose only settings are the
// given "keyword=value" words, and a page of width x height pixels in orientation (1 portrait,
// 2 landscape, as prop.orientation counts). Its buffers are the page's: white colour, resin and
// fluorescent bitmaps, a black overlay bitmap and the job buffer. The test fails when the
// configuration cannot be built.
ZeltoConfig JobConfig(const std::string& options, int32_t width, int32_t height,
                      int32_t orientation = 1);

}  // namespace zt
