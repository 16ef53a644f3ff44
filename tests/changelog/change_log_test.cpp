// The mailbox change log: records, index, trace lines, locking between
// real processes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "changelog/change_log.h"
#include "consign/identifiers.h"
#include "frame/byte_order.h"
#include "platform/syscalls.h"
#include "support/processes.h"
#include "support/test_env.h"
#include "zvkbx/changelog.h"

using zv::changelog::ChangeRecord;
using zv::changelog::DecodeRecord;
using zv::changelog::EncodeRecord;
using zv::changelog::LogMailboxChange;

namespace {

struct ChangeLogTest : ::testing::Test {
  zvtest::ScratchDir dir;
  // Members are initialised in the order they are declared, so dir has to stay above everything
  // that uses dir.host.
  zvtest::MappedDrives drives{"C=" + dir.host + ";Z=/"};
  zvtest::TraceCapture trace{dir.host};
  std::string box = "C:\\box";                 // the mailbox folder
  // The same folder as box, in host form: the code under test gets the drive path, the test's own
  // file access this one.
  std::string host_box = dir.host + "/box";
  void SetUp() override { std::filesystem::create_directory(host_box); }
  std::string Index() { return zvtest::ReadHostFile(host_box + "/changes.loc"); }
  std::string Records() { return zvtest::ReadHostFile(host_box + "/changes.cha"); }
  void WriteIndex(std::uint32_t v) {
    std::string b(4, '\0');
    zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(b.data()), v);
    zvtest::WriteHostFile(host_box + "/changes.loc", b);
  }
  // n records with ChangeIDs first, first + 1, ...
  void WriteRecords(std::uint32_t first, int n) {
    // Record i carries MessageID 0x100 + i, so old records can be told from new ones. With n 0 the
    // file is written empty, which is a different state from no file.
    std::string b(16 * n, '\0');
    for (int i = 0; i < n; ++i)
      EncodeRecord(reinterpret_cast<std::uint8_t*>(b.data()) + 16 * i,
                   ChangeRecord{first + i, 0x11111111u, 0x100u + i, 3, 0});
    zvtest::WriteHostFile(host_box + "/changes.cha", b);
  }
  static std::uint32_t Le32(const std::string& s, std::size_t at = 0) {
    return zv::frame::GetLE32(reinterpret_cast<const std::uint8_t*>(s.data()) + at);
  }
  // There is no bounds check: s must hold at least 16 * i + 16 bytes.
  static ChangeRecord At(const std::string& s, std::size_t i) {
    return DecodeRecord(reinterpret_cast<const std::uint8_t*>(s.data()) + 16 * i);
  }
};

TEST_F(ChangeLogTest, RecordBytesArePinned) {
  std::uint8_t b[16];
  EncodeRecord(b, ChangeRecord{8, 0x2B8C6A21u, 0x0012AB34u, 16, 0});
  // ChangeID, DateTime and MessageID take four bytes each, Change and Extra two each, all with the
  // low byte first: 0x2B8C6A21 is stored as 21 6A 8C 2B.
  const std::uint8_t want[16] = {0x08, 0, 0, 0, 0x21, 0x6A, 0x8C, 0x2B, 0x34, 0xAB, 0x12, 0, 0x10, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(b, want, 16));
}

TEST_F(ChangeLogTest, FirstChangeMakesBothFiles) {
  // The clock is read on both sides of the call, so the test holds even if the time moves on in
  // between.
  std::uint32_t before = zv::consign::PackedNow();
  ASSERT_EQ(0, LogMailboxChange(box.c_str(), 0x0012AB34u, 16, 0));
  std::uint32_t after = zv::consign::PackedNow();
  std::string rec = Records();
  ASSERT_EQ(16u, rec.size());
  ChangeRecord r = At(rec, 0);
  EXPECT_EQ(1u, r.ChangeID);
  EXPECT_LE(before, r.DateTime);
  EXPECT_GE(after, r.DateTime);
  EXPECT_EQ(0x0012AB34u, r.MessageID);
  EXPECT_EQ(16, r.Change);
  EXPECT_EQ(0, r.Extra);
  ASSERT_EQ(4u, Index().size());
  EXPECT_EQ(1u, Le32(Index()));
  EXPECT_TRUE(trace.Has("LogMailboxChange - logging file C:\\box\\changes.cha neexistuje\n")) << trace.Text();
  // The second change goes through the locked index.
  ASSERT_EQ(0, LogMailboxChange(box.c_str(), 7, 4, 0));
  EXPECT_EQ(2u, Le32(Index()));
  EXPECT_EQ(2u, At(Records(), 1).ChangeID);
  EXPECT_TRUE(trace.Has("LogMailboxChange - C:\\box\\changes.loc locked, last change=1\n")) << trace.Text();
  EXPECT_TRUE(trace.Has("LogMailboxChange (0) ChangeID=1, DateTime=")) << trace.Text();
}

TEST_F(ChangeLogTest, FullLogDropsTheOldest) {
  // The records carry 100 to 131. The new change gets 132 and pushes out 100, so slot 0 then holds
  // 101 and the file stays at 32 * 16 = 512 bytes.
  WriteRecords(100, 32);
  WriteIndex(131);
  ASSERT_EQ(0, LogMailboxChange(box.c_str(), 9, 5, 0));
  std::string rec = Records();
  ASSERT_EQ(512u, rec.size());
  EXPECT_EQ(101u, At(rec, 0).ChangeID);
  EXPECT_EQ(131u, At(rec, 30).ChangeID);
  EXPECT_EQ(132u, At(rec, 31).ChangeID);
  EXPECT_EQ(132u, Le32(Index()));
  // The last five records are shown, 27..31.
  EXPECT_TRUE(trace.Has("LogMailboxChange (27) ChangeID=7F,")) << trace.Text();
  // The 7F above is 127 = 100 + 27, so the trace shows the records as they stood before the oldest
  // was dropped; afterwards slot 27 holds 128.
  EXPECT_FALSE(trace.Has("LogMailboxChange (26)")) << trace.Text();
  EXPECT_FALSE(trace.Has("does not correspond")) << trace.Text();
}

// A record file of 40 records, written by some other program: the newest 32
// are kept and the file is cut to them, so that the next change finds its
// predecessor last.
TEST_F(ChangeLogTest, OverlongLogIsCutToTheNewest) {
  WriteRecords(1, 40);
  WriteIndex(40);
  ASSERT_EQ(0, LogMailboxChange(box.c_str(), 9, 5, 0));
  ASSERT_EQ(0, LogMailboxChange(box.c_str(), 10, 5, 0));
  std::string rec = Records();
  ASSERT_EQ(512u, rec.size());
  // Two changes after 40 give 41 and 42, and the newest 32 records up to 42 start at 42 - 31 = 11.
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(11u + i, At(rec, i).ChangeID) << "record " << i;
  EXPECT_EQ(10u, At(rec, 31).MessageID);
  EXPECT_EQ(42u, Le32(Index()));
  EXPECT_FALSE(trace.Has("does not correspond")) << trace.Text();
}

TEST_F(ChangeLogTest, IndexAndRecordsThatDisagree) {
  struct Row {
    const char* name;
    std::uint32_t index;        // 0xFFFFFFFF: no changes.loc
    int records;                // -1: no changes.cha
    std::uint32_t first_id;
    std::size_t want_size;
    std::uint32_t want_new_id;
    // The position of the new record, counted in records from the start of the file.
    std::size_t want_slot;
    // nullptr leaves the trace unchecked for that row.
    const char* want_line;
  };
  // In each row the new ChangeID is the index plus one, whatever the records say: 7 gives 8
  // although the last record is 5, and 0 gives 1 although the records start at 50. The number in
  // the trace line comes from the records, not from the index, and is 0 when there are none.
  const Row rows[] = {
      {"index ahead of the records", 7, 5, 1, 96, 8, 5,
       "LogMailboxChange - last change index 5 does not correspond to the records\n"},
      {"index 0 with ten records", 0, 10, 50, 160, 1, 0, nullptr},
      {"index without record file", 4, -1, 0, 16, 5, 0, "neexistuje\n"},
      {"record file without a complete record", 3, 0, 0, 16, 4, 0,
       "LogMailboxChange - last change index 0 does not correspond to the records\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one folder, so the files of the row before must go, or "no file" could not be
    // set up.
    unlink((host_box + "/changes.loc").c_str());
    unlink((host_box + "/changes.cha").c_str());
    trace.Clear();
    if (row.index != 0xFFFFFFFFu) WriteIndex(row.index);
    if (row.records >= 0) WriteRecords(row.first_id, row.records);
    std::string old = Records();
    ASSERT_EQ(0, LogMailboxChange(box.c_str(), 0xABCDu, 2, 0));
    std::string rec = Records();
    EXPECT_EQ(row.want_size, rec.size());
    EXPECT_EQ(row.want_new_id, At(rec, row.want_slot).ChangeID);
    EXPECT_EQ(0xABCDu, At(rec, row.want_slot).MessageID);
    EXPECT_EQ(row.want_new_id, Le32(Index()));
    // Bytes after the new record are left as they were.
    if (old.size() > 16 * (row.want_slot + 1)) {
      // Only the row with ten records gets here: the new record takes bytes 0 to 15, and bytes 16
      // to 159 must not change.
      EXPECT_EQ(old.substr(16 * (row.want_slot + 1)), rec.substr(16 * (row.want_slot + 1)));
    }
    if (row.want_line) {
      EXPECT_TRUE(trace.Has(row.want_line)) << trace.Text();
    }
  }
}

TEST_F(ChangeLogTest, BrokenTrailingRecordIsOverwritten) {
  WriteRecords(1, 2);
  // Two whole records and 8 stray bytes make 40 bytes. The new record starts at 32, the last whole
  // boundary, and ends at 48, covering the stray bytes completely.
  zvtest::WriteHostFile(host_box + "/changes.cha", Records() + std::string(8, '\x55'));
  WriteIndex(2);
  ASSERT_EQ(0, LogMailboxChange(box.c_str(), 1, 1, 0));
  std::string rec = Records();
  ASSERT_EQ(48u, rec.size());
  EXPECT_EQ(3u, At(rec, 2).ChangeID);
}

TEST_F(ChangeLogTest, ExportTakesAShortStringFolder) {
  auto folder = zvtest::Short(box);
  // 0x10016 does not fit in 16 bits; its upper part is lost and 0x16 remains.
  EXPECT_EQ(0, zvLogMbxChange(folder.data(), 0x42, 0x10016));  // stored as 16 bits
  EXPECT_EQ(0x16, At(Records(), 0).Change);
}

TEST_F(ChangeLogTest, MissingFolderCannotCreateTheIndex) {
  EXPECT_EQ(1, LogMailboxChange("C:\\nowhere", 1, 1, 0));
  EXPECT_TRUE(trace.Has("LogMailboxChange - error creating new changes.loc file C:\\nowhere\\changes.loc\n"))
      << trace.Text();
}

#ifndef _WIN32
// Host calls that fail for the record file only (the POSIX host calls; the
// writers' fault table covers both hosts).
int g_fail_fd = -1;
// The table entries in force before the hooks are installed. The hooks pass ordinary calls on to
// them, so a test must fill these first.
int (*g_real_open)(const char*, int, mode_t);
ssize_t (*g_real_read)(int, void*, size_t);
ssize_t (*g_real_write)(int, const void*, size_t);
// Selects the failing operation: "open", "read" or "write" for the records, "index" for a write to
// changes.loc.
std::string g_fail_kind;

// The record file is read as changes.cha and written as a scratch file
// renamed over it.
int OpenHook(const char* path, int flags, mode_t mode) {
  // The path only has to contain this name. A "write" failure must look for the scratch file,
  // because changes.cha itself is not opened for the new content.
  const char* name = g_fail_kind == "write" ? "/~zv" : g_fail_kind == "index" ? "changes.loc" : "changes.cha";
  bool record = std::strstr(path, name) != nullptr;
  if (record && g_fail_kind == "open") {
    errno = EACCES;
    return -1;
  }
  int fd = g_real_open(path, flags, mode);
  // Remembers the latest matching descriptor, so reads and writes, which see no path, can be
  // recognised. A failed open stores -1, which disarms the hooks.
  if (record) g_fail_fd = fd;
  return fd;
}
ssize_t ReadHook(int fd, void* buf, size_t n) {
  if (fd == g_fail_fd && g_fail_kind == "read") {
    g_fail_fd = -1;  // once: the number is reused after the close
    errno = EIO;
    return -1;
  }
  return g_real_read(fd, buf, n);
}
ssize_t WriteHook(int fd, const void* buf, size_t n) {
  if (fd == g_fail_fd && (g_fail_kind == "write" || g_fail_kind == "index")) {
    // Fails once only, so writes made while cleaning up, or to another file that gets the same
    // number, go through.
    g_fail_fd = -1;
    errno = ENOSPC;  // the disk is full
    return -1;
  }
  return g_real_write(fd, buf, n);
}

// Each kind of failure has its own return code and trace line, and none may move the index or
// leave it locked.
TEST_F(ChangeLogTest, RecordFileFailures) {
  struct Row {
    const char* kind;
    int want;
    const char* line;
  };
  const Row rows[] = {
      {"open", 5, "LogMailboxChange - error opening logging file C:\\box\\changes.cha\n"},
      {"read", 6, "LogMailboxChange - error reading logging file C:\\box\\changes.cha\n"},
      {"write", 7, "LogMailboxChange - error writing logging file C:\\box\\changes.cha\n"},
  };
  auto& calls = zv::platform::HostCalls();
  g_real_open = calls.open;
  g_real_read = calls.read;
  g_real_write = calls.write;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    WriteRecords(1, 3);
    WriteIndex(3);
    trace.Clear();
    g_fail_kind = row.kind;
    g_fail_fd = -1;
    calls.open = OpenHook;
    calls.read = ReadHook;
    calls.write = WriteHook;
    int got = LogMailboxChange(box.c_str(), 1, 1, 0);
    // The real calls must be back before the checks, since the follow-up change below has to
    // succeed.
    zv::platform::ResetHostCalls();
    EXPECT_EQ(row.want, got);
    EXPECT_TRUE(trace.Has(row.line)) << trace.Text();
    EXPECT_EQ(3u, Le32(Index())) << "the index moves on only with a written record";
    // The index is unlocked again: the next change goes through.
    EXPECT_EQ(0, LogMailboxChange(box.c_str(), 1, 1, 0));
  }
}

// The index cannot be written (a full disk, an I/O error): the change has
// failed, the record file is put back to what the index names, and the
// next change gets the ChangeID the failed one did not keep.
TEST_F(ChangeLogTest, FailedIndexWriteIsAFailedChange) {
  auto& calls = zv::platform::HostCalls();
  g_real_open = calls.open;
  g_real_read = calls.read;
  g_real_write = calls.write;
  // The three starting states differ in what must be undone: a record file that did not exist, one
  // appended record, and a full log whose oldest record was pushed out.
  for (int n : {0, 10, 32}) {
    SCOPED_TRACE(std::to_string(n) + " records");
    std::remove((host_box + "/changes.cha").c_str());
    std::remove((host_box + "/changes.loc").c_str());
    if (n > 0) {
      WriteRecords(1, n);
      WriteIndex(static_cast<std::uint32_t>(n));
    }
    std::string records_before = Records();
    std::string index_before = Index();
    trace.Clear();
    g_fail_kind = "index";
    g_fail_fd = -1;
    calls.open = OpenHook;
    calls.write = WriteHook;
    int got = LogMailboxChange(box.c_str(), 0x77, 1, 0);
    zv::platform::ResetHostCalls();
    EXPECT_EQ(7, got);
    EXPECT_TRUE(trace.Has("LogMailboxChange - error writing logging file C:\\box\\changes.loc\n")) << trace.Text();
    EXPECT_EQ(index_before, Index());
    EXPECT_EQ(records_before, Records());
    // With no records at the start, the failed change must not leave a record file behind.
    EXPECT_EQ(n > 0, zvtest::HostFileExists(host_box + "/changes.cha"));
    ASSERT_EQ(0, LogMailboxChange(box.c_str(), 0x78, 1, 0));
    std::string rec = Records();
    std::size_t count = rec.size() / 16;
    // 0 records become 1 and 10 become 11, while a full log stays at 32.
    ASSERT_EQ(static_cast<std::size_t>(n < 32 ? n + 1 : 32), count);
    EXPECT_EQ(static_cast<std::uint32_t>(n + 1), At(rec, count - 1).ChangeID);
    EXPECT_EQ(0x78u, At(rec, count - 1).MessageID);
    // The ChangeIDs must run without a gap or a repeat; for the full log they are 2 to 33.
    for (std::size_t i = 1; i < count; ++i) EXPECT_EQ(At(rec, i - 1).ChangeID + 1, At(rec, i).ChangeID) << i;
    EXPECT_EQ(static_cast<std::uint32_t>(n + 1), Le32(Index()));
  }
}

#endif

// Records past the one the index names were left by a writer that died
// between its two writes: the next change takes their place, so no two
// records share a ChangeID.
TEST_F(ChangeLogTest, RecordsAheadOfTheIndexAreDropped) {
  // Record 11 is one ahead of the index. The next change is given 11 again and overwrites slot 10,
  // so the file keeps its 11 records; MessageID 0x99 instead of 0x10A shows that the slot was
  // really replaced.
  WriteRecords(1, 11);
  WriteIndex(10);
  ASSERT_EQ(0, LogMailboxChange(box.c_str(), 0x99, 2, 0));
  std::string rec = Records();
  ASSERT_EQ(11u * 16, rec.size());
  EXPECT_EQ(11u, At(rec, 10).ChangeID);
  EXPECT_EQ(0x99u, At(rec, 10).MessageID);
  EXPECT_EQ(10u, At(rec, 9).ChangeID);
  EXPECT_EQ(11u, Le32(Index()));
}

TEST_F(ChangeLogTest, IndexLockedForTheWholeBudget) {
  WriteIndex(3);
  zvtest::LockHolder holder(box + "\\changes.loc");
  // Without the lock in place the result 4 could not be expected, so the test stops here.
  ASSERT_TRUE(holder.locked);
  EXPECT_EQ(4, LogMailboxChange(box.c_str(), 1, 1, 0));
  EXPECT_TRUE(trace.Has("LogMailboxChange - error locking changes.loc file C:\\box\\changes.loc\n"))
      << trace.Text();
  // The index lock is taken before the record file is touched, so a change that never gets the
  // lock creates nothing.
  EXPECT_FALSE(zvtest::HostFileExists(host_box + "/changes.cha"));
  holder.Release();
  EXPECT_EQ(0, LogMailboxChange(box.c_str(), 1, 1, 0));
  EXPECT_EQ(4u, Le32(Index()));
}

TEST_F(ChangeLogTest, SixteenProcessesAppendTogether) {
  // From no files at all, so that the creation of the index is raced too.
  constexpr int kProcs = 16, kEach = 25;
  // A child returns 0 only if all its changes succeeded, and the number of such children is what
  // comes back.
  int ok = zvtest::RunInChildren(kProcs, [&](int i) {
    for (int k = 0; k < kEach; ++k)
      if (LogMailboxChange(box.c_str(), static_cast<std::uint32_t>(i), 1, 0) != 0) return 1;
    return 0;
  });
  EXPECT_EQ(kProcs, ok);
  std::string rec = Records();
  // 16 * 25 = 400 changes in all, so the log must end with ChangeIDs 369 to 400 in order. Two
  // processes that read the same index value would leave a repeated ChangeID or a final index
  // below 400.
  ASSERT_EQ(512u, rec.size());
  for (std::size_t i = 0; i < 32; ++i)
    EXPECT_EQ(kProcs * kEach - 31 + i, At(rec, i).ChangeID) << "record " << i;
  EXPECT_EQ(static_cast<std::uint32_t>(kProcs * kEach), Le32(Index()));
}

}  // namespace
