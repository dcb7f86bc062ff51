// main.cpp - Entry of the command filter.
#include "command_filter.h"

// 'main()' - Run the command filter as CUPS starts it.
int main(int argc, char* argv[]) {
  return RunCommandFilter(argc, argv);
}
