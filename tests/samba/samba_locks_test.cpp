// The library's byte-range locks against an SMB client's locks on the same
// files, served by Samba from the folder the library works in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_volume.h"
#include "changelog/change_log.h"
#include "config/gem_record.h"
#include "consign/identifiers.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "frame/wait_lock.h"
#include "platform/posix/drive_map.h"
#include "platform/platform.h"
#include "samba_env.h"
#include "support/test_env.h"
#include "support/trace_capture.h"
#include "zvkbx/codedfile.h"
#include "zvkbx/frame.h"

using sambatest::kLockNotGranted;
using sambatest::Share;
using sambatest::SmbClient;

namespace {

constexpr std::uint32_t kToTheEnd = zv::frame::kLockToTheEnd;

std::string LE32(std::uint32_t v) {
  std::string b(4, '\0');
  zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(b.data()), v);
  return b;
}

// Drive C: holds the trace file, P: is the shared folder behind the shares.
struct SambaLocks : ::testing::Test {
  zvtest::ScratchDir c;
  zvtest::MappedDrives drives{"C=" + c.host + ";P=" + Share() + ";Z=/"};
  zvtest::TraceCapture trace{c.host};
  void SetUp() override {
    ASSERT_EQ("", sambatest::ServerProblem());
    sambatest::ClearShare();
  }
  void TearDown() override { zvkbxSetPumpCallback(nullptr, nullptr); }
};

// Lets go of the client's lock at the first wait of the library: the
// library has then found the range locked at least once.
struct ReleaseAtFirstWait {
  SmbClient& client;
  std::string slot;
  std::uint64_t offset, length;
  int waits = 0;
  bool released = false;
  static void Pump(void* self) {
    auto* r = static_cast<ReleaseAtFirstWait*>(self);
    if (r->waits++ == 0) r->released = r->client.Unlock(r->slot, r->offset, r->length);
  }
  void Install() { zvkbxSetPumpCallback(&Pump, this); }
};

// A client holding the whole range of `name`, as another workstation's
// copy of the library takes it.
void HoldWhole(SmbClient& client, const std::string& name) {
  ASSERT_EQ("ready", client.first_line);
  ASSERT_EQ(sambatest::kOplockNone, client.Open("a", name)) << client.last_answer;
  ASSERT_EQ("granted", client.Lock("a", 0, kToTheEnd));
}

// The lock cases run on two shares: "post", names in any case, beside a
// drive of the library that finds them in any case; and "lower", where
// Samba keeps every name in lower case, beside a lower-case drive. There
// the client names the files in upper case, as a DOS-era workstation
// does, and Samba gives it the same lower-case files the library locks.
struct ShareCase {
  const char* share;
  bool lower_case;
};

struct SambaLockCases : SambaLocks, ::testing::WithParamInterface<ShareCase> {
  void SetUp() override {
    SambaLocks::SetUp();
    if (GetParam().lower_case) zv::platform::SetLowerCaseDrives("P");
  }
  void TearDown() override {
    zv::platform::ReloadDriveMapFromEnvironment();
    SambaLocks::TearDown();
  }
  // The name the client gives a file of the share.
  static std::string Name(const std::string& name) {
    if (!GetParam().lower_case) return name;
    std::string upper = name;
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    return upper;
  }
};

TEST_P(SambaLockCases, CounterWaitsForTheClientsLock) {
  SmbClient client(GetParam().share);
  ASSERT_TRUE(client.Put(Name("pkbx.lzs"), LE32(0x1000))) << client.first_line << " " << client.last_answer;
  ASSERT_NO_FATAL_FAILURE(HoldWhole(client, Name("pkbx.lzs")));
  ReleaseAtFirstWait release{client, "a", 0, kToTheEnd};
  release.Install();
  EXPECT_EQ(0x1001u, zv::consign::GetIDInFolder("P:\\"));
  EXPECT_TRUE(release.released) << "the library drew the identifier without meeting the client's lock";
  std::string now;
  ASSERT_TRUE(client.Read("a", 0, 4, now));
  EXPECT_EQ(LE32(0x1001), now);
  EXPECT_EQ("", trace.Text());
}

TEST_P(SambaLockCases, CounterHeldForTheWholeBudgetGivesAClockIdentifier) {
  SmbClient client(GetParam().share);
  ASSERT_TRUE(client.Put(Name("pkbx.lzs"), LE32(0x1000)));
  ASSERT_NO_FATAL_FAILURE(HoldWhole(client, Name("pkbx.lzs")));
  std::uint32_t before = zv::consign::PackedNow();
  std::uint32_t id = zv::consign::GetIDInFolder("P:\\");
  std::uint32_t after = zv::consign::PackedNow();
  EXPECT_GE(id >> 10, (before << 10) >> 10);
  EXPECT_LE(id >> 10, (after << 10) >> 10);
  char line[64];
  std::snprintf(line, sizeof line, "GetID pouzit cas %x\n", id);
  EXPECT_EQ(line, trace.Text());
  std::string now;
  ASSERT_TRUE(client.Read("a", 0, 4, now));
  EXPECT_EQ(LE32(0x1000), now) << "a clock identifier is not written to the counter";
}

TEST_P(SambaLockCases, ChangeLogWaitsForTheClientsLockAndGivesUpAfterItsBudget) {
  ASSERT_EQ(0, zv::changelog::LogMailboxChange("P:\\", 0x51, 4, 0));
  SmbClient client(GetParam().share);
  ASSERT_NO_FATAL_FAILURE(HoldWhole(client, Name("changes.loc")));
  {
    ReleaseAtFirstWait release{client, "a", 0, kToTheEnd};
    release.Install();
    EXPECT_EQ(0, zv::changelog::LogMailboxChange("P:\\", 0x52, 16, 0));
    EXPECT_TRUE(release.released);
    zvkbxSetPumpCallback(nullptr, nullptr);
  }
  std::string index, records;
  ASSERT_TRUE(client.Read("a", 0, 4, index));
  EXPECT_EQ(LE32(2), index);
  ASSERT_TRUE(client.Get("changes.cha", records));
  ASSERT_EQ(32u, records.size());
  EXPECT_EQ(LE32(2), records.substr(16, 4));
  EXPECT_EQ(LE32(0x52), records.substr(24, 4));

  ASSERT_EQ("granted", client.Lock("a", 0, kToTheEnd));
  trace.Clear();
  EXPECT_EQ(zv::changelog::kIndexNotLocked, zv::changelog::LogMailboxChange("P:\\", 0x53, 16, 0));
  EXPECT_TRUE(trace.Has("LogMailboxChange - error locking changes.loc file P:\\changes.loc\n"))
      << trace.Text();
  std::string after;
  ASSERT_TRUE(client.Get("changes.cha", after));
  EXPECT_EQ(records, after);
}

TEST_P(SambaLockCases, ALockOfAKilledClientGoesWithIt) {
  ASSERT_EQ(0, zv::changelog::LogMailboxChange("P:\\", 0x51, 4, 0));
  SmbClient client(GetParam().share);
  ASSERT_NO_FATAL_FAILURE(HoldWhole(client, Name("changes.loc")));
  client.Kill();
  // The server closes the dead client's files when its connection drops,
  // well within the change log's budget of attempts.
  EXPECT_EQ(0, zv::changelog::LogMailboxChange("P:\\", 0x52, 16, 0));
}

// The untyped-file exports give the caller a handle; its region locks meet
// the client's locks both ways, disjoint ranges do not.
TEST_P(SambaLockCases, RegionLocksOfAnUntypedFile) {
  std::vector<std::uint8_t> f(600, 0);
  std::strcpy(reinterpret_cast<char*>(&f[72]), "P:\\shared.dat");
  zvSetCodingType(255);
  zvRewrite1(f.data(), 1);
  ASSERT_EQ(0, zvIOResult());
  std::int32_t h;
  std::memcpy(&h, f.data(), 4);
  std::string data(200, 'x');
  std::uint32_t done = 0;
  zvBlockWrite2(f.data(), data.data(), 200, &done);
  ASSERT_EQ(200u, done);

  ASSERT_EQ(1, zv::frame::LockRegion("", h, 100, 50));
  SmbClient client(GetParam().share);
  ASSERT_EQ(sambatest::kOplockNone, client.Open("a", Name("shared.dat")));
  EXPECT_EQ(kLockNotGranted, client.Lock("a", 120, 10));
  EXPECT_EQ(kLockNotGranted, client.Lock("a", 0, 101));
  EXPECT_EQ("granted", client.Lock("a", 0, 100)) << "a range beside the library's";
  std::string bytes;
  EXPECT_TRUE(client.Read("a", 100, 10, bytes))
      << "reads are not checked against the locks: " << client.last_answer;
  // A waiting request is held by the server until the library lets go.
  client.Send("lock a 140 20 wait");
  ASSERT_EQ("pending", client.Next());
  ASSERT_EQ(1, zv::frame::UnlockRegion("", h, 100, 50));
  EXPECT_EQ("granted", client.Next());

  // The other way round: the client's lock stops the library's attempt at
  // once, without a trace line and without moving the handle.
  zvSeek1(f.data(), 7);
  EXPECT_EQ(0, zv::frame::LockRegion("", h, 50, 10));
  EXPECT_EQ(7, zvFilePos1(f.data()));
  EXPECT_EQ(1, zv::frame::LockRegion("", h, 100, 40)) << "disjoint from the client's ranges";
  ASSERT_TRUE(client.Unlock("a", 0, 100));
  EXPECT_EQ(1, zv::frame::LockRegion("", h, 50, 10));
  EXPECT_EQ(kLockNotGranted, client.Lock("a", 55, 1));
  EXPECT_EQ(1, zv::frame::UnlockRegion("", h, 50, 10));
  EXPECT_EQ(1, zv::frame::UnlockRegion("", h, 100, 40));
  EXPECT_EQ("granted", client.Lock("a", 55, 1));
  EXPECT_EQ(0, zvClose1(f.data()));
  EXPECT_EQ("", trace.Text());
}

// The archive's append lock: from the index length to the end of the range.
TEST_P(SambaLockCases, ArchiveAppendLock) {
  std::vector<std::uint8_t> ext(zv::config::kExtGemSize, 0);
  zv::config::SetFolder(ext.data(), zv::config::Folder::kArchive, "P:\\arch\\");
  zv::config::PutText(ext.data(), zv::config::kGemCodingStr, "KLIC1234ABCDEFGH");
  zv::frame::Session().extGEM = ext.data();
  struct Unset {
    ~Unset() {
      zv::archive::CloseArchive(false);
      zv::frame::Session().extGEM = nullptr;
    }
  } unset;
  constexpr std::uint16_t kDay = 0x2788;  // 8 December 1999
  const std::string index = "arch/1999/12/08.ind";
  const std::uint64_t end = kToTheEnd - zv::archive::kVolumeHeaderSize;

  ASSERT_EQ(zv::archive::kArchiveOpen,
            zv::archive::OpenArchive(kDay, '@', zv::archive::kModeAppend, nullptr));
  SmbClient client(GetParam().share);
  ASSERT_EQ(sambatest::kOplockNone, client.Open("a", Name(index))) << client.last_answer;
  EXPECT_EQ(kLockNotGranted, client.Lock("a", zv::archive::kVolumeHeaderSize, end));
  EXPECT_EQ("granted", client.Lock("a", 0, zv::archive::kVolumeHeaderSize)) << "the header is not locked";
  ASSERT_TRUE(client.Unlock("a", 0, zv::archive::kVolumeHeaderSize));
  client.Send("lock a 12 " + std::to_string(end) + " wait");
  ASSERT_EQ("pending", client.Next());
  zv::archive::CloseArchive(true);
  ASSERT_EQ("granted", client.Next());

  // Now the client appends: the library's appender is turned away.
  EXPECT_EQ(zv::archive::kArchiveBusy,
            zv::archive::OpenArchive(kDay, '@', zv::archive::kModeAppend, nullptr));
  EXPECT_EQ(zv::archive::kArchiveOpen,
            zv::archive::OpenArchive(kDay, '@', zv::archive::kModeRewrite, nullptr))
      << "opening to read and rewrite headers takes no lock (a rewrite waits for the appender)";
  zv::archive::CloseArchive(false);
  ASSERT_TRUE(client.Unlock("a", zv::archive::kVolumeHeaderSize, end));
  EXPECT_EQ(zv::archive::kArchiveOpen,
            zv::archive::OpenArchive(kDay, '@', zv::archive::kModeAppend, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Shares, SambaLockCases,
                         ::testing::Values(ShareCase{"post", false}, ShareCase{"lower", true}),
                         [](const ::testing::TestParamInfo<ShareCase>& info) {
                           return std::string(info.param.share);
                         });

// Share settings: what a client may do beside a lock the library holds.
TEST_F(SambaLocks, ShareSettingsDecideWhetherTheLocksMeet) {
  sambatest::SmbClient post;
  ASSERT_TRUE(post.Put("pkbx.lzs", LE32(0x1000)));
  int h = zv::platform::Open("P:\\pkbx.lzs", zv::platform::kOpenReadWrite | zv::platform::kOpenBinary);
  ASSERT_GE(h, 0);
  ASSERT_EQ(1, zv::frame::LockRegion("", h, 0, kToTheEnd));
  struct Row {
    const char* share;
    const char* lock;  // the answer to a lock attempt
    bool reads;        // a read of the locked range succeeds
  };
  const Row rows[] = {
      {"post", kLockNotGranted, true},
      // Strict locking at its default checks every read of a file that no
      // oplock covers against the locks: a client that only reads the
      // counter or the change log fails while a writer holds it.
      {"strict", kLockNotGranted, false},
      // Without posix locking the client's locks stay inside Samba and
      // miss the library's.
      {"inside", "granted", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.share);
    SmbClient client(row.share);
    ASSERT_EQ(sambatest::kOplockNone, client.Open("a", "pkbx.lzs")) << client.last_answer;
    EXPECT_EQ(row.lock, client.Lock("a", 0, 4));
    std::string bytes;
    EXPECT_EQ(row.reads, client.Read("a", 0, 4, bytes)) << client.last_answer;
    if (row.reads)
      EXPECT_EQ(LE32(0x1000), bytes);
    else
      EXPECT_EQ(sambatest::kLockConflict, client.last_answer);
  }
  zv::frame::UnlockRegion("", h, 0, kToTheEnd);
  zv::platform::Close(h);
}

}  // namespace
