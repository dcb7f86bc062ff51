// emulated_printer.h - The card printer as the test emulators play it: the status reply a test
// configures in the emulator's directory, its bytes on the wire, and the check of a PRN job.
//
// The CUPS backend of the end-to-end tests (tests/e2e/zelto_emulator.cpp) and the "zeltoemu"
// device of the printer application's test build (tests/zeltoprint/emulated_device.cpp) both
// answer and check with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "prn_reader.h"
#include "ribbons.h"
#include "status_reply.h"

namespace emu {

// The reply configured in the file "reply" of the emulator's directory: lines "name value" for
// ribbon_info, capacity, remaining, media, cover and errors (numbers in C notation), and
// "silent 1" for a printer that takes the requests and never answers. Missing names keep the
// reply of a full YMCKO ribbon of the Standard model, ready.
struct Reply {
  unsigned long ribbon_info = kStandardColorModel | kRibbonYMCKO;
  unsigned long capacity = 100;
  unsigned long remaining = 1000;
  unsigned long media = kMediaLoaded;
  unsigned long cover = 0x00;
  unsigned long errors = 0;
  bool silent = false;
};

// The reply configured in the directory, read afresh at each request.
Reply ReadReply(const std::string& dir);
// The 20-byte status reply, little-endian like the printer's.
std::vector<uint8_t> ReplyBytes(const Reply& reply);

// The emulator's directory: the path of "zeltoemu:/dir" or "zeltoemu:///dir"; "" without one.
std::string DirectoryOfUri(const char* uri);

// The total length field of the PRN page job at item (its first kPrnTotalLengthAt + 4 bytes
// must be at hand).
uint32_t PrnJobLength(const uint8_t* item);
// Whether the length bytes at data are exactly one whole PRN page job, as the PRN reader reads
// it; *job holds it, *error the fault.
bool CheckPrnJob(const uint8_t* data, uint32_t length, PrnJob* job, PrnError* error);

}  // namespace emu
