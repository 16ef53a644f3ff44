// Consignment identifiers from pkbx.lzs, between real processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "config/gem_record.h"
#include "consign/identifiers.h"
#include "frame/byte_order.h"
#include "support/fault_injection.h"
#include "support/processes.h"
#include "support/test_env.h"

using zv::consign::GetIDFromTime;
using zv::consign::GetIDInFolder;
using zv::consign::PackedNow;

namespace {

// Draws consignment identifiers by folder, by gem record and from the clock, and checks both the
// number returned and the value left in the 4-byte little-endian counter file. The fixture maps C:
// to a scratch folder, so the code under test gets DOS paths while the tests read and write the
// same counter by its host path. The trace text tells the sources apart: one message marks a
// counter started from the clock, another an identifier taken from the clock alone, and a plain
// draw logs nothing. The members are initialized in the order declared, so dir must stay ahead of
// those that use its host path.
struct IdentifierTest : ::testing::Test {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"C=" + dir.host + ";Z=/"};
  zvtest::TraceCapture trace{dir.host};
  std::string office = "C:\\post";             // given without a final backslash
  std::string host_counter = dir.host + "/post/pkbx.lzs";
  void SetUp() override { std::filesystem::create_directory(dir.host + "/post"); }
  void WriteCounter(std::uint32_t v) {
    std::string b(4, '\0');
    zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(b.data()), v);
    zvtest::WriteHostFile(host_counter, b);
  }
  std::uint32_t Counter() {
    std::string b = zvtest::ReadHostFile(host_counter);
    // EXPECT does not end the function, so the size is tested again below and a counter of the
    // wrong length reads as 0.
    EXPECT_EQ(4u, b.size());
    return b.size() == 4 ? zv::frame::GetLE32(reinterpret_cast<const std::uint8_t*>(b.data())) : 0;
  }
};

TEST_F(IdentifierTest, MissingCounterStartsFromTheClock) {
  std::uint32_t before = PackedNow();
  std::uint32_t first = GetIDInFolder(office.c_str());
  std::uint32_t after = PackedNow();
  // The start value is the packed clock of the draw itself, which no test can know beforehand, so
  // a reading before and one after bracket it.
  EXPECT_LE(before, first);
  EXPECT_GE(after, first);
  EXPECT_EQ(first, Counter());
  char line[64];
  std::snprintf(line, sizeof line, "GetID nove %x\n", first);
  EXPECT_TRUE(trace.Has(line)) << trace.Text();
  trace.Clear();
  // The folder now has its final backslash. Both spellings must reach one counter; otherwise this
  // draw would start a new one instead of giving first + 1.
  EXPECT_EQ(first + 1, GetIDInFolder((office + "\\").c_str()));
  EXPECT_EQ(first + 1, Counter());
  EXPECT_EQ("", trace.Text()) << "a drawn identifier logs nothing";
}

TEST_F(IdentifierTest, CounterWrapsAround) {
  // The draw adds one in 32 bits, so 0xFFFFFFFF becomes 0, and 0 is given and stored like any
  // other value.
  WriteCounter(0xFFFFFFFFu);
  EXPECT_EQ(0u, GetIDInFolder(office.c_str()));
  EXPECT_EQ(0u, Counter());
}

TEST_F(IdentifierTest, CounterOfTheGemPostOffice) {
  std::vector<std::uint8_t> ext(zv::config::kExtGemSize, 0);
  zv::config::SetFolder(ext.data(), zv::config::Folder::kPostOffice, "C:\\post\\");
  // The counter holds the last identifier given, not the next one free: 41 in the file means that
  // 42 is drawn and written back.
  WriteCounter(41);
  EXPECT_EQ(42u, zv::consign::GetID(ext.data()));
  EXPECT_EQ(42u, Counter());
}

TEST_F(IdentifierTest, ClockIdentifier) {
  std::uint32_t before = PackedNow();
  std::uint32_t id = GetIDFromTime();
  std::uint32_t after = PackedNow();
  // The low ten bits have room for 1023, but a clock identifier keeps them below 1000.
  EXPECT_LT(id & 0x3FFu, 1000u) << std::hex << id;
  // The upper 22 bits are the packed time shifted left by ten, which drops its top ten bits:
  // 0x2B8C6A21 gives 0x31A88400. The low bits are masked off on both sides, as the clock readings
  // say nothing about them.
  EXPECT_LE((before << 10) & ~0x3FFu, id & ~0x3FFu) << std::hex << id;
  EXPECT_GE((after << 10) & ~0x3FFu, id & ~0x3FFu) << std::hex << id;
  char line[64];
  std::snprintf(line, sizeof line, "GetID pouzit cas %x\n", id);
  EXPECT_TRUE(trace.Has(line)) << trace.Text();
}

TEST_F(IdentifierTest, CounterLockedForTheWholeBudget) {
  WriteCounter(0x500);
  zvtest::LockHolder holder(office + "\\pkbx.lzs");
  // Without the lock the draw would simply give 0x501, so the test stops here if the holder did
  // not get it.
  ASSERT_TRUE(holder.locked);
  std::uint32_t id = GetIDInFolder(office.c_str());
  EXPECT_NE(0x501u, id);
  char line[64];
  std::snprintf(line, sizeof line, "GetID pouzit cas %x\n", id);
  EXPECT_TRUE(trace.Has(line)) << trace.Text();
  EXPECT_FALSE(trace.Has("FL_")) << "a lock held by another program is no locking error";
  holder.Release();
  EXPECT_EQ(0x500u, Counter()) << "a clock identifier is not written to the counter";
  // The draw made under the lock used up nothing: the counter goes on from 0x500.
  EXPECT_EQ(0x501u, GetIDInFolder(office.c_str()));
}

TEST_F(IdentifierTest, ShortCounterIsRepaired) {
  // A counter left shorter than 4 bytes (a full disk at its creation) that
  // nobody is writing gets its first value under the lock, as a new one.
  for (std::string left : {std::string(), std::string("\x35\x6A", 2), std::string("\x35\x6A\x8C", 3)}) {
    zvtest::WriteHostFile(host_counter, left);
    // Messages of the round before would satisfy the trace checks of this one.
    trace.Clear();
    std::uint32_t before = PackedNow();
    std::uint32_t first = GetIDInFolder(office.c_str());
    EXPECT_LE(before, first) << left.size() << " bytes";
    EXPECT_GE(PackedNow(), first) << left.size() << " bytes";
    EXPECT_EQ(first, Counter()) << left.size() << " bytes";
    char line[64];
    std::snprintf(line, sizeof line, "GetID nove %x\n", first);
    EXPECT_TRUE(trace.Has(line)) << trace.Text();
    EXPECT_FALSE(trace.Has("pouzit cas")) << trace.Text();
    // The repaired file is a full counter again, so the next draw is an ordinary step of one.
    EXPECT_EQ(first + 1, GetIDInFolder(office.c_str()));
  }
}

// The counter write fails: the identifier it would have held is not given,
// so no later draw can give it a second time.
TEST_F(IdentifierTest, FailedCounterWriteHandsNothingOutTwice) {
  struct Row {
    zvtest::Fault fault;
    bool persistent;
  } rows[] = {{zvtest::Fault::kIoError, false},
              {zvtest::Fault::kDiskFull, false},
              {zvtest::Fault::kShortWrite, false},
              {zvtest::Fault::kIoError, true},
              {zvtest::Fault::kDiskFull, true}};
  for (const Row& r : rows) {
    std::string label = std::string(zvtest::FaultName(r.fault)) + (r.persistent ? " always" : " once");
    WriteCounter(1000);
    std::uint32_t id;
    {
      zvtest::FaultPlan plan;
      plan.fault = r.fault;
      // Reads of the counter still work, so the failure strikes when the new value is stored.
      plan.writes_only = true;
      plan.persistent = r.persistent;
      zvtest::FaultInjector faults(plan);
      id = GetIDInFolder(office.c_str());
      // If no write had met the fault, the checks below would pass without having tested anything.
      EXPECT_TRUE(faults.Reached()) << label;
    }
    // The injector went out of scope with the block above, so this draw meets a working disk.
    std::uint32_t next = GetIDInFolder(office.c_str());
    EXPECT_NE(id, next) << label;
    if (r.persistent) {
      // The write never succeeds, so the file keeps 1000 and the next draw gives 1001. Had 1001
      // been returned here as well, two consignments would share it.
      EXPECT_NE(1001u, id) << label << ": an identifier the counter does not hold";
      EXPECT_EQ(1001u, next) << label;
    } else {
      // Only the first write fails. A further attempt stores 1001 before it is given, and the next
      // draw follows with 1002.
      EXPECT_EQ(1001u, id) << label << ": drawn at the next attempt";
      EXPECT_EQ(1002u, next) << label;
    }
    EXPECT_EQ(next, Counter()) << label;
  }
}

TEST_F(IdentifierTest, SixteenProcessesDrawTogether) {
  // From no counter at all, so that its creation is raced too.
  constexpr int kProcs = 16, kEach = 200;
  std::string out = dir.host + "/ids.";
  int ok = zvtest::RunInChildren(kProcs, [&](int i) {
    // The children are separate processes and cannot fill the parent's memory, so each packs its
    // 200 identifiers into 800 bytes and leaves them in a file of its own.
    std::string ids(4 * kEach, '\0');
    for (int k = 0; k < kEach; ++k)
      zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(ids.data()) + 4 * k, GetIDInFolder(office.c_str()));
    zvtest::WriteHostFile(out + std::to_string(i), ids);
    return 0;
  });
  ASSERT_EQ(kProcs, ok);
  std::set<std::uint32_t> all;
  for (int i = 0; i < kProcs; ++i) {
    std::string ids = zvtest::ReadHostFile(out + std::to_string(i));
    ASSERT_EQ(4u * kEach, ids.size()) << "process " << i;
    for (int k = 0; k < kEach; ++k) all.insert(zv::frame::GetLE32(reinterpret_cast<const std::uint8_t*>(ids.data()) + 4 * k));
  }
  // The set drops duplicates, so one identifier given twice leaves fewer than 16 * 200 = 3200
  // entries.
  ASSERT_EQ(static_cast<std::size_t>(kProcs * kEach), all.size()) << "identifiers given twice";
  // All from the counter: consecutive, and the counter holds the last.
  EXPECT_EQ(*all.begin() + kProcs * kEach - 1, *all.rbegin());
  EXPECT_EQ(*all.rbegin(), Counter());
  EXPECT_FALSE(trace.Has("pouzit cas")) << trace.Text();
}

}  // namespace
