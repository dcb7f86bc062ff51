// self_test_card.h - Which prepared self-test card a ribbon prints.
//
// No CUPS in here: the command filter and the printer application send the same cards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Most bytes of a self-test file that are sent; the cards are far smaller.
constexpr size_t kSelfTestMax = 0x500000;  // 5,242,880 bytes

// The file of the self-test card for a ribbon code and colour model, as the driver installs it
// in the CUPS data directory's "data" folder: cardprinter_zelto_<s|p>_<ribbon code>.prn.
std::string SelfTestFileName(int32_t ribbon, bool premium);
