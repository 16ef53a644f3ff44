// Host calls that fail, for the fault table of the platform layer: a read
// refused with access denied, writes that fail with a full disk. Each is
// put into the host call table of the host the tests run on.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

#include <cstddef>

#include "platform/syscalls.h"

namespace zvtest {

// Writes that succeed while WritesLeft() is above 0, then fail with a full
// disk.
inline int& WritesLeft() {
  static int left = 0;
  return left;
}

#ifdef _WIN32
inline BOOL WINAPI DeniedRead(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) {
  ::SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}
inline BOOL WINAPI FailingWrite(HANDLE h, LPCVOID buf, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  if (WritesLeft()-- <= 0) {
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return ::WriteFile(h, buf, count, written, overlapped);
}
inline void InstallDeniedRead() { zv::platform::HostCalls().read_file = DeniedRead; }
inline void InstallFailingWrite() { zv::platform::HostCalls().write_file = FailingWrite; }
#else
inline ssize_t DeniedRead(int, void*, size_t) {
  errno = EACCES;
  return -1;
}
inline ssize_t FailingWrite(int fd, const void* buf, size_t count) {
  if (WritesLeft()-- <= 0) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, buf, count);
}
inline void InstallDeniedRead() { zv::platform::HostCalls().read = DeniedRead; }
inline void InstallFailingWrite() { zv::platform::HostCalls().write = FailingWrite; }
#endif

}  // namespace zvtest
