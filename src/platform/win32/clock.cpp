// Time, the tick counter, sleeping and the message pump on Win32.
//
// Pitfall: msvcrt's localtime reads TZ in Windows syntax (and ignores the
// system's time zone when TZ is set), so local time comes from the Win32
// calls. FileTimeToLocalFileTime applies today's daylight-saving bias to
// every date; SystemTimeToTzSpecificLocalTime applies the bias in force
// at the date converted, as the run-time library's localtime does.
#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/pump.h"
#include "platform/win32/win32_util.h"

namespace zv::platform {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

int DayOfYear(const SYSTEMTIME& st) {
  return static_cast<int>(DaysFromCivil(st.wYear, st.wMonth, st.wDay) - DaysFromCivil(st.wYear, 1, 1));
}

void ToTm(const SYSTEMTIME& st, std::tm& out) {
  out = std::tm{};
  out.tm_year = st.wYear - 1900;
  out.tm_mon = st.wMonth - 1;
  out.tm_mday = st.wDay;
  out.tm_hour = st.wHour;
  out.tm_min = st.wMinute;
  out.tm_sec = st.wSecond;
  out.tm_wday = st.wDayOfWeek;
  out.tm_yday = DayOfYear(st);
  out.tm_isdst = -1;
}

}  // namespace

std::time_t Now() {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  return FromFileTime(ft);
}

bool LocalTime(std::time_t t, std::tm& out) {
  FILETIME ft = ToFileTime(t);
  SYSTEMTIME utc, local;
  if (!::FileTimeToSystemTime(&ft, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return false;
  ToTm(local, out);
  return true;
}

// As mktime: fields out of their ranges carry into the next (month 13 is
// January of the next year), and `parts` is rewritten normalised.
std::time_t MakeLocalTime(std::tm& parts) {
  std::int64_t months = static_cast<std::int64_t>(parts.tm_year) * 12 + parts.tm_mon;
  std::int64_t year = 1900 + (months >= 0 ? months / 12 : (months - 11) / 12);
  unsigned month = static_cast<unsigned>(months - (year - 1900) * 12) + 1;
  std::int64_t seconds = (DaysFromCivil(year, month, 1) + parts.tm_mday - 1) * 86400 +
                         static_cast<std::int64_t>(parts.tm_hour) * 3600 + parts.tm_min * 60 + parts.tm_sec;
  // The local wall-clock time as a FILETIME, then to UTC by the rules of
  // its date.
  FILETIME local_ft = ToFileTime(static_cast<std::time_t>(seconds));
  SYSTEMTIME local, utc;
  if (seconds < 0 || !::FileTimeToSystemTime(&local_ft, &local) ||
      !::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc))
    return -1;
  FILETIME utc_ft;
  if (!::SystemTimeToFileTime(&utc, &utc_ft)) return -1;
  ToTm(local, parts);
  return FromFileTime(utc_ft);
}

std::uint32_t TickCount() { return ::GetTickCount(); }

void SleepMs(std::uint32_t ms) { ::Sleep(ms); }

void YieldSlice() { ::Sleep(0); }

std::uint32_t ProcessId() { return ::GetCurrentProcessId(); }

// The calling thread's window messages are taken and dispatched while the
// library waits, so that the caller's windows stay alive; the pump callback
// runs after them for a caller with its own loop. Pitfall: a WM_QUIT taken
// here belongs to the caller's loop; it is posted again and the pump stops.
void PumpMessages() {
  ::Sleep(1);
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  RunPumpCallback();
}

const char* GetEnv(const char* name) { return std::getenv(name); }

}  // namespace zv::platform
