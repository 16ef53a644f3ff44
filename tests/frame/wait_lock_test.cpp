// LockRegion / UnlockRegion over the platform's locks, their trace lines,
// and the waits between attempts.
#include "frame/wait_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/processes.h"
#include "support/test_env.h"
#include "support/trace_capture.h"

namespace zv::frame {
namespace {

using Lines = std::vector<std::string>;

// The trace member is built before SetUp runs, so C: is already mapped when the file is written
// there. Its 200 bytes make offset 200 the first one past the end, which a later test locks.
struct RegionFixture : ::testing::Test {
  zvtest::TraceCapture trace;  // C: is its scratch folder
  void SetUp() override { zvtest::WriteHostFile(trace.dir.host + "/changes.loc", std::string(200, 'x')); }
  int OpenRw() { return platform::Open("C:\\changes.loc", 0x8002); }
  // Pads to two digits as the trace lines do: 7 gives "07", while 999 stays "999".
  static std::string Num(int h) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", h);
    return b;
  }
};

// A length of 0x7FFFFFFF means up to byte 0x7FFFFFFE, whatever the offset. From offset 100 the
// lock covers 100 to 0x7FFFFFFE, leaving 99 and 0x7FFFFFFF free for the other handle.
TEST_F(RegionFixture, ToTheEndRule) {
  struct Row {
    std::uint32_t offset;
    std::uint32_t probe_free;    // first byte another handle can lock after it
    std::uint32_t probe_locked;  // a byte it cannot
  } rows[] = {
      {0, 0x7FFFFFFF, 0x7FFFFFFE},
      {100, 0x7FFFFFFF, 0x7FFFFFFE},
      {0x7FFFFFFE, 0x7FFFFFFF, 0x7FFFFFFE},
  };
  for (const Row& r : rows) {
    // Two handles of one process must conflict with each other, so no second process is needed
    // here.
    int a = OpenRw(), b = OpenRw();
    ASSERT_EQ(LockRegion("changes.loc", a, r.offset, 0x7FFFFFFF), 1) << "row " << r.offset;
    EXPECT_EQ(LockRegion("changes.loc", b, r.probe_locked, 1), 0) << "row " << r.offset;
    EXPECT_EQ(LockRegion("changes.loc", b, r.probe_free, 1), 1) << "row " << r.offset;
    // Offset 0 has no byte before it, and the unsigned subtraction would wrap to 0xFFFFFFFF.
    if (r.offset > 0) {
      EXPECT_EQ(LockRegion("changes.loc", b, r.offset - 1, 1), 1) << "row " << r.offset;
    }
    // Unlocking takes the same offset and length.
    EXPECT_EQ(UnlockRegion("changes.loc", a, r.offset, 0x7FFFFFFF), 1) << "row " << r.offset;
    // b still holds its probe locks; closing it frees byte 0x7FFFFFFF for the next row's probe.
    platform::Close(a);
    platform::Close(b);
  }
  // Beyond the end of the rule nothing is left to lock.
  int a = OpenRw();
  EXPECT_EQ(LockRegion("changes.loc", a, 0x7FFFFFFF, 0x7FFFFFFF), 0);
  EXPECT_EQ(LockRegion("changes.loc", a, 0x80000000u, 0x7FFFFFFF), 0);
  platform::Close(a);
  // Only the two refused ranges left a line, so the busy probes in the loop were silent.
  EXPECT_EQ(trace.Lines(),
            (Lines{"FL_" + Num(a) + " Chyba zamceni 22", "FL_" + Num(a) + " Chyba zamceni 22"}));
}

TEST_F(RegionFixture, ConflictWithForkedChildQuietAndPositionKept) {
  zvtest::LockHolder child("C:\\changes.loc");
  ASSERT_TRUE(child.locked);
  trace.Clear();
  int h = OpenRw();
  // An odd place in the file, so that a lock call which moves the position and does not put it
  // back shows up in Tell.
  ASSERT_EQ(platform::Seek(h, 37, platform::kSeekSet), 37);
  EXPECT_EQ(LockRegion("changes.loc", h, 0, 0x7FFFFFFF), 0);
  EXPECT_EQ(platform::Error(), platform::kErrAccess);
  EXPECT_EQ(platform::Tell(h), 37);
  EXPECT_EQ(LockRegion("changes.loc", h, 200, 0x7FFFFFFF), 0);
  EXPECT_EQ(platform::Tell(h), 37);
  EXPECT_EQ(trace.Lines(), Lines{});  // the expected busy case writes nothing
  child.Release();
  EXPECT_EQ(LockRegion("changes.loc", h, 200, 0x7FFFFFFF), 1);
  EXPECT_EQ(platform::Tell(h), 37);
  EXPECT_EQ(UnlockRegion("changes.loc", h, 200, 0x7FFFFFFF), 1);
  EXPECT_EQ(platform::Tell(h), 37);
  platform::Close(h);
}

TEST_F(RegionFixture, FailuresAndTheirLines) {
  int h = OpenRw();
  ASSERT_EQ(LockRegion("changes.loc", h, 10, 5), 1);
  // Bytes 20 to 24 do not touch the locked 10 to 14, so that lock is still there for the next call
  // to release.
  EXPECT_EQ(UnlockRegion("changes.loc", h, 20, 5), 0);  // never locked
  EXPECT_EQ(UnlockRegion("changes.loc", h, 10, 5), 1);
  EXPECT_EQ(UnlockRegion("changes.loc", h, 10, 5), 0);  // unlocked already
  EXPECT_EQ(LockRegion("changes.loc", 999, 0, 1), 0);   // no such handle
  EXPECT_EQ(UnlockRegion("changes.loc", 999, 0, 1), 0);
  // Error 13 stands for a range that is not locked and 9 for an unknown handle; the successful
  // calls write nothing.
  EXPECT_EQ(trace.Lines(),
            (Lines{"FU_" + Num(h) + " Chyba odemceni 13", "FU_" + Num(h) + " Chyba odemceni 13",
                   "FL_999 Chyba zamceni 9", "FU_999 Chyba odemceni 9"}));
  platform::Close(h);
}

int g_pumps = 0;
void ZVKBX_CALL CountPump(void* context) {
  ++g_pumps;
  *static_cast<int*>(context) += 1;
}

TEST(Wait, ZeroYieldsWithoutPumpingAndShortWaitsPump) {
  int seen = 0;
  platform::SetPumpCallback(CountPump, &seen);
  g_pumps = 0;
  EXPECT_EQ(WaitMs(0), 0);
  EXPECT_EQ(g_pumps, 0);
  std::uint32_t start = platform::TickCount();
  EXPECT_EQ(WaitMs(3), 1);
  EXPECT_GE(g_pumps, 1);
  EXPECT_EQ(seen, g_pumps);  // the context reaches the callback
  // Unsigned subtraction gives the right span even if the tick count wraps during the wait.
  EXPECT_GE(platform::TickCount() - start, 3u);
  g_pumps = 0;
  PumpMessages();
  EXPECT_EQ(g_pumps, 1);
  // seen is a local variable, so its address must be taken back from the platform before the test
  // ends.
  platform::SetPumpCallback(nullptr, nullptr);
  EXPECT_EQ(WaitMs(1), 1);  // without a callback the wait still ends
  EXPECT_EQ(g_pumps, 1);
}

TEST(Wait, RetryPauseIsZeroToFour) {
  bool seen[5] = {};
  for (int i = 0; i < 500; ++i) {
    std::uint32_t p = RetryPause();
    // Stops the test before a larger value could index past seen.
    ASSERT_LE(p, 4u);
    seen[p] = true;
  }
  for (int v = 0; v < 5; ++v) EXPECT_TRUE(seen[v]) << "pause " << v << " never drawn";
}

}  // namespace
}  // namespace zv::frame
