// Byte-range locks: they belong to the handle, conflicts report 13, and
// they hold across processes (real forked processes, not threads).
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/processes.h"
#include "support/test_env.h"

namespace zv::platform {
namespace {

struct LockFixture : ::testing::Test {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"F=" + dir.host + ";Z=/"};
  void SetUp() override { zvtest::WriteHostFile(dir.host + "/pkbx.lzs", std::string(64, 'x')); }
  int OpenRw() { return Open("F:\\pkbx.lzs", 0x8002); }
};

int LockAt(int h, std::int64_t offset, std::int64_t length) {
  if (Seek(h, offset, kSeekSet) < 0) return -1;
  return LockRangeAt(h, offset, length);
}
int UnlockAt(int h, std::int64_t offset, std::int64_t length) {
  if (Seek(h, offset, kSeekSet) < 0) return -1;
  return UnlockRangeAt(h, offset, length);
}

TEST_F(LockFixture, SecondHandleInSameProcessConflicts) {
  int a = OpenRw(), b = OpenRw();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(LockAt(a, 0, 4), 0);
  EXPECT_EQ(LockAt(b, 0, 4), -1);
  EXPECT_EQ(Error(), kErrAccess);
  EXPECT_EQ(LockAt(b, 2, 10), -1);  // overlapping
  EXPECT_EQ(LockAt(b, 4, 4), 0);    // adjacent is free
  EXPECT_EQ(UnlockAt(a, 0, 4), 0);
  EXPECT_EQ(LockAt(b, 0, 4), 0);
  Close(a);
  Close(b);
}

// A reader asks who holds a region without taking a lock of its own: the
// writer's lock stays the writer's, and a read-only handle may ask.
TEST_F(LockFixture, LockedFromTellsAnotherHandlesRegionWithoutLocking) {
  int writer = OpenRw(), reader = Open("F:\\pkbx.lzs", 0x8000);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(LockedFrom(reader, 0, 0x7FFFFFFF), -1);
  ASSERT_EQ(LockAt(writer, 17, 0x7FFFFFFF - 17), 0);
  EXPECT_EQ(LockedFrom(reader, 0, 0x7FFFFFFF), 17);
  EXPECT_EQ(LockedFrom(reader, 0, 17), -1);
#ifndef _WIN32
  // Its own lock is no conflict (the Windows question meets the asking
  // handle's own locks too; callers ask with handles that hold none).
  EXPECT_EQ(LockedFrom(writer, 0, 0x7FFFFFFF), -1);
#endif
  EXPECT_EQ(UnlockAt(writer, 17, 0x7FFFFFFF - 17), 0);
  ASSERT_EQ(LockAt(writer, 17, 0x7FFFFFFF - 17), 0);  // the question left nothing behind
  EXPECT_EQ(LockedFrom(-5, 0, 1), -2);
  Close(writer);
  EXPECT_EQ(LockedFrom(reader, 0, 0x7FFFFFFF), -1);
  Close(reader);
}

TEST_F(LockFixture, ClosingOneHandleKeepsTheOthersLocks) {
  int a = OpenRw(), b = OpenRw(), c = OpenRw();
  ASSERT_EQ(LockAt(a, 0, 8), 0);
  Close(b);  // classic per-process locks would vanish here
  EXPECT_EQ(LockAt(c, 0, 8), -1);
  Close(a);  // a's own close releases a's lock
  EXPECT_EQ(LockAt(c, 0, 8), 0);
  Close(c);
}

TEST_F(LockFixture, SameHandleCannotLockTwiceNorUnlockWhatItDoesNotHold) {
  int a = OpenRw();
  ASSERT_EQ(LockAt(a, 10, 10), 0);
  EXPECT_EQ(LockAt(a, 15, 2), -1);  // overlaps its own lock
  EXPECT_EQ(Error(), kErrAccess);
  EXPECT_EQ(UnlockAt(a, 10, 5), -1);  // not the range that was locked
  EXPECT_EQ(UnlockAt(a, 30, 5), -1);  // never locked
  EXPECT_EQ(UnlockAt(a, 10, 10), 0);
  EXPECT_EQ(UnlockAt(a, 10, 10), -1);  // already unlocked
  EXPECT_EQ(LockRangeAt(a, 10, 0), -1);
  EXPECT_EQ(Error(), kErrInval);
  Close(a);
  EXPECT_EQ(LockRangeAt(a, 10, 1), -1);
  EXPECT_EQ(Error(), kErrBadF);
}

TEST_F(LockFixture, LockBeyondTheEndOfTheFile) {
  int a = OpenRw(), b = OpenRw();
  ASSERT_EQ(LockAt(a, 64, 0x7FFFFFFF - 64), 0);  // the append region
  EXPECT_EQ(LockAt(b, 1000000, 1), -1);
  EXPECT_EQ(LockAt(b, 0, 64), 0);
  Close(a);
  Close(b);
}

// The child locks bytes 0..7 and holds them until the parent says so.
TEST_F(LockFixture, LockHeldInForkedChildBlocksParent) {
  zvtest::LockHolder child("F:\\pkbx.lzs", 0, 8);
  ASSERT_TRUE(child.locked);
  int h = OpenRw();
  ASSERT_GE(h, 0);
  ASSERT_EQ(Seek(h, 5, kSeekSet), 5);
  EXPECT_EQ(LockAt(h, 4, 2), -1);
  EXPECT_EQ(Error(), kErrAccess);
  EXPECT_EQ(LockAt(h, 8, 8), 0);  // past the child's range
  child.Release();                // the child's exit releases its lock
  EXPECT_EQ(LockAt(h, 0, 8), 0);
  Close(h);
}

}  // namespace
}  // namespace zv::platform
