// file_copy.cpp - A file copied to its end, in pieces, to wherever a job's bytes go.
#include "file_copy.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// Bytes read at a time.
constexpr size_t kPiece = 64 * 1024;

}  // namespace

// 'CopyFile()' - Pass a file's bytes on to its end, or say why not.
CopyEnd CopyFile(int fd, size_t most, const std::function<bool(const uint8_t*, size_t)>& write) {
  std::vector<uint8_t> piece(kPiece);
  size_t copied = 0;
  for (;;) {
    const ssize_t bytes = read(fd, piece.data(), piece.size());
    if (bytes < 0 && errno == EINTR) continue;
    if (bytes < 0) return CopyEnd::kReadFailed;
    if (bytes == 0) return CopyEnd::kDone;
    if (static_cast<size_t>(bytes) > most - copied) return CopyEnd::kTooLarge;
    copied += static_cast<size_t>(bytes);
    if (!write(piece.data(), static_cast<size_t>(bytes))) return CopyEnd::kWriteFailed;
  }
}

// 'WriteWhole()' - Write every byte, again after a short or interrupted write.
bool WriteWhole(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}
