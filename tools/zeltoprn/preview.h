// preview.h - Pictures of PRN jobs: each panel in grey, and the card side in colour.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prn_reader.h"

struct PreviewOptions {
  bool overlay = true;     // tint the card picture where the overlay and fluorescent panels go
  bool landscape = false;  // a landscape design: upright pictures turn the card back to it
};

// An 8-bit picture: height rows of width x channels bytes (1 grey, 3 RGB).
struct Picture {
  uint32_t width;
  uint32_t height;
  int channels;
  std::vector<uint8_t> pixels;
};

// The card side as a person sees it, upright. Panels compose as the
// ribbon lays them down: dye Y, M, C subtractively, dye black B, opaque resin black K on top
// (any K above 0 is full black: resin transfers or not), then overlay and fluorescent as tints when
// options.overlay is set.
Picture ComposeCard(const PrnJob& job, const PreviewOptions& options);

// A panel as grey (white = no ink, black = full panel), in the plane's own orientation, or
// turned back to the page's upright view.
Picture PanelPicture(const PrnJob& job, const PrnPlane& plane, bool upright,
                     const PreviewOptions& options);

// Writes the pictures of job number index (from 1) into dir and names each file on report:
// "jobN-P.png" and "jobN-P-upright.png" per panel P, "jobN-card-front.png" (or back).
bool WritePreviews(const PrnJob& job, size_t index, const std::string& dir,
                   const PreviewOptions& options, FILE* report, std::string* error);
