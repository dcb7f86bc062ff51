// heat.cpp - Heat compensation.
#include "heat.h"

// Not built yet.
int CompensateHeat(const ZeltoConfig&, PrnWorkspace*, int32_t, int32_t) {
  return 1;
}
