// refinement.cpp - Panel refinement.
#include "refinement.h"

// Not built yet.
void RefinePanels(const ZeltoConfig&, PrnWorkspace*, int32_t, int32_t) {}
void AdjustDensity(const ZeltoConfig&, PrnWorkspace*, int32_t, int32_t) {}
