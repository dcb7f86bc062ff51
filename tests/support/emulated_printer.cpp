// emulated_printer.cpp - The card printer as the test emulators play it.
#include "emulated_printer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace emu {

// 'ReadReply()' - Read the configured printer reply of the emulator's directory.
Reply ReadReply(const std::string& dir) {
  Reply reply;
  FILE* file = fopen((dir + "/reply").c_str(), "r");
  if (!file) return reply;
  char name[64];
  char value[64];
  while (fscanf(file, "%63s %63s", name, value) == 2) {
    unsigned long number = strtoul(value, nullptr, 0);
    if (!strcmp(name, "ribbon_info")) reply.ribbon_info = number;
    if (!strcmp(name, "capacity")) reply.capacity = number;
    if (!strcmp(name, "remaining")) reply.remaining = number;
    if (!strcmp(name, "media")) reply.media = number;
    if (!strcmp(name, "cover")) reply.cover = number;
    if (!strcmp(name, "errors")) reply.errors = number;
    if (!strcmp(name, "silent")) reply.silent = number != 0;
  }
  fclose(file);
  return reply;
}

// 'ReplyBytes()' - Lay out the 20-byte status reply, little-endian like the printer.
std::vector<uint8_t> ReplyBytes(const Reply& reply) {
  std::vector<uint8_t> bytes(kStatusReplyMin, 0);
  bytes[0] = bytes[1] = kStatusReplyMagic;
  bytes[kReplyMediaFlagsAt] = static_cast<uint8_t>(reply.media);
  bytes[kReplyCoverFlagsAt] = static_cast<uint8_t>(reply.cover);
  for (int i = 0; i < 4; ++i)
    bytes[kReplyErrorBitsAt + i] = static_cast<uint8_t>(reply.errors >> (8 * i));
  bytes[kReplyRibbonInfoAt] = static_cast<uint8_t>(reply.ribbon_info);
  bytes[kReplyRibbonCapacityAt] = static_cast<uint8_t>(reply.capacity);
  bytes[kReplyRibbonRemainingAt] = static_cast<uint8_t>(reply.remaining);
  bytes[kReplyRibbonRemainingAt + 1] = static_cast<uint8_t>(reply.remaining >> 8);
  return bytes;
}

// 'DirectoryOfUri()' - The emulator's directory: the path of "zeltoemu:/dir" or "zeltoemu:///dir".
std::string DirectoryOfUri(const char* uri) {
  if (!uri) return "";
  const char* colon = strchr(uri, ':');
  if (!colon) return "";
  std::string path = colon + 1;
  if (path.rfind("//", 0) == 0) path.erase(0, 2);
  return path;
}

// 'PrnJobLength()' - The little-endian 32-bit total length of the PRN page job at item.
uint32_t PrnJobLength(const uint8_t* item) {
  const uint8_t* p = item + kPrnTotalLengthAt;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// 'CheckPrnJob()' - Whether the bytes are exactly one whole PRN page job.
bool CheckPrnJob(const uint8_t* data, uint32_t length, PrnJob* job, PrnError* error) {
  size_t pos = 0;
  return ReadPrnJob(data, length, &pos, job, error) && pos == length;
}

}  // namespace emu
