// Files past 4 GiB and times past 2038 through the platform layer: the same
// answers from a 32-bit and a 64-bit build (sparse files, nothing written
// but a few bytes).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "support/test_env.h"

namespace zv::platform {
namespace {

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

struct LargeFixture : ::testing::Test {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"F=" + dir.host + ";Z=/"};
};

std::uint32_t SearchedSize(const char* path) {
  FindData data;
  std::intptr_t search = FindFirst(path, data);
  EXPECT_GT(search, 0) << path;
  if (search > 0) FindClose(search);
  return data.size;
}

TEST_F(LargeFixture, SparseFilePast4GiBKeepsItsOffsetsAndLocks) {
  int h = Open("F:\\big.bin", kOpenCreate | kOpenReadWrite | kOpenBinary);
  ASSERT_GE(h, 0);
  const std::int64_t size = 5 * kGiB + 3;
  ASSERT_EQ(ChangeSize(h, size), 0);
  EXPECT_EQ(Size(h), size);
  const std::int64_t at = 4 * kGiB + 1;
  ASSERT_EQ(Seek(h, at, kSeekSet), at);
  ASSERT_EQ(Write(h, "abc", 3), 3);
  EXPECT_EQ(Tell(h), at + 3);
  ASSERT_EQ(Seek(h, -(size - at), kSeekEnd), at);
  char back[4] = {};
  ASSERT_EQ(Read(h, back, 3), 3);
  EXPECT_STREQ(back, "abc");
  // A lock past 4 GiB is seen there by another handle, not at its low 32 bits.
  ASSERT_EQ(Seek(h, at, kSeekSet), at);
  ASSERT_EQ(LockRangeAt(h, at, 10), 0);
  int other = Open("F:\\big.bin", kOpenRead | kOpenBinary);
  ASSERT_GE(other, 0);
  EXPECT_EQ(LockedFrom(other, 4 * kGiB, kGiB), at);
  EXPECT_EQ(LockedFrom(other, 0, 4 * kGiB), -1);
  FileStatus st;
  ASSERT_EQ(FStat(other, st), 0);
  EXPECT_EQ(st.size, size);
  Close(other);
  Close(h);
  ASSERT_EQ(Stat("F:\\big.bin", st), 0);
  EXPECT_EQ(st.size, size);
}

TEST_F(LargeFixture, SearchGivesSizesPast4GiBAsTheLargest32BitSize) {
  struct Row {
    std::int64_t size;
    std::uint32_t searched;
  } rows[] = {
      {0xFFFFFFFE, 0xFFFFFFFEu},
      {0xFFFFFFFF, 0xFFFFFFFFu},
      {0x100000000, 0xFFFFFFFFu},
      {6 * kGiB + 7, 0xFFFFFFFFu},
  };
  for (const Row& r : rows) {
    int h = Open("F:\\sized.bin", kOpenCreate | kOpenTruncate | kOpenReadWrite | kOpenBinary);
    ASSERT_GE(h, 0);
    ASSERT_EQ(ChangeSize(h, r.size), 0);
    Close(h);
    EXPECT_EQ(SearchedSize("F:\\sized.bin"), r.searched) << "size " << r.size;
  }
}

TEST_F(LargeFixture, TimesPast2038) {
  zvtest::WriteHostFile(dir.host + "/t.bin", "x");
  const std::time_t times[] = {
      std::time_t{0x7FFFFFFF},   // 2038-01-19 03:14:07 UTC, the last 31-bit second
      std::time_t{0x80000000},   // one second later
      std::time_t{4102444800},   // 2100-01-01
      std::time_t{4354819198},   // 2107-12-31 23:59:58, the last packed date-time
  };
  for (std::time_t t : times) {
    ASSERT_EQ(SetTimes("F:\\t.bin", t, t), 0) << t;
    FileStatus st;
    ASSERT_EQ(Stat("F:\\t.bin", st), 0);
    EXPECT_EQ(st.mtime, t);
    EXPECT_EQ(st.atime, t);
    FindData data;
    std::intptr_t search = FindFirst("F:\\t.bin", data);
    ASSERT_GT(search, 0);
    FindClose(search);
    EXPECT_EQ(data.time_write, t);
  }
  EXPECT_GT(Now(), std::time_t{1700000000});
}

}  // namespace
}  // namespace zv::platform
