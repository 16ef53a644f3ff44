/*
 * Failures go through MapHostError into SetError, and callers can return the resulting -1
 * directly; time conversion scales between seconds and ticks and shifts the epoch.
 */
#include "platform/win32/win32_util.h"

#include <cstdint>

#include "platform/platform.h"

namespace zv::platform {
namespace {
constexpr std::int64_t kEpochDifference = 116444736000000000LL;  // 1601 to 1970 in 100 ns
constexpr std::int64_t kTicksPerSecond = 10000000;
}  // namespace

int FailHost(DWORD err) {
  SetError(MapHostError(static_cast<int>(err)));
  return -1;
}

int FailHost() { return FailHost(::GetLastError()); }

FILETIME ToFileTime(std::time_t t) {
  std::int64_t v = static_cast<std::int64_t>(t) * kTicksPerSecond + kEpochDifference;
  // Times before 1601 would be negative here and become tick 0.
  if (v < 0) v = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFF);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(v) >> 32);
  return ft;
}

std::time_t FromFileTime(const FILETIME& ft) {
  std::int64_t v = static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  // Division truncates toward zero: half a second before 1970 gives 0, not -1.
  return static_cast<std::time_t>((v - kEpochDifference) / kTicksPerSecond);
}

}  // namespace zv::platform
