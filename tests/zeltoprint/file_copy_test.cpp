// file_copy_test.cpp - A PRN job file and the self-test card are copied to their end or fail:
// through pipes that give a few bytes at a time, files that cannot be read and files too large.
#include "file_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 'Copy()' - Copy fd with a limit into a byte string; the end, and what was passed on.
CopyEnd Copy(int fd, size_t most, Bytes* taken) {
  return CopyFile(fd, most, [taken](const uint8_t* data, size_t size) {
    taken->insert(taken->end(), data, data + size);
    return true;
  });
}

// 'Pattern()' - size bytes that tell their place.
Bytes Pattern(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(CopyFile, APipeThatGivesAFewBytesAtATimeIsCopiedToItsEnd) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const Bytes sent = Pattern(300000);
  std::thread writer([&] {
    for (size_t at = 0; at < sent.size(); at += 1000) {
      const size_t piece = std::min<size_t>(1000, sent.size() - at);
      ASSERT_TRUE(WriteWhole(pipe_fds[1], sent.data() + at, piece));
    }
    close(pipe_fds[1]);
  });
  Bytes taken;
  EXPECT_EQ(Copy(pipe_fds[0], SIZE_MAX, &taken), CopyEnd::kDone);
  writer.join();
  close(pipe_fds[0]);
  EXPECT_TRUE(taken == sent) << taken.size() << " of " << sent.size() << " bytes";
}

TEST(CopyFile, AFileThatCannotBeReadFailsWithNothingPassedOn) {
  const int fd = open(zt::TempDir().c_str(), O_RDONLY | O_DIRECTORY);  // read() says EISDIR
  ASSERT_GE(fd, 0);
  Bytes taken;
  EXPECT_EQ(Copy(fd, SIZE_MAX, &taken), CopyEnd::kReadFailed);
  EXPECT_TRUE(taken.empty());
  close(fd);
}

TEST(CopyFile, AFileLargerThanTheMostIsRefusedAndOneOfThatSizeIsCopied) {
  const std::string path = zt::TempDir() + "/card.prn";
  const Bytes card = Pattern(200001);
  zt::WriteFile(path, std::string(card.begin(), card.end()));
  for (const size_t most : {size_t{200000}, size_t{200001}}) {
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Bytes taken;
    const CopyEnd end = Copy(fd, most, &taken);
    close(fd);
    if (most < card.size()) {
      EXPECT_EQ(end, CopyEnd::kTooLarge);
      EXPECT_LE(taken.size(), most);
    } else {
      EXPECT_EQ(end, CopyEnd::kDone);
      EXPECT_TRUE(taken == card);
    }
  }
}

TEST(CopyFile, BytesTheDeviceDoesNotTakeEndTheCopy) {
  const std::string path = zt::TempDir() + "/card.prn";
  zt::WriteFile(path, std::string(200000, 'x'));
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int calls = 0;
  EXPECT_EQ(CopyFile(fd, SIZE_MAX,
                     [&calls](const uint8_t*, size_t) {
                       ++calls;
                       return false;
                     }),
            CopyEnd::kWriteFailed);
  EXPECT_EQ(calls, 1);
  close(fd);
}

}  // namespace
