// ppd_file.cpp - The queue's PPD through libcups: open it, find an option, close it.
#include "ppd_file.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// 'OpenPpdFile()' - Open the PPD at path.
ppd_file_t* OpenPpdFile(const char* path) {
  return path != nullptr ? ppdOpenFile(path) : nullptr;
}

// 'ClosePpdFile()' - Close a PPD, if there is one.
void ClosePpdFile(ppd_file_t* ppd) {
  if (ppd != nullptr) ppdClose(ppd);
}

// 'FindPpdOption()' - The PPD's option keyword, or nullptr.
ppd_option_t* FindPpdOption(ppd_file_t* ppd, const char* keyword) {
  return ppd != nullptr && keyword != nullptr ? ppdFindOption(ppd, keyword) : nullptr;
}

#pragma GCC diagnostic pop
