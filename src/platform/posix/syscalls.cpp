#include "platform/posix/syscalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zv::platform {
namespace {

int RealOpenat2(int dirfd, const char* path, const struct open_how* how, size_t size) {
#ifdef SYS_openat2
  return static_cast<int>(::syscall(SYS_openat2, dirfd, path, how, size));
#else
  (void)dirfd, (void)path, (void)how, (void)size;
  errno = ENOSYS;
  return -1;
#endif
}

// The resolver's form "/proc/self/fd/N//rest": true with N and rest.
bool BeneathForm(const char* path, int& dirfd, const char*& rest) {
  static constexpr char kPrefix[] = "/proc/self/fd/";
  if (std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return false;
  const char* p = path + sizeof kPrefix - 1;
  long n = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9' && n < 0x10000000) n = n * 10 + (*p++ - '0');
  if (p == digits || p[0] != '/' || p[1] != '/' || p[2] == '\0') return false;
  dirfd = static_cast<int>(n);
  rest = p + 2;
  return true;
}

int OpenBeneath(int dirfd, const char* rest, int flags, mode_t mode) {
  struct open_how how = {};
  how.flags = static_cast<unsigned>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return RealOpenat2(dirfd, rest, &how, sizeof how);
}

// A handle of 0 reads as a failed open to the mail system's callers; when a
// program has closed its standard input the new file moves above it.
int RealOpen(const char* path, int flags, mode_t mode) {
  int dirfd;
  const char* rest;
  int fd = BeneathForm(path, dirfd, rest) ? OpenBeneath(dirfd, rest, flags, mode) : ::open(path, flags, mode);
  if (fd != 0) return fd;
  int moved = ::fcntl(fd, (flags & O_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 3);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}
int RealStat(const char* path, struct stat* st) {
  int dirfd;
  const char* rest;
  if (!BeneathForm(path, dirfd, rest)) return ::stat(path, st);
  int fd = OpenBeneath(dirfd, rest, O_PATH | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  int r = ::fstat(fd, st);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return r;
}
int RealFcntlLock(int fd, int cmd, struct flock* lock) { return ::fcntl(fd, cmd, lock); }
// Windows never replaces an existing file on rename, and two programs on
// two machines may move a consignment to the same name at once: test and
// rename in one step where the file system can, so that neither file is
// lost. File systems without RENAME_NOREPLACE fall back to a test before
// the rename.
int RealRename(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  struct stat st;
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from, to);
}
int RealOpenat(int dirfd, const char* path, int flags, mode_t mode) { return ::openat(dirfd, path, flags, mode); }
int RealFstatat(int dirfd, const char* path, struct stat* st, int flags) {
  return ::fstatat(dirfd, path, st, flags);
}
int RealUtimens(const char* path, const struct timespec times[2]) {
  return ::utimensat(AT_FDCWD, path, times, 0);
}

constexpr HostCallTable kRealCalls = {
    RealOpen,   ::close,   ::read,     ::write,   ::lseek,  ::ftruncate, RealFcntlLock,
    ::fstat,    RealStat,  RealUtimens, ::mkdir,  ::rmdir,  ::unlink,    RealRename,
    ::rename,   ::fsync,   ::opendir,  ::readdir, ::closedir, ::getcwd,
    RealOpenat2, RealOpenat, ::readlinkat, RealFstatat, ::close,
};

HostCallTable g_calls = kRealCalls;

}  // namespace

HostCallTable& HostCalls() { return g_calls; }
void ResetHostCalls() { g_calls = kRealCalls; }

}  // namespace zv::platform
