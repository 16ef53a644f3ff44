/*
 * Host calls go through a writable copy of a constant table, so a reset undoes all replaced
 * entries at once.
 */
#include "platform/syscalls.h"

#include <fcntl.h>
#include <cstdio>
#include <unistd.h>

namespace zv::platform {
namespace {

// open and fcntl are variadic, so the table's fixed-argument pointers need wrappers.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealFcntlLock(int fd, int cmd, struct flock* lock) { return ::fcntl(fd, cmd, lock); }
int RealUtimens(const char* path, const struct timespec times[2]) {
  return ::utimensat(AT_FDCWD, path, times, 0);
}

// Entries match fields by position; rmdir and unlink share a type, so swapping them would still
// compile.
constexpr HostCallTable kRealCalls = {
    RealOpen,  ::close, ::read,  ::write,  ::lseek,  ::ftruncate, RealFcntlLock, ::fstat, ::stat,
    RealUtimens, ::mkdir, ::rmdir, ::unlink, ::rename, ::opendir,  ::readdir,   ::closedir, ::getcwd,
};

HostCallTable g_calls = kRealCalls;

}  // namespace

HostCallTable& HostCalls() { return g_calls; }
void ResetHostCalls() { g_calls = kRealCalls; }

}  // namespace zv::platform
