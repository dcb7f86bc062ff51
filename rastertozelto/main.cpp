// main.cpp - Entry of the raster filter.
#include "raster_filter.h"

// 'main()' - Run the raster filter as CUPS starts it.
int main(int argc, char* argv[]) {
  return RunRasterFilter(argc, argv);
}
