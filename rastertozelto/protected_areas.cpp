// protected_areas.cpp - Protected areas.
#include "protected_areas.h"

// Not built yet.
void MaskProtectedAreas(const ZeltoConfig&, PrnWorkspace*, int32_t, int32_t) {}
