// Archive volumes: naming, opening and creation with every result, the
// append lock, the index walk and its cache, archived headers in place,
// roll-back, and what a killed appender leaves behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "archive/archive_receipt.h"
#include "archive/archive_volume.h"
#include "archive/implode.h"
#include "archive/archiving.h"
#include "archive_env.h"
#include "frame/byte_order.h"
#include "config/gem_record.h"
#include "frame/crc32.h"
#include "frame/wait_lock.h"
#include "platform/platform.h"
#include "platform/syscalls.h"
#include "support/processes.h"
#include "volume_image.h"

using namespace zv::archive;
using archivetest::ArchiveEnv;
using archivetest::Bytes;
using archivetest::kDay;

namespace {

// Handed to OpenArchive as its work buffer. The test that stores a file through AppendFileMember
// opens with it; several tests that append header members pass nullptr instead and still expect
// kMemberDone.
unsigned char g_work[kImplodeWorkSize];

// googletest builds a new fixture object for each test, so changes a test makes to `env` end with
// it. The volume state behind Volume() and the host call table are process-wide and must be put
// back by TearDown.
struct VolumeTest : ::testing::Test {
  ArchiveEnv env;
  // Runs even when an ASSERT has left the test early, possibly with a volume open and a failing
  // host call installed. The real calls are restored first so that the roll-back in
  // CloseArchive(false) does not run through the failing ones.
  void TearDown() override {
    zv::platform::ResetHostCalls();
    CloseArchive(false);
  }
  std::string Dat(char part = '@') const { return env.VolumeFile(kDay, part, "dat"); }
  std::string Ind(char part = '@') const { return env.VolumeFile(kDay, part, "ind"); }
  // A committed volume holding `headers` archived header members.
  void MakeVolume(int headers, char part = '@') {
    // An ASSERT inside a void helper leaves the helper alone; the calling test carries on after
    // it.
    ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, static_cast<std::uint8_t>(part), kModeAppend, g_work));
    for (int i = 0; i < headers; ++i) {
      // Numbers run up from 0x100, so the first member is named 00000100.ZAS, which
      // ArchivedHeaderInPlace relies on.
      ZAS z = env.Consignment(0x100 + i);
      ASSERT_EQ(kMemberDone, AppendHeaderMember(z));
    }
    CloseArchive(true);
  }
  std::uint64_t Size(const std::string& p) const { return std::filesystem::file_size(p); }
  // Adds raw bytes behind the end of a closed file by rewriting it whole. It goes past the archive
  // code, so the tail need not be a valid entry or member.
  void Append(const std::string& host, const std::string& bytes) const {
    zvtest::WriteHostFile(host, zvtest::ReadHostFile(host) + bytes);
  }
};

// Just the capitals give a suffix, in lower case: 'C' turns "08." into "08c.". Each other byte in
// the table, lower-case 'a' and the path characters included, falls back to the plain name of the
// day. The base ends in the dot, ready for an extension.
TEST_F(VolumeTest, NamesOfTheParts) {
  struct Row {
    std::uint8_t part;
    const char* base;
  };
  const Row rows[] = {
      {'@', "C:\\arch\\1999\\12\\08."}, {0, "C:\\arch\\1999\\12\\08."},   {'C', "C:\\arch\\1999\\12\\08c."},
      {'Z', "C:\\arch\\1999\\12\\08z."}, {'0', "C:\\arch\\1999\\12\\08."}, {'\\', "C:\\arch\\1999\\12\\08."},
      {'.', "C:\\arch\\1999\\12\\08."},  {'a', "C:\\arch\\1999\\12\\08."},
  };
  for (const Row& row : rows) {
    char month[260], base[260];
    ASSERT_TRUE(VolumeNames("C:\\arch\\", kDay, row.part, month, base));
    EXPECT_STREQ("C:\\arch\\1999\\12", month);
    EXPECT_STREQ(row.base, base) << "part " << int(row.part);
  }
  // '@' and 0 both stand for the unlettered volume, so both lead to 'A'. 'Z' has no successor and
  // answers 0, which is also a name of the unlettered volume, so a caller must test for it before
  // using it as a part.
  EXPECT_EQ('A', NextPartLetter('@'));
  EXPECT_EQ('A', NextPartLetter(0));
  EXPECT_EQ('C', NextPartLetter('B'));
  EXPECT_EQ(0, NextPartLetter('Z'));
}

TEST_F(VolumeTest, CreatesFoldersAndHeaders) {
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeAppend, nullptr));
  CloseArchive(true);
  // The 12-byte header is a length byte of 8, eight characters, a zero byte and the two-byte date
  // word at offset 10. The explicit length 12 keeps the string from ending at the zero byte.
  EXPECT_EQ(std::string("\x08QUORVANI\x00\x88\x27", 12), zvtest::ReadHostFile(Ind()));
  EXPECT_EQ(std::string("\x08QUORVANA\x00\x88\x27", 12), zvtest::ReadHostFile(Dat()));
  // The at-sign and NUL name one volume.
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, 0, kModeRewrite, nullptr));
  CloseArchive(true);
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, 'C', kModeAppend, nullptr));
  CloseArchive(true);
  EXPECT_TRUE(zvtest::HostFileExists(Dat('C')));
  EXPECT_TRUE(zvtest::HostFileExists(Ind('C')));
  // No scratch file is left beside them.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(env.MonthDir(kDay))) files += e.is_regular_file();
  // Two parts, each with one .dat and one .ind.
  EXPECT_EQ(4, files);
}

TEST_F(VolumeTest, ResultsOfTheOpen) {
  // Mode 1 on a day without a volume creates nothing: 15 without the month
  // folder, 14 with it.
  EXPECT_EQ(kArchiveNoMonth, OpenArchive(kDay, '@', kModeRewrite, nullptr));
  EXPECT_FALSE(std::filesystem::exists(env.archive + "/1999"));
  std::filesystem::create_directories(env.MonthDir(kDay));
  EXPECT_EQ(kArchiveMissing, OpenArchive(kDay, '@', kModeRewrite, nullptr));
  EXPECT_TRUE(std::filesystem::is_empty(env.MonthDir(kDay)));
  MakeVolume(1);
  struct Row {
    const char* name;
    std::function<void()> damage;
    int mode;
    int want;
  };
  // Kept in memory so that each row starts from the same intact pair; the damage done by one row
  // must not reach the next.
  std::string good_dat = zvtest::ReadHostFile(Dat()), good_ind = zvtest::ReadHostFile(Ind());
  // Each row harms one file in one way. The text rows replace the first 9 bytes, length byte and
  // name, and the date row changes offsets 10 and 11 from 88 27 to 89 27. The last row leaves 7 of
  // the 12 header bytes.
  const Row rows[] = {
      {"good", [] {}, kModeRewrite, kArchiveOpen},
      {"data file without its index", [&] { std::filesystem::remove(Ind()); }, kModeAppend, kArchiveUnusable},
      {"index text", [&] { zvtest::WriteHostFile(Ind(), "\x08QUORVANX" + good_ind.substr(9)); }, kModeRewrite,
       kArchiveUnusable},
      {"data text", [&] { zvtest::WriteHostFile(Dat(), "\x08QUORVANI" + good_dat.substr(9)); }, kModeAppend,
       kArchiveUnusable},
      {"date word of another day",
       [&] { zvtest::WriteHostFile(Dat(), good_dat.substr(0, 10) + std::string("\x89\x27", 2) + good_dat.substr(12)); },
       kModeRewrite, kArchiveUnusable},
      {"short data header", [&] { zvtest::WriteHostFile(Dat(), good_dat.substr(0, 7)); }, kModeAppend,
       kArchiveUnusable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zvtest::WriteHostFile(Dat(), good_dat);
    zvtest::WriteHostFile(Ind(), good_ind);
    row.damage();
    EXPECT_EQ(row.want, OpenArchive(kDay, '@', row.mode, nullptr));
    // An index handle is held exactly when the result is kArchiveOpen; a refused open must leave
    // none behind.
    EXPECT_EQ(row.want == kArchiveOpen, Volume().IndexHandle >= 0);
    CloseArchive(true);
  }
  // Comes last because the emptied folder setting stays in force for the rest of this test.
  env.ext[zv::config::kFolders[2].path.offset] = 0;
  EXPECT_EQ(kArchiveNoFolder, OpenArchive(kDay, '@', kModeAppend, nullptr));
}

// Opens fail where the host refuses: the data file, a created file, a
// header write.
const char* g_fail_suffix = nullptr;
// Zero refuses every open of a path with the suffix. With O_CREAT set here, just the creating
// opens fail and a plain open of the same name still reaches the host.
int g_fail_open_flags = 0;
bool g_fail_header_write = false;
// Stands in for the host's open. It compares the end of the path, so it works wherever the test
// folder lies, and sets errno as a real refusal would.
int FailingOpen(const char* path, int flags, mode_t mode) {
  std::string p(path);
  if (g_fail_suffix && p.size() >= std::strlen(g_fail_suffix) &&
      p.compare(p.size() - std::strlen(g_fail_suffix), std::string::npos, g_fail_suffix) == 0 &&
      (g_fail_open_flags == 0 || (flags & g_fail_open_flags))) {
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags, mode);
}
// Latched by the first short header write, so that a retry for the remaining bytes fails too, as
// on a disk that stays full.
bool g_disk_full = false;
ssize_t FailingHeaderWrite(int fd, const void* buf, size_t count) {
  if (g_disk_full) {
    errno = ENOSPC;
    return -1;
  }
  // A count of 12 marks a file header. Five bytes are written and reported, and the next write,
  // for the other seven or anything else, gets ENOSPC.
  if (g_fail_header_write && count == 12) {
    g_disk_full = true;
    return ::write(fd, buf, 5);
  }
  return ::write(fd, buf, count);
}

TEST_F(VolumeTest, ResultsOfHostFailures) {
  struct Row {
    const char* name;
    const char* suffix;
    int flags;
    bool header_write;
    bool existing;
    int want;
  };
  // The suffix picks the step that fails. Creation of the data file is caught at ".tmp", since it
  // is built under a scratch name. The last two rows need an existing volume and fail its plain
  // opens; an index that cannot be opened is reported as busy, not as a failure of its own.
  const Row rows[] = {
      {"index cannot be created", ".ind", O_CREAT, false, false, kArchiveCreateFailed},
      {"data file cannot be created", ".tmp", O_CREAT, false, false, kArchiveCreateFailed},
      {"header write short", nullptr, 0, true, false, kArchiveHeaderShort},
      {"data file cannot be opened", ".dat", 0, false, true, kArchiveDataFailed},
      {"index cannot be opened", ".ind", 0, false, true, kArchiveBusy},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(env.archive + "/1999");
    // Has to run before the failing calls are installed, or the volume could not be built.
    if (row.existing) MakeVolume(1);
    g_fail_suffix = row.suffix;
    g_fail_open_flags = row.flags;
    g_fail_header_write = row.header_write;
    g_disk_full = false;
    zv::platform::HostCalls().open = FailingOpen;
    zv::platform::HostCalls().write = FailingHeaderWrite;
    EXPECT_EQ(row.want, OpenArchive(kDay, '@', kModeAppend, nullptr));
    // Restored before the checks, so that what follows in this row and the set-up of the next use
    // the real host.
    zv::platform::ResetHostCalls();
    EXPECT_LT(Volume().IndexHandle, 0);
    EXPECT_LT(Volume().DataHandle, 0);
    // No data file ever appears without its header.
    if (!row.existing && zvtest::HostFileExists(Dat())) {
      EXPECT_EQ(12u, Size(Dat()));
    }
  }
}

TEST_F(VolumeTest, SecondAppenderIsBusy) {
  MakeVolume(2);
  std::string ind_win = "C:\\arch\\1999\\12\\08.ind";
  {
    zvtest::LockHolder other(ind_win, static_cast<std::uint32_t>(Size(Ind())));
    ASSERT_TRUE(other.locked);
    EXPECT_EQ(kArchiveBusy, OpenArchive(kDay, '@', kModeAppend, nullptr));
    // Rewriting in place takes no lock.
    EXPECT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeRewrite, nullptr));
    CloseArchive(true);
  }
  // One process, two handles: the locks are per handle.
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeAppend, nullptr));
  int h = zv::platform::Open(ind_win.c_str(), zv::platform::kOpenReadWrite);
  ASSERT_GE(h, 0);
  EXPECT_EQ(0, zv::frame::LockRegion("", h, 12, 0x7FFFFFFF));
  // Under classic POSIX record locks, closing any descriptor of a file drops all locks the process
  // holds on it. Opening and closing a second handle here shows whether the appender's lock
  // survives that.
  zv::platform::Close(h);
  // Closing that other handle has not dropped the appender's lock.
  int ok = zvtest::RunInChildren(1, [&](int) {
    // The child's copy of the state names the parent's open files: it is
    // dropped, not closed.
    Volume() = VolumeState{};
    // The child answers 0 for success, which means it was turned away because the parent still
    // holds the volume.
    return OpenArchive(kDay, '@', kModeAppend, nullptr) == kArchiveBusy ? 0 : 1;
  });
  EXPECT_EQ(1, ok);
  CloseArchive(true);
}

TEST_F(VolumeTest, RollBackRestoresBothLengths) {
  MakeVolume(2);
  std::uint64_t dat = Size(Dat()), ind = Size(Ind());
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeAppend, nullptr));
  ZAS z = env.Consignment(0x999);
  ASSERT_EQ(kMemberDone, AppendHeaderMember(z));
  EXPECT_GT(Size(Dat()), dat);
  // Closing with false cuts both files back to the lengths noted at the open, although the member
  // had been appended in full.
  CloseArchive(false);
  EXPECT_EQ(dat, Size(Dat()));
  EXPECT_EQ(ind, Size(Ind()));
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeAppend, nullptr));
  ASSERT_EQ(kMemberDone, AppendHeaderMember(z));
  CloseArchive(true);
  // One header member adds two index entries of 17 bytes, a named one and its identifier entry: 2
  // * 17 = 34.
  EXPECT_EQ(ind + 34, Size(Ind()));
  EXPECT_EQ(dat + 459, Size(Dat()));
}

// Another appender commits between the first measure of the index and the
// lock: the roll-back point is taken with the lock held.
bool g_commit_between = false;
// The lock call that was in place before the hook, so that CommitThenLock can pass every request
// on to it.
int (*g_real_lock)(int, int, struct flock*) = nullptr;
int CommitThenLock(int fd, int cmd, struct flock* lock) {
  if (g_commit_between && lock->l_type == F_WRLCK) {
    // Cleared before the fork, so the commit happens once and the child's copy of the flag is
    // already off.
    g_commit_between = false;
    pid_t pid = fork();
    if (pid == 0) {
      zv::platform::ResetHostCalls();
      // The child inherits the parent's half-open volume. Overwriting the state forgets those
      // handles without closing or rolling back anything through them.
      Volume() = VolumeState{};
      if (OpenArchive(kDay, '@', kModeAppend, nullptr) != kArchiveOpen) _exit(1);
      ZAS z;
      std::memset(&z, 0, sizeof z);
      z.CisloZasilky = 0x777;
      int r = AppendHeaderMember(z);
      CloseArchive(true);
      // _exit leaves without running exit handlers or flushing stdio buffers copied from the
      // parent test process.
      _exit(r == 0 ? 0 : 2);
    }
    int status = 0;
    // The parent goes on to its lock only after the child has committed and gone, which fixes the
    // order of the two appenders.
    waitpid(pid, &status, 0);
    // A child that failed makes the lock request itself fail, so the test does not go on as if a
    // commit had happened.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  }
  return g_real_lock(fd, cmd, lock);
}

// One header makes an index of 12 + 34 = 46 bytes, and the child's commit brings it to 80. The
// parent's roll-back must return to 80; a length measured before the lock would be 46 and would
// cut off the child's committed member.
TEST_F(VolumeTest, LengthsAreMeasuredUnderTheLock) {
  MakeVolume(1);
  g_real_lock = zv::platform::HostCalls().fcntl_lock;
  g_commit_between = true;
  zv::platform::HostCalls().fcntl_lock = CommitThenLock;
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeAppend, nullptr));
  zv::platform::ResetHostCalls();
  // Taken after the open, so these lengths already include what the child committed.
  std::uint64_t ind = Size(Ind()), dat = Size(Dat());
  ZAS z = env.Consignment(0x888);
  ASSERT_EQ(kMemberDone, AppendHeaderMember(z));
  CloseArchive(false);
  EXPECT_EQ(ind, Size(Ind()));
  EXPECT_EQ(dat, Size(Dat()));
  auto report = archivetest::CheckVolume(Dat(), Ind(), kDay);
  EXPECT_TRUE(report.faults.empty()) << report.Faults();
  ASSERT_EQ(2u, report.members.size());
  EXPECT_EQ("00000777.ZAS", report.members[1].name);
}

TEST_F(VolumeTest, WalkDeliversWholeEntriesOnly) {
  // 3 entries and 200 entries (one cache block), each followed by the first
  // 5 bytes of an entry being written.
  for (int headers : {1, 100}) {
    SCOPED_TRACE(headers);
    std::filesystem::remove_all(env.archive + "/1999");
    MakeVolume(headers);
    // The literal is split because a hex escape takes in every hex digit that follows; unsplit,
    // the zeros would become part of it.
    Append(Ind(), std::string("\x0C" "0000", 5));
    ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeRewrite, nullptr));
    IndexCursor c;
    // Filled with junk to show that FirstIndexEntry sets up the cursor by itself and needs no
    // cleared one.
    std::memset(&c, 0xAA, sizeof c);
    int n = 0, names = 0;
    for (int r = FirstIndexEntry(c); r == 0; r = NextIndexEntry(c)) {
      ++n;
      // Identifier entries have an empty name. Each header contributes one named and one unnamed
      // entry, so 100 headers give 200 entries and 100 names.
      if (c.Entry.Name[0] != 0) {
        ++names;
        EXPECT_EQ(12, c.Entry.Name[0]);
        EXPECT_LT(EntryOffset(c.Entry), Size(Dat()));
      }
    }
    EXPECT_EQ(2 * headers, n);
    EXPECT_EQ(headers, names);
    EXPECT_EQ(0, c.Entry.Name[0]) << "the end empties the name";
    // Asking again after the end answers 1 again and does not start over or deliver the torn
    // entry.
    EXPECT_EQ(1, NextIndexEntry(c));
    CloseArchive(true);
  }
}

// Two headers make an index of 12 + 4 * 17 = 80 bytes, and the torn entry makes it 86. Behind the
// header that is 74 bytes, four whole entries and 6 left over, which the open cuts. The 100 stray
// data bytes belong to no entry and go too, before anything is appended.
TEST_F(VolumeTest, AppenderCutsWhatAKilledAppenderLeft) {
  MakeVolume(2);
  std::uint64_t ind = Size(Ind()), dat = Size(Dat());
  Append(Ind(), std::string("\x0C" "00000", 6));
  Append(Dat(), std::string(100, 'x'));
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeAppend, nullptr));
  EXPECT_EQ(ind, Size(Ind()));
  EXPECT_EQ(dat, Size(Dat()));
  ZAS z = env.Consignment(0x555);
  ASSERT_EQ(kMemberDone, AppendHeaderMember(z));
  CloseArchive(true);
  auto report = archivetest::CheckVolume(Dat(), Ind(), kDay);
  EXPECT_TRUE(report.faults.empty()) << report.Faults();
  EXPECT_EQ(3u, report.members.size());
}

// The entries after the last identifier entry are cut by the next appender
// when they are what an archiving that did not finish leaves: one
// consignment's name entries, its header at most as the last, whole members
// back to back. Whatever else a volume holds there (written by another
// program, or damaged) stays and reads as before. The receipt marks a
// header only where the appender keeps it.
TEST_F(VolumeTest, AppenderCutsOnlyAConsignmentLeftUnfinished) {
  using archivetest::AddHeader;
  using archivetest::AddMember;
  using archivetest::AddNameEntry;
  using archivetest::VolumeImage;
  const Bytes letter(700, 'l'), addresses(90, 'a');
  // A finished consignment: a document member, then the header through AddHeader, which also
  // writes the identifier entry that closes it.
  auto whole = [&](VolumeImage& v, std::uint32_t id) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.DOP", id);
    AddMember(v, name, letter, false);
    AddHeader(v, archivetest::ZasRecord(id, "00000007", "0000002A"), id);
  };
  // The header stored as an ordinary member, without the identifier entry. That missing entry is
  // what makes a consignment count as unfinished.
  auto header_alone = [&](VolumeImage& v, std::uint32_t id) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.ZAS", id);
    AddMember(v, name, archivetest::ZasRecord(id, "00000007", "0000002A"), false);
  };
  enum Cut { kNone, kBackToA, kAll };  // what the appender cuts: nothing, back to the end of 0xA, every entry
  struct Row {
    const char* name;
    std::function<void(VolumeImage&)> build;
    Cut cut;
    std::uint32_t receipt;   // the consignment whose receipt is recorded
    int marked;              // what the receipt answers
  };
  // In the first row the entries behind 0xA's identifier entry all belong to 0xB, so they are cut
  // and 0xB's receipt answers 0. In the fourth row 0xA comes last, so 0xB lies before the last
  // identifier entry, stays, and answers 1. Offset 12 is the first member behind the data header,
  // which belongs to 0xA; an offset equal to the data size has no member at all.
  const Row rows[] = {
      {"header without its identifier entry",
       [&](VolumeImage& v) { whole(v, 0xA); AddMember(v, "0000000B.DOP", letter, false); header_alone(v, 0xB); },
       kBackToA, 0xB, 0},
      {"members without their header",
       [&](VolumeImage& v) { whole(v, 0xA); AddMember(v, "0000000B.DOP", letter, false); AddMember(v, "0000000B.ADR", addresses, false); },
       kBackToA, 0xA, 1},
      {"the first consignment unfinished",
       [&](VolumeImage& v) { AddMember(v, "0000000B.DOP", letter, false); header_alone(v, 0xB); },
       kAll, 0xB, 0},
      {"an unfinished one before whole ones",
       [&](VolumeImage& v) { AddMember(v, "0000000B.DOP", letter, false); header_alone(v, 0xB); whole(v, 0xA); },
       kNone, 0xB, 1},
      {"a program that writes no identifier entries",
       [&](VolumeImage& v) { header_alone(v, 0xA); header_alone(v, 0xB); },
       kNone, 0xB, 1},
      {"members of two consignments",
       [&](VolumeImage& v) { whole(v, 0xA); AddMember(v, "0000000B.DOP", letter, false); AddMember(v, "0000000C.DOP", letter, false); },
       kNone, 0xA, 1},
      {"an entry naming a member the index keeps",
       [&](VolumeImage& v) { whole(v, 0xA); AddNameEntry(v, "0000000B.DOP", 12); },
       kNone, 0xA, 1},
      {"an entry naming no whole member",
       [&](VolumeImage& v) { whole(v, 0xA); AddNameEntry(v, "0000000B.DOP", static_cast<std::uint32_t>(v.data.size())); },
       kNone, 0xA, 1},
  };
  const std::string coding(zv::config::View(env.ext.data(), zv::config::kGemCodingStr));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(env.archive + "/1999");
    std::filesystem::create_directories(env.MonthDir(kDay));
    // The three possible outcomes: `image` as built, `kept` with 0xA alone, and `empty` with the
    // two file headers.
    VolumeImage kept = archivetest::NewVolume(), image = archivetest::NewVolume(), empty = archivetest::NewVolume();
    whole(kept, 0xA);
    row.build(image);
    // Drops the four characters ".dat", leaving the base that both files share.
    const std::string base = Dat().substr(0, Dat().size() - 4);
    archivetest::WriteVolume(base, image, coding);
    ZAS receipt = env.Consignment(row.receipt);
    receipt.RefVytvoreno = archivetest::kDayTime;
    receipt.CastArchivu = '@';
    receipt.Potvrzeno = 0x2B8C6A21;
    // Recorded before any appender has opened the volume, so the answer must foresee the cut: a
    // header about to be removed must not be reported as marked.
    EXPECT_EQ(row.marked, RecordReceiptInArchive(receipt));

    ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeAppend, g_work));
    CloseArchive(true);
    const VolumeImage& left = row.cut == kNone ? image : row.cut == kBackToA ? kept : empty;
    // Lengths are compared, not contents, because recording a receipt may have changed bytes
    // inside a header.
    EXPECT_EQ(left.index.size(), Size(Ind()));
    EXPECT_EQ(left.data.size(), Size(Dat()));
  }
}

// The disk fills up in the middle of an index entry.
ssize_t HalfAnEntry(int fd, const void* buf, size_t count) {
  // 17 bytes is one index entry. Eight of them reach the file, then the hook replaces itself with
  // one that always fails, so the remaining nine cannot be written by a retry.
  if (count == 17) {
    ssize_t n = ::write(fd, buf, 8);
    zv::platform::HostCalls().write = [](int, const void*, size_t) -> ssize_t {
      errno = ENOSPC;
      return -1;
    };
    return n;
  }
  return ::write(fd, buf, count);
}

TEST_F(VolumeTest, ShortIndexWriteLeavesWholeEntries) {
  MakeVolume(1);
  std::uint64_t ind = Size(Ind());
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeAppend, g_work));
  IndexEntry e;
  std::memset(&e, 0, sizeof e);
  e.Name[0] = 1;
  e.Name[1] = 'X';
  zv::platform::HostCalls().write = HalfAnEntry;
  // The failed append answers -6 and has already taken the eight bytes back, as the size check
  // shows before any close. A torn entry left in place would shift all later entries off their
  // 17-byte steps.
  EXPECT_EQ(-6, AppendIndexEntry(e));
  zv::platform::ResetHostCalls();
  EXPECT_EQ(ind, Size(Ind()));
  CloseArchive(true);
}

TEST_F(VolumeTest, OrphanIndexStartsAfresh) {
  MakeVolume(3);
  std::filesystem::remove(Dat());
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeAppend, nullptr));
  // The index held 12 + 3 * 34 = 114 bytes whose offsets point into a data file that is gone. It
  // is cut to its 12-byte header, and that is also the new roll-back point.
  EXPECT_EQ(12, Volume().IndexLengthAtOpen);
  ZAS z = env.Consignment(0x444);
  ASSERT_EQ(kMemberDone, AppendHeaderMember(z));
  CloseArchive(true);
  auto report = archivetest::CheckVolume(Dat(), Ind(), kDay);
  EXPECT_TRUE(report.faults.empty()) << report.Faults();
  ASSERT_EQ(1u, report.members.size());
  EXPECT_EQ("00000444.ZAS", report.members[0].name);
}

TEST_F(VolumeTest, ArchivedHeaderInPlace) {
  MakeVolume(1);
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeAppend, g_work));
  // A stored member that is not a header, under the name of one.
  IndexEntry fake;
  std::memset(&fake, 0, sizeof fake);
  fake.Name[0] = 12;
  std::memcpy(fake.Name + 1, "00000100.ZAS", 12);
  // Read before the append, since the end of the data is where the next member will begin. `fake`
  // thus carries a header's name with the offset of the 500-byte member.
  std::uint32_t other = static_cast<std::uint32_t>(DataEnd());
  zv::frame::PutLE32(fake.Offset, other);
  std::string path = env.Base(0x100) + ".dop";
  env.Companion(0x100, "dop", Bytes(500, 'q'));
  ASSERT_EQ(kMemberDone, AppendFileMember(path.c_str(), "00000100.ZAS"));
  CloseArchive(true);

  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeRewrite, nullptr));
  IndexCursor c;
  ASSERT_EQ(0, FirstIndexEntry(c));
  ZAS z;
  // 430 is the length of the header record; both the read and the write report it on success and 0
  // on refusal.
  ASSERT_EQ(430, ReadArchivedHeader(c.Entry, z));
  EXPECT_EQ(0x100u, z.CisloZasilky);
  z.Potvrzeno = 0x12345678;
  EXPECT_EQ(430, WriteArchivedHeader(c.Entry, z));
  // The entry of the 500-byte member is refused both ways.
  EXPECT_EQ(0, ReadArchivedHeader(fake, z));
  EXPECT_EQ(0, WriteArchivedHeader(fake, z));
  CloseArchive(true);
  auto report = archivetest::CheckVolume(Dat(), Ind(), kDay);
  EXPECT_TRUE(report.faults.empty()) << report.Faults();
  ASSERT_EQ(2u, report.members.size());
  // Potvrzeno lies at offset 228 of the record, low byte first. The untouched 500 bytes checked
  // next show that the rewrite stayed within its own member.
  EXPECT_EQ(0x12345678u, zv::frame::GetLE32(report.members[0].data.data() + 228));
  EXPECT_EQ(Bytes(500, 'q'), report.members[1].data);
}

// Names are a length byte followed by characters. Case is ignored for ASCII letters but not for
// bytes such as E1 and C1. Two identical names of length 13 still answer 0, because a member name
// has at most 12 characters.
TEST_F(VolumeTest, SameMemberName) {
  struct Row {
    std::string a, b;
    int want;
  };
  const Row rows[] = {
      {"\x0C" "00001a2b.zas", "\x0C" "00001A2B.ZAS", 1},
      {"\x03" "ABC", "\x03" "abc", 1},
      {"\x03" "ABC", "\x04" "ABCD", 0},
      {"\x00", "\x00", 1},
      {std::string("\x0D") + "0000000000000", std::string("\x0D") + "0000000000000", 0},
      {"\x01\xE1", "\x01\xC1", 0},
  };
  for (const Row& row : rows) {
    // Zero-filled, with room for a length byte and 13 characters. The "\x00" row makes an empty
    // std::string, so its length byte of 0 comes from this fill.
    Bytes a(14, 0), b(14, 0);
    std::memcpy(a.data(), row.a.data(), row.a.size() < 14 ? row.a.size() : 14);
    std::memcpy(b.data(), row.b.data(), row.b.size() < 14 ? row.b.size() : 14);
    EXPECT_EQ(row.want, SameMemberName(a.data(), b.data())) << row.a << " / " << row.b;
  }
}

}  // namespace
