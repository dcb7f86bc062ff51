// file_copy.h - A file copied to its end, in pieces, to wherever a job's bytes go.
//
// A PRN job sent as it is and the self-test card are both read from a file: a read that fails
// or a file larger than a card may be ends the job instead of sending part of a card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// How a copy ended.
enum class CopyEnd {
  kDone,         // every byte of the file was taken
  kReadFailed,   // reading the file failed
  kTooLarge,     // the file holds more than the most it may; nothing past that was passed on
  kWriteFailed,  // the bytes were not taken
};

// Passes the bytes of fd, from where it stands to its end, to write in pieces: write returns
// false when it could not take them. At most most bytes are passed on; a longer file ends the
// copy as kTooLarge. An interrupted read is read again.
CopyEnd CopyFile(int fd, size_t most, const std::function<bool(const uint8_t*, size_t)>& write);

// Writes size bytes at data to fd, to the last byte; false when fd does not take them all.
bool WriteWhole(int fd, const uint8_t* data, size_t size);
