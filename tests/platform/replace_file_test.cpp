// Whole-file replacement: the target holds the old bytes or the new ones,
// whatever host call fails on the way, and no scratch file stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/syscalls.h"
#include "support/test_env.h"

namespace zv::platform {
namespace {

using zvtest::ReadHostFile;
using zvtest::WriteHostFile;

// Swaps single entries of the host call table for versions that fail on demand, then checks that
// replacing a file either succeeds completely or leaves the old bytes and no extra directory
// entry. Due decides when a hook fails, Hook hands out the table to patch, and the fixture puts
// the table back. The remaining tests cover time stamps, read-only targets, targets that are not
// plain files, and the scratch names.
int g_calls_left = 0;
// The counter gives the number of calls let through before failures start: 0 fails the first call,
// 2 fails the third. It keeps falling below zero, so every later call fails as well until it is
// set again.
bool Due() { return g_calls_left-- <= 0; }
#ifdef _WIN32
// The calls that take a path go on to the table they replaced (the tests'
// drive map); the others straight to the host. They fail with an I/O error.
HostCallTable g_prev;
HANDLE WINAPI FailOpen(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                       DWORD flags, HANDLE tmpl) {
  if (Due()) {
    ::SetLastError(ERROR_IO_DEVICE);
    return INVALID_HANDLE_VALUE;
  }
  return g_prev.create_file(path, access, share, sa, disposition, flags, tmpl);
}
BOOL WINAPI FailWrite(HANDLE h, LPCVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED o) {
  if (Due()) {
    // The count is cleared so that the caller cannot take a stale value for bytes written.
    if (done) *done = 0;
    ::SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  return ::WriteFile(h, buf, n, done, o);
}
// A short write: half the bytes, then the disk is full.
BOOL WINAPI ShortWrite(HANDLE h, LPCVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED o) {
  if (Due()) {
    // Success with a count of zero, and no error code set: the caller has to notice the missing
    // bytes itself.
    if (n < 2) {
      if (done) *done = 0;
      return TRUE;
    }
    return ::WriteFile(h, buf, n / 2, done, o);
  }
  return ::WriteFile(h, buf, n, done, o);
}
BOOL WINAPI FailFlush(HANDLE h) {
  if (Due()) {
    ::SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  return ::FlushFileBuffers(h);
}
BOOL WINAPI FailRenameOver(LPCSTR from, LPCSTR to, DWORD flags) {
  if (Due()) {
    ::SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  return g_prev.move_file_ex(from, to, flags);
}
HostCallTable& Hook() {
  // The copy has to be taken before an entry is overwritten, and from a table without these hooks;
  // otherwise FailOpen or FailRenameOver would forward to itself.
  g_prev = HostCalls();
  return HostCalls();
}
#else
int g_fail_errno = EIO;
ssize_t FailWrite(int fd, const void* buf, size_t n) {
  if (Due()) {
    errno = g_fail_errno;
    return -1;
  }
  return ::write(fd, buf, n);
}
// A short write: half the bytes, then the disk is full.
ssize_t ShortWrite(int fd, const void* buf, size_t n) {
  if (Due()) {
    // Every due call is short, so a caller that passes 9000 bytes and retries the rest gets 4500,
    // 2250, 1125, 562 and so on. Once a single byte remains it gets 0, with errno not set here.
    if (n < 2) return 0;
    return ::write(fd, buf, n / 2);
  }
  return ::write(fd, buf, n);
}
int FailFsync(int fd) {
  if (Due()) {
    errno = g_fail_errno;
    return -1;
  }
  return ::fsync(fd);
}
// When this fails the new bytes are already in the scratch file, so it is the case that shows
// whether a finished scratch file is cleaned up too.
int FailRenameOver(const char* from, const char* to) {
  if (Due()) {
    errno = g_fail_errno;
    return -1;
  }
  return ::rename(from, to);
}
int FailOpen(const char* path, int flags, mode_t mode) {
  if (Due()) {
    errno = g_fail_errno;
    return -1;
  }
  return ::open(path, flags, mode);
}
// No copy is kept here, because these hooks forward straight to the system calls and not to the
// previous table.
HostCallTable& Hook() { return HostCalls(); }
#endif

struct ReplaceFileFixture : ::testing::Test {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"F=" + dir.host + ";Z=/"};
  // Runs even when an ASSERT leaves a test early, and before drives and dir are destroyed, so no
  // failing hook outlives its test.
  ~ReplaceFileFixture() override { zvtest::RestoreHostCalls(); }
  // Counts everything directly in the scratch folder, whatever its name, so a leftover scratch
  // file shows without knowing what it is called.
  std::size_t Entries() {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.host)) ++n;
    return n;
  }
};

TEST_F(ReplaceFileFixture, ReplacesWithTimeAndCreatesMissing) {
  WriteHostFile(dir.host + "/a.zas", std::string(430, 'o'));
  std::string fresh(430, 'n');
  // The path is in upper case while the file on disk is a.zas. Had a second file A.ZAS been made,
  // a.zas would still hold the old bytes and the final count would be 4.
  ASSERT_EQ(ReplaceWholeFile("F:\\A.ZAS", fresh.data(), fresh.size(), 1000000000), 0) << Error();
  EXPECT_EQ(ReadHostFile(dir.host + "/a.zas"), fresh) << "the existing name keeps its letter case";
  FileStatus st;
  ASSERT_EQ(Stat("F:\\a.zas", st), 0);
  EXPECT_EQ(st.mtime, 1000000000);
  ASSERT_EQ(ReplaceWholeFile("F:\\new.bin", "xy", 2), 0);
  EXPECT_EQ(ReadHostFile(dir.host + "/new.bin"), "xy");
  ASSERT_EQ(ReplaceWholeFile("F:\\empty.bin", "", 0), 0);
  EXPECT_EQ(ReadHostFile(dir.host + "/empty.bin"), "");
  EXPECT_EQ(Entries(), 3u) << "no scratch file left";
}

// Both entry points, the Windows path and the host path, share the steps.
TEST_F(ReplaceFileFixture, FailureAnywhereLeavesTheOldFile) {
  // Old and new contents differ in both letter and length, so a truncated, partly overwritten or
  // mixed target cannot pass as the old one.
  const std::string old_bytes(5000, 'o');
  const std::string new_bytes(9000, 'n');
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each one patches a
    // single entry, so a row tests one failing step.
    void (*install)();
    int err;
  } rows[] = {
#ifdef _WIN32
      {"open", [] { Hook().create_file = FailOpen; }, 5},
      {"write EIO", [] { Hook().write_file = FailWrite; }, 5},
      {"short write", [] { Hook().write_file = ShortWrite; }, kErrNoSpc},
      {"flush", [] { Hook().flush_file_buffers = FailFlush; }, 5},
      {"rename", [] { Hook().move_file_ex = FailRenameOver; }, 5},
#else
      {"open", [] { Hook().open = FailOpen; }, 5},
      {"write EIO", [] { Hook().write = FailWrite; }, 5},
      {"short write", [] { Hook().write = ShortWrite; }, kErrNoSpc},
      {"fsync", [] { Hook().fsync = FailFsync; }, 5},
      {"rename", [] { Hook().rename_over = FailRenameOver; }, 5},
#endif
  };
  const std::string host_target = dir.host + "/t.dat";
  for (bool host : {false, true})
    for (const Row& r : rows) {
      const std::string name = std::string(host ? "host path, " : "") + r.name;
      // The target is written again for each of the ten runs, so one failure cannot spoil the next
      // row.
      WriteHostFile(host_target, old_bytes);
      // The previous hook must be gone before install runs, since Hook may copy the current table.
      // The counter is 0, so the first call of the patched kind already fails.
      zvtest::RestoreHostCalls();
      g_calls_left = 0;
      r.install();
      // Clears any earlier error, so the code checked below comes from this replacement.
      SetError(0);
      int result = host ? ReplaceHostFile(host_target.c_str(), new_bytes.data(), new_bytes.size())
                        : ReplaceWholeFile("F:\\t.dat", new_bytes.data(), new_bytes.size());
      zvtest::RestoreHostCalls();
      EXPECT_EQ(result, -1) << name;
      EXPECT_EQ(Error(), r.err) << name;
      EXPECT_EQ(ReadHostFile(host_target), old_bytes) << name;
      EXPECT_EQ(Entries(), 1u) << name << ": the scratch file is removed";
    }
}

#ifdef _WIN32
TEST_F(ReplaceFileFixture, HostPathReplacesFilesOnly) {
  const std::string target = dir.host + "/out.bin";
  WriteHostFile(target, "old");
  // The attribute is cleared again further down because Windows refuses to delete a read-only
  // file.
  ASSERT_TRUE(::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(ReplaceHostFile(target.c_str(), "new bytes", 9, 1000000000), 0) << Error();
  EXPECT_EQ(ReadHostFile(target), "new bytes");
  FileStatus st;
  ASSERT_EQ(Stat("F:\\out.bin", st), 0);
  EXPECT_EQ(st.mtime, 1000000000);
  const DWORD attributes = ::GetFileAttributesA(target.c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u) << "a read-only file stays read-only";
  ::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  std::filesystem::create_directory(dir.host + "/sub");
  EXPECT_EQ(ReplaceHostFile((dir.host + "/sub").c_str(), "x", 1), -1) << "a folder is not replaced";
  EXPECT_EQ(Error(), kErrAccess);
  EXPECT_EQ(Entries(), 2u) << "no scratch file left";
}
#else
TEST_F(ReplaceFileFixture, HostPathReplacesFilesOnly) {
  const std::string target = dir.host + "/out.bin";
  WriteHostFile(target, "old");
  ::chmod(target.c_str(), 0444);
  // Renaming over a file needs write permission on the folder and not on the file, so mode 0444
  // does not stop the replacement. The new file has to be given the old mode, though, which the
  // check below tests.
  ASSERT_EQ(ReplaceHostFile(target.c_str(), "new bytes", 9, 1000000000), 0) << Error();
  EXPECT_EQ(ReadHostFile(target), "new bytes");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  // 0222 covers the write bits of owner, group and others: 0444 gives 0, while 0644 would give
  // 0200.
  EXPECT_EQ(st.st_mode & 0222, 0u) << "a read-only file stays read-only";
  std::filesystem::create_directory(dir.host + "/sub");
  EXPECT_EQ(ReplaceHostFile((dir.host + "/sub").c_str(), "x", 1), -1) << "a folder is not replaced";
  EXPECT_EQ(Error(), kErrAccess);
  // A rename over the device node would put a plain file in its place, so the next line checks
  // that it is still a character device.
  EXPECT_EQ(ReplaceHostFile("/dev/null", "x", 1), -1) << "nor is a device";
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_EQ(Entries(), 2u) << "no scratch file left";
}
#endif

TEST_F(ReplaceFileFixture, ScratchNamesAreDistinctAndMatchNoScanMask) {
  char a[260], b[260];
  ASSERT_TRUE(TempNameBeside("F:\\queue\\0000abcd.zas", a, sizeof a));
  ASSERT_TRUE(TempNameBeside("F:\\queue\\0000abcd.zas", b, sizeof b));
  EXPECT_STRNE(a, b);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(std::string(a).rfind("F:\\queue\\~zv", 0), 0u) << a;
  for (const char* mask : {"*.zas", "*.dop", "*.ad?", "*.osc", "*.dat", "*.ind", "*.cha", "*.msg", "????????.*"})
    EXPECT_FALSE(WildcardMatch(mask, a + 9)) << mask << " matches " << a;
  // The folder takes 9 characters and ~zv another 3, which fills all 12 bytes and leaves no room
  // for the terminator, so the call has to fail.
  char small[12];
  EXPECT_FALSE(TempNameBeside("F:\\queue\\x", small, sizeof small));
  EXPECT_EQ(Error(), kErrNoEnt);
}

}  // namespace
}  // namespace zv::platform
