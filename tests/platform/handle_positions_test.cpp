// A handle knows its position: after every call that moves it, what the
// layer reports is where the host has the handle, and asking for it or
// seeking to it costs no host call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "platform/syscalls.h"
#include "support/test_env.h"

namespace zv::platform {
namespace {

using zvtest::WriteHostFile;

int g_lseeks = 0;
bool g_fail_read = false;
off_t CountedLseek(int fd, off_t offset, int whence) {
  ++g_lseeks;
  return ::lseek(fd, offset, whence);
}
ssize_t FailingRead(int fd, void* buf, size_t n) {
  if (g_fail_read) {
    errno = EIO;
    return -1;
  }
  return ::read(fd, buf, n);
}

struct Positions : ::testing::Test {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"F=" + dir.host + ";Z=/"};
  Positions() {
    HostCalls().lseek = CountedLseek;
    HostCalls().read = FailingRead;
  }
  ~Positions() override { ResetHostCalls(); }
  // The layer's position and the host's agree, and are `want`.
  static void ExpectAt(int h, std::int64_t want, const std::string& step) {
    EXPECT_EQ(want, Tell(h)) << step;
    EXPECT_EQ(want, ::lseek(h, 0, SEEK_CUR)) << step << ": the host's";
  }
};

TEST_F(Positions, EveryMoveIsFollowed) {
  int h = Open("F:\\moves.bin", kOpenReadWrite | kOpenCreate | kOpenBinary);
  ASSERT_GE(h, 0);
  char buf[16];
  struct Step {
    const char* what;
    std::function<void()> call;
    std::int64_t at;
  } steps[] = {
      {"opened", [] {}, 0},
      {"wrote 10", [&] { EXPECT_EQ(10, Write(h, "0123456789", 10)); }, 10},
      {"seek 3", [&] { EXPECT_EQ(3, Seek(h, 3, kSeekSet)); }, 3},
      {"read 4", [&] { EXPECT_EQ(4, Read(h, buf, 4)); }, 7},
      {"seek 2 on", [&] { EXPECT_EQ(9, Seek(h, 2, kSeekCur)); }, 9},
      {"seek 2 before the end", [&] { EXPECT_EQ(8, Seek(h, -2, kSeekEnd)); }, 8},
      {"wrote 5 over the end", [&] { EXPECT_EQ(5, Write(h, "abcde", 5)); }, 13},
      {"cut at 5", [&] { EXPECT_EQ(0, ChangeSize(h, 5)); }, 13},
      {"read at the end", [&] { EXPECT_EQ(0, Read(h, buf, 4)); }, 13},
      {"a failed seek", [&] { EXPECT_EQ(-1, Seek(h, -20, kSeekSet)); }, 13},
      {"a failed read", [&] {
         g_fail_read = true;
         EXPECT_EQ(-1, Read(h, buf, 4));
         g_fail_read = false;
       }, 13},
      {"locked at 2", [&] { EXPECT_EQ(0, LockRangeAt(h, 2, 3)); }, 13},
      {"unlocked at 2", [&] { EXPECT_EQ(0, UnlockRangeAt(h, 2, 3)); }, 13},
  };
  for (const Step& s : steps) {
    s.call();
    ExpectAt(h, s.at, s.what);
  }
  Close(h);
}

TEST_F(Positions, KnownPositionsCostNoCall) {
  WriteHostFile(dir.host + "/known.bin", "0123456789");
  int h = Open("F:\\known.bin", kOpenReadWrite | kOpenBinary);
  ASSERT_GE(h, 0);
  char buf[4];
  ASSERT_EQ(4, Read(h, buf, 4));
  g_lseeks = 0;
  EXPECT_EQ(4, Tell(h));
  EXPECT_EQ(4, Seek(h, 4, kSeekSet));
  EXPECT_EQ(4, Seek(h, 0, kSeekCur));
  EXPECT_EQ(0, LockRangeAt(h, 0, 0x7FFFFFFF));
  EXPECT_EQ(0, UnlockRangeAt(h, 0, 0x7FFFFFFF));
  EXPECT_EQ(0, LockRangeAt(h, Tell(h), 2));
  EXPECT_EQ(0, UnlockRangeAt(h, Tell(h), 2));
  EXPECT_EQ(0, g_lseeks);
  // After a failure the host is asked again, once.
  g_fail_read = true;
  EXPECT_EQ(-1, Read(h, buf, 4));
  g_fail_read = false;
  EXPECT_EQ(4, Tell(h));
  EXPECT_EQ(4, Tell(h));
  EXPECT_EQ(1, g_lseeks);
  Close(h);
}

TEST_F(Positions, AppendingAndTextMode) {
  WriteHostFile(dir.host + "/log.txt", "ab\rc\r\nd");
  int h = Open("F:\\log.txt", kOpenReadWrite | kOpenAppend | kOpenBinary);
  ASSERT_GE(h, 0);
  ASSERT_EQ(0, Seek(h, 0, kSeekSet));
  ASSERT_EQ(3, Write(h, "xyz", 3));
  ExpectAt(h, 10, "appended");
  Close(h);

  h = Open("F:\\log.txt", kOpenReadWrite | kOpenText);
  ASSERT_GE(h, 0);
  char buf[8];
  // "ab\r" and a look at the next byte, which is not an LF: back by one.
  ASSERT_EQ(3, Read(h, buf, 3));
  ExpectAt(h, 3, "a CR at the end of a piece");
  // "c\r" joined with the LF after it.
  ASSERT_EQ(2, Read(h, buf, 2));
  EXPECT_EQ('\n', buf[1]);
  ExpectAt(h, 6, "CR LF across the end of a piece");
  ASSERT_EQ(10, Seek(h, 0, kSeekEnd));
  ASSERT_EQ(2, Write(h, "\n\n", 2));
  ExpectAt(h, 14, "two lines written as CR LF");
  Close(h);
}

// A lock at an offset is taken there whatever the position, which stays.
TEST_F(Positions, LockAtAnOffset) {
  WriteHostFile(dir.host + "/lock.bin", "0123456789");
  int a = Open("F:\\lock.bin", kOpenReadWrite | kOpenBinary);
  int b = Open("F:\\lock.bin", kOpenReadWrite | kOpenBinary);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_EQ(7, Seek(a, 7, kSeekSet));
  ASSERT_EQ(0, LockRangeAt(a, 2, 3));
  ExpectAt(a, 7, "locked");
  EXPECT_EQ(2, LockedFrom(b, 0, 10));
  EXPECT_EQ(-1, LockedFrom(b, 5, 5));
  EXPECT_EQ(-1, LockRangeAt(b, 4, 1));
  EXPECT_EQ(kErrAccess, Error());
  EXPECT_EQ(-1, UnlockRangeAt(a, 2, 2)) << "only the range locked";
  EXPECT_EQ(0, UnlockRangeAt(a, 2, 3));
  EXPECT_EQ(-1, LockedFrom(b, 0, 10));
  Close(a);
  Close(b);
}

}  // namespace
}  // namespace zv::platform
