// status_reply_test.cpp - The printer's status reply decoded as plain data, as the printer
// application reads it.
#include "status_reply.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 'Reply()' - A 20-byte reply with the given fields, little-endian as the printer sends it.
std::vector<uint8_t> Reply(uint8_t ribbon_info, uint8_t capacity, uint16_t remaining, uint8_t media,
                           uint8_t cover, uint32_t errors) {
  std::vector<uint8_t> reply(20, 0);
  reply[0] = 'C';
  reply[1] = 'C';
  reply[10] = media;
  reply[11] = cover;
  for (int i = 0; i < 4; ++i) reply[12 + i] = static_cast<uint8_t>(errors >> (8 * i));
  reply[16] = ribbon_info;
  reply[17] = capacity;
  reply[18] = static_cast<uint8_t>(remaining);
  reply[19] = static_cast<uint8_t>(remaining >> 8);
  return reply;
}

TEST(StatusReply, DecodesRibbonLevelAndStates) {
  struct Case {
    std::vector<uint8_t> reply;
    int ribbon_code;
    bool standard;
    int level;
    bool media_loaded, cover_open, error, supply_empty;
  };
  const Case cases[] = {
      // A full YMCKO ribbon of the Standard model, 180 / 25 -> 72 per cent.
      {Reply(0x20, 25, 180, 0x04, 0x00, 0), 0, true, 72, true, false, false, false},
      // Premium YMCKFO with nothing left, no card, cover open.
      {Reply(0x08, 100, 0, 0x00, 0x10, 0), 8, false, 0, false, true, false, true},
      // A rewritable card has no ribbon to run out of.
      {Reply(0x09, 100, 0, 0x04, 0x00, 0), 9, false, 0, true, false, false, false},
      // More than the capacity is still full; no capacity is an unknown level.
      {Reply(0x23, 25, 300, 0x04, 0x00, 0), 3, true, 100, true, false, false, false},
      {Reply(0x23, 0, 300, 0x04, 0x00, 0), 3, true, kLevelUnknown, true, false, false, false},
      // Bits 10, 11, 14 are notices; bit 22 stops the printer.
      {Reply(0x00, 100, 50, 0x04, 0x00, 1u << 10 | 1u << 11 | 1u << 14), 0, false, 5, true, false,
       false, false},
      {Reply(0x00, 100, 50, 0x04, 0x00, 1u << 22), 0, false, 5, true, false, true, false},
  };
  for (const Case& c : cases) {
    PrinterStatus status;
    ASSERT_TRUE(DecodeStatusReply(c.reply.data(), c.reply.size(), &status));
    EXPECT_EQ(status.ribbon_code, c.ribbon_code);
    EXPECT_EQ(status.standard_model, c.standard);
    EXPECT_EQ(status.level, c.level);
    EXPECT_EQ(status.media_loaded, c.media_loaded);
    EXPECT_EQ(status.cover_open, c.cover_open);
    EXPECT_EQ(status.error, c.error);
    EXPECT_EQ(status.supply_empty, c.supply_empty);
  }
}

TEST(StatusReply, ShortOrForeignRepliesAreRefused) {
  std::vector<uint8_t> reply = Reply(0x20, 100, 1000, 0x04, 0, 0);
  PrinterStatus status;
  EXPECT_FALSE(DecodeStatusReply(reply.data(), 19, &status));
  reply[1] = 'P';
  EXPECT_FALSE(DecodeStatusReply(reply.data(), reply.size(), &status));
  EXPECT_FALSE(DecodeStatusReply(nullptr, 20, &status));
}

}  // namespace
