// Time, the tick counter, sleeping and the message pump.
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"
#include "platform/pump.h"

namespace zv::platform {
std::time_t Now() { return std::time(nullptr); }

bool LocalTime(std::time_t t, std::tm& out) {
  ::tzset();
  return ::localtime_r(&t, &out) != nullptr;
}

std::time_t MakeLocalTime(std::tm& parts) {
  ::tzset();
  return std::mktime(&parts);
}

std::uint32_t TickCount() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

void SleepMs(std::uint32_t ms) {
  struct timespec ts = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void YieldSlice() { ::sched_yield(); }

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

// Windows callers kept their windows alive during the library's waits by the
// messages it dispatched. There are no window messages here: a program with
// an event loop installs a callback, which runs once per pump.
void PumpMessages() {
  SleepMs(1);
  RunPumpCallback();
}

const char* GetEnv(const char* name) { return std::getenv(name); }

}  // namespace zv::platform
