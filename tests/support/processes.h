// Real processes for the lock and concurrency tests, and the trace file as
// a test sees it.
#pragma once

#include "support/trace_capture.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zvtest {

// Starts `n` children that run `body(index)` together (after all are
// started) and exit with its result; waits for all. Returns the number of
// children that exited with 0.
//
// On POSIX the children are forked. On Windows each child is the test
// program started again (CreateProcess) on the current test alone: it runs
// the test up to this call, working in the scratch folders the parent made
// (ScratchDir takes them over in the order they were made, and leaves them
// in place), waits there until every child has come that far, runs
// `body(index)` and ends. What a test does before the call must therefore
// leave its files as it found them when done again (write whole files the
// same way); one call a test.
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
  bool locked = false;
#ifdef _WIN32
  // The holder is zvtest_lock_holder.exe beside the test program, given
  // the drive map in force; it ends when its standard input closes.
  void* process = nullptr;
  void* release = nullptr;
#else
  int pid = -1;
  int release_fd = -1;
#endif
};


}  // namespace zvtest
