// prn_writer.h - Lays out the PRN page job in the configuration's job buffer.
#pragma once

#include "workspace.h"
#include "zelto_config.h"

// Encodes the planes the job carries as refinement left them, each in bands of rows side by
// side on the conversion threads, and lays the job out: 1 when the complete job is at the start
// of bmp.lpPRN (its length in workspace->header), 0 on failure. The planes are only read; the
// slots get their encoding, first row, length and selection.
int WritePrnJob(const ZeltoConfig& config, PrnWorkspace* workspace);
