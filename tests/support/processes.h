// Real processes for the lock and concurrency tests, and the trace file as
// a test sees it.
#pragma once

#include "support/trace_capture.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace zvtest {

// Forks `n` children that start `body(index)` together (after all are
// forked) and exit with its result; waits for all. Returns the number of
// children that exited with 0.
int RunInChildren(int n, const std::function<int(int)>& body);

// Runs `body` in a child process that SIGALRM ends after `seconds`, so
// that a call that would block for ever fails the test instead of hanging
// it. The child's exit code (what `body` returned, 0 to 255), or -1 when
// it ended by a signal (the alarm, an abort).
int RunGuarded(const std::function<int()>& body, unsigned seconds);

// A child process that opens `win_path` read/write and holds a lock on
// [offset, offset + length) (length 0x7FFFFFFF: to the end) until Release()
// or the end of the object. `locked` tells whether the child got the lock.
struct LockHolder {
  LockHolder(const std::string& win_path, std::uint32_t offset = 0, std::uint32_t length = 0x7FFFFFFF);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  void Release();
  pid_t pid = -1;
  bool locked = false;
  int release_fd = -1;
};


}  // namespace zvtest
