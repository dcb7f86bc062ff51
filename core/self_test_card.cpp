// self_test_card.cpp - Which prepared self-test card a ribbon prints.
#include "self_test_card.h"

// 'SelfTestFileName()' - The self-test card's file name: the model's letter, the ribbon code.
std::string SelfTestFileName(int32_t ribbon, bool premium) {
  return std::string("cardprinter_zelto_") + (premium ? 'p' : 's') + "_" + std::to_string(ribbon) +
         ".prn";
}
