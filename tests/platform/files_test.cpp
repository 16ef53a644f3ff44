// File handles: run-time flags, text mode, error numbers, and failures of
// the host injected through the call table.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/syscalls.h"
#include "support/processes.h"
#include "support/test_env.h"

namespace zv::platform {
namespace {

using zvtest::ReadHostFile;
using zvtest::WriteHostFile;

struct FilesFixture : ::testing::Test {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"F=" + dir.host + ";Z=/"};
  ~FilesFixture() override { zvtest::RestoreHostCalls(); }
};

TEST_F(FilesFixture, OpenFlagsTable) {
  WriteHostFile(dir.host + "/exists.bin", "0123456789");
  std::filesystem::create_directory(dir.host + "/folder");
#ifndef _WIN32
  ASSERT_EQ(0, mkfifo((dir.host + "/fifo").c_str(), 0600));
#endif
  struct Row {
    const char* name;
    int flags;
    bool ok;
    int err;            // Error() when it fails
    const char* after;  // content afterwards (nullptr: file absent)
  } rows[] = {
      {"F:\\exists.bin", 0x8000, true, 0, "0123456789"},
      {"F:\\exists.bin", 0x8002, true, 0, "0123456789"},
      {"F:\\missing.bin", 0x8000, false, kErrNoEnt, nullptr},
      {"F:\\missing.bin", 0x8002, false, kErrNoEnt, nullptr},
      {"F:\\new1.bin", 0x8101, true, 0, ""},
      {"F:\\exists.bin", 0x8101, true, 0, "0123456789"},  // create does not truncate
      {"F:\\exists.bin", 0x8302, true, 0, ""},            // truncate does
      {"F:\\folder", 0x8000, false, kErrAccess, nullptr},
      {"F:\\folder", 0x8302, false, kErrAccess, nullptr},
#ifndef _WIN32
      // A FIFO is no data file: refused at once, not waited on for a writer.
      {"F:\\fifo", 0x8000, false, kErrAccess, nullptr},
      {"F:\\fifo", 0x8002, false, kErrAccess, nullptr},
#endif
      {"F:\\nofolder\\x.bin", 0x8301, false, kErrNoEnt, nullptr},
      {"Q:\\x.bin", 0x8301, false, kErrNoEnt, nullptr},
  };
  for (const Row& r : rows) {
    SetError(0);
    int h = Open(r.name, r.flags);
    EXPECT_EQ(h >= 0, r.ok) << "row " << r.name << " 0x" << std::hex << r.flags << " gave " << std::dec << h
                            << " error " << Error();
    if (h >= 0) {
      Close(h);
    } else {
      EXPECT_EQ(Error(), r.err) << "row " << r.name << " 0x" << std::hex << r.flags;
      EXPECT_EQ(errno, r.err) << "row " << r.name << ": the C errno too";
    }
    if (r.after) {
      std::string host = dir.host + "/" + std::string(r.name + 3);
      EXPECT_EQ(ReadHostFile(host), r.after) << "row " << r.name << " 0x" << std::hex << r.flags;
    }
  }
}

#ifndef _WIN32
// FIFOs, sockets and devices through links, on POSIX.
//
// What is not a regular file opens as a folder does: access denied, at
// once. A FIFO would block the open (or the first read) for ever, a device
// never end; each open runs in a child that an alarm ends, so that one that
// blocks fails the row instead of hanging the test.
TEST_F(FilesFixture, FifosSocketsAndDevicesAreRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo((dir.host + "/pipe.zas").c_str(), 0666), 0);
  std::filesystem::create_symlink("/dev/zero", dir.host + "/zero.cha");
  std::filesystem::create_symlink("/dev/null", dir.host + "/null.dop");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = dir.host + "/sock.osc";
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
  // The same folder on Z: (the host root): there the links to devices lead
  // into the drive and are followed to the device.
  std::string z = "Z:" + dir.host;
  for (char& c : z)
    if (c == '/') c = '\\';
  struct Row {
    std::string name;
    int flags;
    int err;
  } rows[] = {
      {"F:\\pipe.zas", 0x8000, kErrAccess},  {"F:\\pipe.zas", 0x8002, kErrAccess},
      {"F:\\pipe.zas", 0x8001, kErrAccess},  {"F:\\pipe.zas", 0x8102, kErrAccess},
      {"F:\\sock.osc", 0x8000, kErrAccess},  {"F:\\sock.osc", 0x8002, kErrAccess},
      {z + "\\zero.cha", 0x8000, kErrAccess}, {z + "\\zero.cha", 0x8002, kErrAccess},
      {z + "\\null.dop", 0x8302, kErrAccess}, {"Z:\\dev\\zero", 0x8000, kErrAccess},
      {"Z:\\dev\\null", 0x8302, kErrAccess},
      {"F:\\zero.cha", 0x8000, kErrNoEnt},  // a link leading out of F: is not followed at all
  };
  for (const Row& r : rows) {
    const int got = zvtest::RunGuarded(
        [&] {
          SetError(0);
          int h = Open(r.name.c_str(), r.flags);
          if (h >= 0) {
            char b[16];
            Read(h, b, sizeof b);
            Close(h);
            return 100;
          }
          return Error();
        },
        10);
    EXPECT_EQ(got, r.err) << "row " << r.name << " 0x" << std::hex << r.flags
                               << (got == -1 ? ": blocked (ended by the alarm)" : got == 100 ? ": opened" : "");
  }
  ::close(sock);
  // A regular file reads as before: its handle blocks again (a read of a
  // plain file never waits anyway), and appending still appends.
  WriteHostFile(dir.host + "/plain.bin", "abc");
  int h = Open("F:\\plain.bin", 0x8000 | kOpenReadWrite | kOpenAppend);
  ASSERT_GE(h, 0);
  EXPECT_EQ(Write(h, "d", 1), 1);
  Close(h);
  EXPECT_EQ(ReadHostFile(dir.host + "/plain.bin"), "abcd");
}
#endif

#ifdef _WIN32
// Devices of the Windows host are no data files either: refused at once.
TEST_F(FilesFixture, DevicesAreRefused) {
  // (CON is refused as well, as a bad handle where there is no console.)
  for (const char* name : {"F:\\NUL", "F:\\nul.zas", "F:\\AUX.cha"})
    for (int flags : {0x8000, 0x8002, 0x8302}) {
      SetError(0);
      int h = Open(name, flags);
      EXPECT_LT(h, 0) << name << " 0x" << std::hex << flags;
      if (h >= 0) Close(h);
      else EXPECT_EQ(Error(), kErrAccess) << name << " 0x" << std::hex << flags;
    }
}
#endif

TEST_F(FilesFixture, ReadWriteSeekSizeTruncate) {
  int h = Open("F:\\data.bin", 0x8302);
  ASSERT_GE(h, 0);
  EXPECT_EQ(Write(h, "abcdef\n", 7), 7);
  EXPECT_EQ(Tell(h), 7);
  EXPECT_EQ(Size(h), 7);
  EXPECT_EQ(Seek(h, 2, kSeekSet), 2);
  char buf[16] = {};
  EXPECT_EQ(Read(h, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "cdef\n");
  EXPECT_EQ(Read(h, buf, sizeof buf), 0);  // at the end
  EXPECT_EQ(Seek(h, -1, kSeekEnd), 6);
  EXPECT_EQ(ChangeSize(h, 3), 0);
  EXPECT_EQ(Size(h), 3);
  EXPECT_EQ(Tell(h), 6);  // the position stays
  EXPECT_EQ(Seek(h, -10, kSeekSet), -1);
  EXPECT_EQ(Error(), kErrInval);
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(ReadHostFile(dir.host + "/data.bin"), "abc");
  EXPECT_EQ(Close(h), -1);  // closed already
  EXPECT_EQ(Error(), kErrBadF);
  EXPECT_EQ(Read(h, buf, 1), -1);
  EXPECT_EQ(Error(), kErrBadF);
}

#ifndef _WIN32
// The POSIX descriptor 0 closed: the library's handles are not 0, which
// the callers take for no handle.
TEST_F(FilesFixture, ClosedStandardInputGivesNoHandleZero) {
  int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  ::close(0);
  int h = Open("F:\\first.bin", 0x8302, 0x1FF);
  int again = Open("F:\\first.bin", 0x8000);
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_GT(h, 2);
  EXPECT_GT(again, 2);
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(Close(again), 0);
}
#endif

TEST_F(FilesFixture, TextModeWritesCrLfAndReadsLf) {
  int h = Open("F:\\pkbx.msg", kOpenReadWrite | kOpenCreate | kOpenText);
  ASSERT_GE(h, 0);
  // A length byte of 10 is a line end too, as the notices file shows.
  const char notice[] =
      "\x0a"
      "12:00 : hi\n";
  // Twelve leaves out the literal's closing NUL. Both LFs gain a CR, so 14 bytes are stored while
  // 12 is returned.
  EXPECT_EQ(Write(h, notice, 12), 12);  // the caller's count, not the bytes stored
  Close(h);
  EXPECT_EQ(ReadHostFile(dir.host + "/pkbx.msg"), "\r\n12:00 : hi\r\n");

  // Ten bytes, read two at a time below: a CR takes in the LF behind it, b CR is followed by c and
  // keeps its CR, c CR joins its LF, and the last CR LF gives a single LF.
  WriteHostFile(dir.host + "/text.txt", "a\r\nb\rc\r\n\r\n");
  h = Open("F:\\text.txt", kOpenRead | kOpenText);
  ASSERT_GE(h, 0);
  std::string got;
  char c[3];
  int n;
  // Small pieces, so that a CR ends a piece and meets its LF in the next.
  while ((n = Read(h, c, 2)) > 0) got.append(c, static_cast<std::size_t>(n));
  Close(h);
  EXPECT_EQ(got, "a\nb\rc\n\n");

  h = Open("F:\\text.txt", kOpenRead | kOpenBinary);
  char raw[32];
  EXPECT_EQ(Read(h, raw, sizeof raw), 10);  // binary: as stored
  Close(h);
}

TEST_F(FilesFixture, StatusTimesFoldersRemoval) {
  FileStatus st;
  EXPECT_EQ(MakeDir("F:\\Box"), 0);
  EXPECT_EQ(MakeDir("F:\\box"), -1);  // exists, in another case
  EXPECT_EQ(Error(), kErrExist);
  ASSERT_EQ(Stat("F:\\BOX", st), 0);
  EXPECT_TRUE(st.is_dir);
  WriteHostFile(dir.host + "/Box/a.zas", std::string(430, 'z'));
  ASSERT_EQ(Stat("F:\\box\\A.ZAS", st), 0);
  EXPECT_FALSE(st.is_dir);
  EXPECT_EQ(st.size, 430);
  // Access time first, then modification time; two different values show up a swap.
  EXPECT_EQ(SetTimes("F:\\box\\a.zas", 1000000000, 1000000002), 0);
  ASSERT_EQ(Stat("F:\\box\\a.zas", st), 0);
  EXPECT_EQ(st.mtime, 1000000002);
  EXPECT_EQ(st.atime, 1000000000);
  EXPECT_EQ(RemoveFile("F:\\box"), -1);  // a folder is not a file
  EXPECT_EQ(Error(), kErrAccess);
  EXPECT_EQ(RemoveDir("F:\\box"), -1);  // not empty
  EXPECT_EQ(RemoveFile("F:\\BOX\\A.ZAS"), 0);
  EXPECT_EQ(RemoveFile("F:\\box\\a.zas"), -1);
  EXPECT_EQ(Error(), kErrNoEnt);
  EXPECT_EQ(RemoveDir("F:\\box"), 0);
  EXPECT_EQ(Stat("F:\\box", st), -1);
  EXPECT_EQ(Error(), kErrNoEnt);
}

// The host's own rename would replace an existing target, or put b.zas beside B.ZAS where case
// matters. The layer must refuse and leave both files as they were.
TEST_F(FilesFixture, RenameNeverReplaces) {
  WriteHostFile(dir.host + "/a.tmp", "A");
  WriteHostFile(dir.host + "/B.ZAS", "B");
  EXPECT_EQ(Rename("F:\\a.tmp", "F:\\b.zas"), -1);  // B.ZAS exists in another case
  EXPECT_EQ(Error(), kErrAccess);
  EXPECT_EQ(ReadHostFile(dir.host + "/B.ZAS"), "B");
  EXPECT_EQ(ReadHostFile(dir.host + "/a.tmp"), "A");
  EXPECT_EQ(Rename("F:\\A.TMP", "F:\\c.zas"), 0);
  EXPECT_EQ(ReadHostFile(dir.host + "/c.zas"), "A");
  EXPECT_EQ(Rename("F:\\gone.tmp", "F:\\d.zas"), -1);
  EXPECT_EQ(Error(), kErrNoEnt);
}

// Fault injection: the host's write comes up short once, then the disk is
// full; a rename fails.
int g_writes = 0;
#ifdef _WIN32
BOOL WINAPI ShortThenFull(HANDLE h, LPCVOID buf, DWORD count, LPDWORD done, LPOVERLAPPED o) {
  ++g_writes;
  if (g_writes == 1) return ::WriteFile(h, buf, count > 3 ? 3 : count, done, o);
  ::SetLastError(ERROR_DISK_FULL);
  return FALSE;
}
BOOL WINAPI AlwaysFull(HANDLE, LPCVOID, DWORD, LPDWORD done, LPOVERLAPPED) {
  if (done) *done = 0;
  ::SetLastError(ERROR_DISK_FULL);
  return FALSE;
}
BOOL WINAPI FailingRename(LPCSTR, LPCSTR, DWORD) {
  ::SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}
void FailWrites(decltype(&ShortThenFull) fn) { HostCalls().write_file = fn; }
void FailRenames() { HostCalls().move_file_ex = FailingRename; }
#else
ssize_t ShortThenFull(int fd, const void* buf, size_t count) {
  ++g_writes;
  if (g_writes == 1) return ::write(fd, buf, count > 3 ? 3 : count);
  errno = ENOSPC;
  return -1;
}
ssize_t AlwaysFull(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}
int FailingRename(const char*, const char*) {
  errno = EIO;
  return -1;
}
void FailWrites(decltype(&ShortThenFull) fn) { HostCalls().write = fn; }
void FailRenames() { HostCalls().rename = FailingRename; }
#endif

TEST_F(FilesFixture, InjectedShortWriteAndFullDisk) {
  int h = Open("F:\\out.bin", 0x8302);
  ASSERT_GE(h, 0);
  g_writes = 0;
  FailWrites(ShortThenFull);
  // What was stored is reported; the caller sees the short count.
  SetError(0);
  EXPECT_EQ(Write(h, "0123456789", 10), 3);
  EXPECT_EQ(Error(), kErrNoSpc);
  EXPECT_EQ(Write(h, "0123456789", 10), -1);
  EXPECT_EQ(Error(), kErrNoSpc);
  FailWrites(AlwaysFull);
  int th = Open("F:\\out.txt", kOpenWrite | kOpenCreate | kOpenText);
  ASSERT_GE(th, 0);
  EXPECT_EQ(Write(th, "a\nb", 3), -1);
  EXPECT_EQ(Error(), kErrNoSpc);
  zvtest::RestoreHostCalls();
  Close(th);
  Close(h);
  EXPECT_EQ(ReadHostFile(dir.host + "/out.bin"), "012");
}

TEST_F(FilesFixture, InjectedRenameFailure) {
  WriteHostFile(dir.host + "/a.tmp", "A");
  FailRenames();
  EXPECT_EQ(Rename("F:\\a.tmp", "F:\\a.zas"), -1);
  EXPECT_EQ(Error(), 5);  // EIO
  zvtest::RestoreHostCalls();
  EXPECT_EQ(ReadHostFile(dir.host + "/a.tmp"), "A");
  EXPECT_EQ(Rename("F:\\a.tmp", "F:\\a.zas"), 0);
}

// A read that fails after the first piece, as a failing disk or a file
// server that goes away does.
int g_reads = 0;
#ifdef _WIN32
BOOL WINAPI FailingSecondRead(HANDLE h, LPVOID buf, DWORD count, LPDWORD done, LPOVERLAPPED o) {
  if (++g_reads == 2) {
    if (done) *done = 0;
    ::SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  return ::ReadFile(h, buf, count, done, o);
}
void FailSecondRead() { HostCalls().read_file = FailingSecondRead; }
#else
ssize_t FailingSecondRead(int fd, void* buf, size_t count) {
  if (++g_reads == 2) {
    errno = EIO;
    return -1;
  }
  return ::read(fd, buf, count);
}
void FailSecondRead() { HostCalls().read = FailingSecondRead; }
#endif

TEST_F(FilesFixture, HostFileReadFailureIsNoSuccess) {
  WriteHostFile(dir.host + "/site.txt", std::string(20000, 'x'));
  std::string bytes;
  ASSERT_TRUE(zv::platform::ReadHostFile((dir.host + "/site.txt").c_str(), bytes));
  EXPECT_EQ(20000u, bytes.size());
  g_reads = 0;
  FailSecondRead();
  SetError(0);
  bytes = "before";
  EXPECT_FALSE(zv::platform::ReadHostFile((dir.host + "/site.txt").c_str(), bytes));
  EXPECT_EQ(5, Error());  // EIO
  EXPECT_TRUE(bytes.empty()) << bytes.size() << " bytes of the file handed out";
}

TEST(HostErrors, MappingTable) {
  struct Row {
    int host;
    int ours;
  } rows[] = {
#ifdef _WIN32
      {NO_ERROR, 0},
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 2},
      {ERROR_BAD_NETPATH, 2},
      {ERROR_ACCESS_DENIED, 13},
      {ERROR_SHARING_VIOLATION, 13},
      {ERROR_LOCK_VIOLATION, 13},
      {ERROR_INVALID_HANDLE, 9},
      {ERROR_NOT_ENOUGH_MEMORY, 12},
      {ERROR_FILE_EXISTS, 17},
      {ERROR_ALREADY_EXISTS, 17},
      {ERROR_INVALID_PARAMETER, 22},
      {ERROR_NEGATIVE_SEEK, 22},
      {ERROR_TOO_MANY_OPEN_FILES, 24},
      {ERROR_DISK_FULL, 28},
      {ERROR_HANDLE_DISK_FULL, 28},
      {ERROR_IO_DEVICE, 5},
      {ERROR_NOT_SAME_DEVICE, 18},
#else
      {0, 0},       {ENOENT, 2},  {ENOTDIR, 2}, {EACCES, 13}, {EAGAIN, 13},   {EPERM, 13},
      {EISDIR, 13}, {EBADF, 9},   {ENOMEM, 12}, {EEXIST, 17}, {EINVAL, 22},   {EMFILE, 24},
      {ENOSPC, 28}, {EDQUOT, 28}, {EIO, 5},     {EXDEV, 18},  {EHOSTDOWN, 13},
#endif
  };
  for (const Row& r : rows) EXPECT_EQ(MapHostError(r.host), r.ours) << "host error " << r.host;
}

}  // namespace
}  // namespace zv::platform
