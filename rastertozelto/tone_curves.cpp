// tone_curves.cpp - The tone tables.
#include "tone_curves.h"

#include <cstring>

// Not built yet: identity tables.
void BuildPowerCurve(uint8_t* table, int n, int32_t, int32_t) {
  for (int i = 0; i <= n; ++i) table[i] = static_cast<uint8_t>(i);
}
void BuildTwoSegmentCurve(uint8_t* table, int n, int32_t, int32_t) {
  for (int i = 0; i <= n; ++i) table[i] = static_cast<uint8_t>(i);
}
