// The library's error variable, shared by both hosts; the mapping of the
// host's own codes is in posix/host_errors.cpp and win32/host_errors.cpp.
#include <cerrno>

#include "platform/errors.h"
#include "platform/platform.h"

namespace zv::platform {
namespace {
int g_error = 0;
UnknownErrorReporter g_reporter = nullptr;
}  // namespace

int Error() { return g_error; }

void SetError(int err) {
  g_error = err;
  errno = err;
}

void SetUnknownErrorReporter(UnknownErrorReporter reporter) { g_reporter = reporter; }

int UnknownHostError(int host_error) {
  if (g_reporter) g_reporter(host_error);
  return kErrAccess;
}

}  // namespace zv::platform
