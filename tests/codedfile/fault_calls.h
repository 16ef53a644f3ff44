// Host calls that fail, for the fault table of the platform layer.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace zvtest {

// A read refused with access denied.
inline ssize_t DeniedRead(int, void*, size_t) {
  errno = EACCES;
  return -1;
}

// Writes that succeed while WritesLeft() is above 0, then fail with a full
// disk.
inline int& WritesLeft() {
  static int left = 0;
  return left;
}
inline ssize_t FailingWrite(int fd, const void* buf, size_t count) {
  if (WritesLeft()-- <= 0) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, buf, count);
}

}  // namespace zvtest
