// main.cpp - Entry of the command filter.
#include "command_filter.h"

int main(int argc, char* argv[]) {
  return RunCommandFilter(argc, argv);
}
