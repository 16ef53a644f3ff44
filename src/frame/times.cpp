/*
 * Converts between local calendar time, time_t and a packed 32-bit form, and reads or sets file
 * times in that form. Reading runs from Stat through PartsOf to PackParts; setting runs back
 * through UnpackParts and MakeLocalTime. Seconds are halved when packed, so an odd second comes
 * back one lower.
 */
#include "frame/times.h"

#include <cstdio>
#include <cstring>

#include "frame/byte_order.h"
#include "platform/platform.h"

namespace zv::frame {

// The date fills the high 16 bits and the time the low ones: 13:45:30 gives 13 << 11 | 45 << 5 |
// 15 = 0x6DAF, and the year 2024 is stored as 44.
PackedDateTime PackParts(const DateTimeParts& p) {
  return (static_cast<std::uint32_t>(p.year - 1980) & 0x7F) << 25 |
         (static_cast<std::uint32_t>(p.month) & 0x0F) << 21 |
         (static_cast<std::uint32_t>(p.day) & 0x1F) << 16 |
         (static_cast<std::uint32_t>(p.hour) & 0x1F) << 11 |
         (static_cast<std::uint32_t>(p.minute) & 0x3F) << 5 |
         (static_cast<std::uint32_t>(p.second / 2) & 0x1F);
}

void UnpackParts(DateTimeParts& p, PackedDateTime v) {
  p.year = static_cast<std::int16_t>(1980 + (v >> 25));
  p.month = static_cast<std::int16_t>((v >> 21) & 0x0F);
  p.day = static_cast<std::int16_t>((v >> 16) & 0x1F);
  p.hour = static_cast<std::int16_t>((v >> 11) & 0x1F);
  p.minute = static_cast<std::int16_t>((v >> 5) & 0x3F);
  p.second = static_cast<std::int16_t>((v & 0x1F) * 2);
}

namespace {
bool PartsOf(std::time_t t, DateTimeParts& p) {
  std::tm tm;
  if (!platform::LocalTime(t, tm)) return false;
  p.year = static_cast<std::int16_t>(tm.tm_year + 1900);
  p.month = static_cast<std::int16_t>(tm.tm_mon + 1);
  p.day = static_cast<std::int16_t>(tm.tm_mday);
  p.hour = static_cast<std::int16_t>(tm.tm_hour);
  p.minute = static_cast<std::int16_t>(tm.tm_min);
  p.second = static_cast<std::int16_t>(tm.tm_sec);
  return true;
}
}  // namespace

PackedDateTime NowParts(DateTimeParts& parts) {
  // When local time cannot be had, the fallback still packs to a valid date, 0x00210000, rather
  // than 0.
  if (!PartsOf(platform::Now(), parts)) parts = DateTimeParts{1980, 1, 1, 0, 0, 0};
  return PackParts(parts);
}

PackedDateTime TimeToPacked(std::time_t t) {
  DateTimeParts p;
  // Seven bits hold 1980 to 2107; a year outside would wrap under the mask, so 0 is returned
  // instead.
  if (!PartsOf(t, p) || p.year < 1980 || p.year > 2107) return 0;
  return PackParts(p);
}

std::time_t PackedToTime(PackedDateTime packed) {
  DateTimeParts p;
  UnpackParts(p, packed);
  std::tm tm = {};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  // Negative leaves it to the conversion to decide whether daylight saving applies.
  tm.tm_isdst = -1;
  return platform::MakeLocalTime(tm);
}

int FileTime(const char* path, PackedDateTime& out) {
  platform::FileStatus st;
  int r = platform::Stat(path, st);
  if (r != 0) return r;
  out = TimeToPacked(st.mtime);
  return 0;
}

int SetFileTime(const char* path, PackedDateTime packed) {
  std::time_t t = PackedToTime(packed);
  if (t == static_cast<std::time_t>(-1)) return -1;
  return platform::SetTimes(path, t, t);
}

int SetFileTimeFromRecord(const char* path, const std::uint8_t* record) {
  return SetFileTime(path, GetLE32(record + kRecordVytvoreno));
}

char* HoursMinutes(char* out, const DateTimeParts& parts) {
  char text[32];
  std::snprintf(text, sizeof text, "%02hd:%02hd", parts.hour, parts.minute);
  // Takes five characters and the terminator, so out needs six bytes.
  std::memcpy(out, text, 6);
  out[5] = '\0';
  return out;
}

}  // namespace zv::frame
