// File times: the MS-DOS packed date and time, and broken-down parts.
//
// PackedDateTime bits: 31-25 year - 1980, 24-21 month, 20-16 day,
// 15-11 hour, 10-5 minute, 4-0 seconds / 2. Example: 1999-12-31 23:59:58
// packs to 0x279FBF7D.
#pragma once

#include <cstdint>
#include <ctime>

namespace zv::frame {

using PackedDateTime = std::uint32_t;

struct DateTimeParts {
  std::int16_t year, month, day, hour, minute, second;
};

PackedDateTime NowParts(DateTimeParts& parts);
PackedDateTime PackParts(const DateTimeParts& parts);
void UnpackParts(DateTimeParts& parts, PackedDateTime packed);
PackedDateTime TimeToPacked(std::time_t t);          // 0 when it does not convert
std::time_t PackedToTime(PackedDateTime packed);     // -1 when it does not convert
int FileTime(const char* path, PackedDateTime& out); // 0, or the status query's failure
int SetFileTime(const char* path, PackedDateTime packed);  // -1 when it does not convert
// The time of a consignment record's Vytvoreno field (offset 213).
inline constexpr std::size_t kRecordVytvoreno = 213;
int SetFileTimeFromRecord(const char* path, const std::uint8_t* record);
char* HoursMinutes(char* out, const DateTimeParts& parts);  // "%02hd:%02hd"

}  // namespace zv::frame
