// The processes of the tests on POSIX: fork (processes_win32.cpp has the
// Windows form).
#include "support/processes.h"

#include <cstdio>
#include <vector>

#include "frame/trace.h"
#include "frame/wait_lock.h"
#include "platform/platform.h"
#include "support/test_env.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zvtest {

// The pipe `gate` is the start signal: no byte is ever written to it, and `read` in a child
// returns 0 only once the parent and all children have closed their write ends. A fork that fails
// leaves no pid, so it lowers the count returned.
int RunInChildren(int n, const std::function<int(int)>& body) {
  int gate[2];
  if (pipe(gate) != 0) return 0;
  std::fflush(nullptr);
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      // Needed before the read: a child that kept its own write end would wait on itself for ever.
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      close(gate[0]);
      // `_exit` runs no destructors or exit handlers, so the child does not remove the parent's
      // scratch folders or go on with the tests.
      _exit(body(i));
    }
    if (pid > 0) pids.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // all children start now
  int ok = 0;
  for (pid_t pid : pids) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) ++ok;
  }
  return ok;
}

int RunGuarded(const std::function<int()>& body, unsigned seconds) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The child reports on `ready` with one byte and then keeps the lock until `release` reaches its
// end.
LockHolder::LockHolder(const std::string& win_path, std::uint32_t offset, std::uint32_t length) {
  int ready[2], release[2];
  if (pipe(ready) != 0) return;
  if (pipe(release) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  std::fflush(nullptr);
  pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(release[1]);
    int h = zv::platform::Open(win_path.c_str(), zv::platform::kOpenReadWrite | zv::platform::kOpenBinary);
    char got = (h >= 0 && zv::frame::LockRegion("", h, offset, length)) ? 1 : 0;
    if (write(ready[1], &got, 1) != 1) _exit(1);
    char c;
    while (read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  // Without this close the read below would never end if the child died before it wrote its byte.
  close(ready[1]);
  close(release[0]);
  release_fd = release[1];
  char got = 0;
  if (pid > 0 && read(ready[0], &got, 1) == 1) locked = got == 1;
  close(ready[0]);
}

void LockHolder::Release() {
  // Closing comes before waiting, since the child exits only on the end of this pipe. The fields
  // are reset, so the destructor may call this again.
  if (release_fd >= 0) close(release_fd);
  release_fd = -1;
  if (pid > 0) {
    int status;
    waitpid(pid, &status, 0);
  }
  pid = -1;
}

LockHolder::~LockHolder() { Release(); }

}  // namespace zvtest
#endif
