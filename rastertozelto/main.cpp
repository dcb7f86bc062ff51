// main.cpp - Entry of the raster filter.
#include "raster_filter.h"

int main(int argc, char* argv[]) {
  return RunRasterFilter(argc, argv);
}
