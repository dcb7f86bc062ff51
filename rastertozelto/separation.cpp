// separation.cpp - Colour separation.
#include "separation.h"

// Not built yet.
void SeparateColours(ZeltoConfig*, PrnWorkspace*, int32_t, int32_t) {}
