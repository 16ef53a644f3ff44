// The fault seam on POSIX: every entry of the POSIX host call table
// wrapped (fault_injection_win32.cpp has the Windows one).
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/syscalls.h"
#include "support/fault_injection.h"

using zv::platform::HostCallTable;
using zv::platform::HostCalls;

namespace zvtest {
namespace {

// The table as it stood when the injector was made; the wrappers forward to it and the destructor
// puts it back.
struct State {
  HostCallTable real{};
};
State g;
detail::FaultCount& count = detail::Count();

int FaultErrno() { return count.DiskFull() ? ENOSPC : EIO; }

// True when this call is to fail (errno set).
bool Fails(bool is_write) {
  if (!count.Hits(is_write)) return false;
  errno = FaultErrno();
  return true;
}

// Makes a template whose argument types are deduced from the table entry it is assigned to in the
// constructor. A call chosen to fail returns its failure value and never gets to the real entry.
#define ZV_WRAP(name, failed)                                                     \
  template <typename... A>                                                        \
  auto name##Faulty(A... a) -> decltype(g.real.name(a...)) {                      \
    if (Fails(false)) return failed;                                              \
    return g.real.name(a...);                                                     \
  }

ZV_WRAP(open, -1)
ZV_WRAP(read, -1)
ZV_WRAP(lseek, -1)
ZV_WRAP(ftruncate, -1)
ZV_WRAP(fcntl_lock, -1)
ZV_WRAP(set_status_flags, -1)
ZV_WRAP(fstat, -1)
ZV_WRAP(stat, -1)
ZV_WRAP(utimens, -1)
ZV_WRAP(mkdir, -1)
ZV_WRAP(rmdir, -1)
ZV_WRAP(unlink, -1)
ZV_WRAP(rename, -1)
ZV_WRAP(rename_over, -1)
ZV_WRAP(fsync, -1)
ZV_WRAP(opendir, nullptr)
ZV_WRAP(readdir, nullptr)
ZV_WRAP(getcwd, nullptr)
ZV_WRAP(openat2, -1)
ZV_WRAP(openat, -1)
ZV_WRAP(readlinkat, -1)
ZV_WRAP(fstatat, -1)
#undef ZV_WRAP

// A failed close still closes: the descriptor (or the search) is gone
// either way on Linux.
template <typename T, int (*HostCallTable::*Entry)(T)>
int ClosingFaulty(T fd) {
  if (Fails(false)) {
    // The real close may change errno, so the injected error is kept across it.
    int err = errno;
    (g.real.*Entry)(fd);
    errno = err;
    return -1;
  }
  return (g.real.*Entry)(fd);
}

// A short write of 200 bytes passes 100 on and returns the real result; the write after it fails
// with ENOSPC. A write of 1 byte has no half to write, so it fails at once, and so does the next
// one.
ssize_t writeFaulty(int fd, const void* buf, size_t n) {
  switch (count.NextWrite(n)) {
    case detail::FaultCount::Write::kWhole: return g.real.write(fd, buf, n);
    case detail::FaultCount::Write::kHalf: return g.real.write(fd, buf, n / 2);
    case detail::FaultCount::Write::kFail: break;
  }
  errno = FaultErrno();
  return -1;
}

}  // namespace

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kIoError: return "EIO";
    case Fault::kDiskFull: return "ENOSPC";
    case Fault::kShortWrite: return "short write";
  }
  return "?";
}

FaultInjector::FaultInjector(const FaultPlan& plan) {
  count = detail::FaultCount{};
  count.plan = plan;
  // The copy must be taken before any entry is replaced, or the wrappers would forward to
  // themselves.
  g.real = HostCalls();
  HostCallTable& t = HostCalls();
#define ZV_SET(name) t.name = name##Faulty;
  ZV_SET(open)
  t.close = ClosingFaulty<int, &HostCallTable::close>;
  ZV_SET(read)
  ZV_SET(write)
  ZV_SET(lseek)
  ZV_SET(ftruncate)
  ZV_SET(fcntl_lock)
  ZV_SET(set_status_flags)
  ZV_SET(fstat)
  ZV_SET(stat)
  ZV_SET(utimens)
  ZV_SET(mkdir)
  ZV_SET(rmdir)
  ZV_SET(unlink)
  ZV_SET(rename)
  ZV_SET(rename_over)
  ZV_SET(fsync)
  ZV_SET(opendir)
  ZV_SET(readdir)
  t.closedir = ClosingFaulty<DIR*, &HostCallTable::closedir>;
  ZV_SET(getcwd)
  ZV_SET(openat2)
  ZV_SET(openat)
  ZV_SET(readlinkat)
  ZV_SET(fstatat)
  t.close_path = ClosingFaulty<int, &HostCallTable::close_path>;
#undef ZV_SET
  // Set last, once the plan and the whole table are in place; until then Hits counts nothing.
  count.active = true;
}

FaultInjector::~FaultInjector() {
  // The reached flag and the number of calls stay as they are, for LastPlanReached to read
  // afterwards.
  count.active = false;
  HostCalls() = g.real;
}

namespace detail {

std::size_t OpenHandleCount() {
  std::size_t n = 0;
  std::error_code ec;
  // The listing holds a descriptor of its own, which is counted too, so only the difference
  // between two counts has a meaning. An error ends the loop without throwing, and a folder that
  // cannot be opened gives 0.
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != end(it); it.increment(ec)) ++n;
  return n;
}
}  // namespace detail

}  // namespace zvtest
#endif
