// Packed date-times and file times; the CRC-32 against zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "frame/crc32.h"
#include "frame/times.h"
#include "support/test_env.h"

namespace zv::frame {
namespace {

#ifndef _WIN32
// Runs the test in a fixed time zone (TZ; on Windows the zone is the
// system's, which a test cannot set).
struct InZone {
  // TZ belongs to the whole process, so the zone holds for all code that runs until the destructor
  // puts the old value back.
  explicit InZone(const char* tz) {
    const char* old_tz = std::getenv("TZ");
    had = old_tz != nullptr;
    // The text from getenv may be overwritten by the setenv below, so it is copied first.
    if (had) old = old_tz;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~InZone() {
    if (had)
      setenv("TZ", old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // Tells a TZ that was unset from one set to an empty text; the destructor must unset the first
  // and restore the second.
  bool had;
  std::string old;
};
#endif

TEST(PackedTime, PackAndUnpackTable) {
  struct Row {
    DateTimeParts parts;
    PackedDateTime packed;
  } rows[] = {
      {{1999, 12, 31, 23, 59, 58}, 0x279FBF7D},
      {{1980, 1, 1, 0, 0, 0}, 0x00210000},
      {{2107, 12, 31, 23, 59, 58}, 0xFF9FBF7D},
      {{2024, 2, 29, 12, 30, 44}, (44u << 25) | (2u << 21) | (29u << 16) | (12u << 11) | (30u << 5) | 22u},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PackParts(r.parts), r.packed) << "row " << r.parts.year << "-" << r.parts.month;
    DateTimeParts back;
    UnpackParts(back, r.packed);
    EXPECT_EQ(back.year, r.parts.year);
    EXPECT_EQ(back.month, r.parts.month);
    EXPECT_EQ(back.day, r.parts.day);
    EXPECT_EQ(back.hour, r.parts.hour);
    EXPECT_EQ(back.minute, r.parts.minute);
    EXPECT_EQ(back.second, r.parts.second) << "row 0x" << std::hex << r.packed;
  }
  // Odd seconds lose their last bit.
  EXPECT_EQ(PackParts({2000, 1, 1, 0, 0, 59}) & 0x1F, 29u);
}

// The zone set by hand.
#ifndef _WIN32
TEST(PackedTime, CalendarRoundTripsInLocalTime) {
  InZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2024-07-01 10:00:00 UTC is 12:00 in summer time.
  std::time_t summer = 1719828000;
  PackedDateTime p = TimeToPacked(summer);
  DateTimeParts parts;
  UnpackParts(parts, p);
  EXPECT_EQ(parts.hour, 12);
  EXPECT_EQ(PackedToTime(p), summer);
  std::time_t winter = 1704103200;  // 2024-01-01 10:00:00 UTC, 11:00 local
  UnpackParts(parts, TimeToPacked(winter));
  EXPECT_EQ(parts.hour, 11);
  EXPECT_EQ(PackedToTime(TimeToPacked(winter)), winter);
  // Every two seconds over a day and a few years round trip.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::time_t t = 315532800 + 86400 + static_cast<std::time_t>(rng() % 1500000000u) / 2 * 2;
    EXPECT_EQ(PackedToTime(TimeToPacked(t)), t) << "time " << t;
  }
  EXPECT_EQ(TimeToPacked(0), 0u);                           // 1970: before 1980
  EXPECT_EQ(TimeToPacked(4354819200LL + 86400 * 366), 0u);  // after 2107
}

TEST(PackedTime, DatesPast2038RoundTrip) {
  InZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Row {
    std::time_t t;
    DateTimeParts local;
  } rows[] = {
      {std::time_t{0x80000000}, {2038, 1, 19, 4, 14, 8}},    // the first second past 31 bits
      {std::time_t{2224051200}, {2040, 6, 23, 10, 0, 0}},    // summer time in 2040
      {std::time_t{4354815598}, {2107, 12, 31, 23, 59, 58}}, // the last packed date-time
  };
  for (const Row& r : rows) {
    PackedDateTime p = TimeToPacked(r.t);
    EXPECT_EQ(p, PackParts(r.local)) << r.t;
    EXPECT_EQ(PackedToTime(p), r.t) << r.t;
  }
}

#endif

TEST(PackedTime, NowAndHoursMinutes) {
  DateTimeParts parts;
  PackedDateTime p = NowParts(parts);
  EXPECT_EQ(p, PackParts(parts));
  EXPECT_GE(parts.year, 2024);
  // "07:05" and its terminator fill bytes 0 to 5; the '#' still at byte 6 shows that nothing was
  // written past them.
  char out[8] = "#######";
  DateTimeParts t{2024, 1, 2, 7, 5, 0};
  EXPECT_STREQ(HoursMinutes(out, t), "07:05");
  EXPECT_EQ(out[6], '#');
}

TEST(PackedTime, FileTimesThroughThePackedForm) {
#ifndef _WIN32
  InZone zone("UTC0");
#endif
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives("F=" + dir.host + ";Z=/");
  zvtest::WriteHostFile(dir.host + "/0000abcd.dop", "x");
  PackedDateTime p = PackParts({2001, 9, 8, 1, 46, 40});
  EXPECT_EQ(SetFileTime("F:\\0000ABCD.DOP", p), 0);
  PackedDateTime got = 0;
  EXPECT_EQ(FileTime("F:\\0000abcd.dop", got), 0);
  EXPECT_EQ(got, p);
  std::uint8_t record[430] = {};
  PackedDateTime rec = PackParts({2010, 5, 6, 7, 8, 10});
  record[213] = static_cast<std::uint8_t>(rec);
  record[214] = static_cast<std::uint8_t>(rec >> 8);
  record[215] = static_cast<std::uint8_t>(rec >> 16);
  record[216] = static_cast<std::uint8_t>(rec >> 24);
  EXPECT_EQ(SetFileTimeFromRecord("F:\\0000abcd.dop", record), 0);
  EXPECT_EQ(FileTime("F:\\0000abcd.dop", got), 0);
  EXPECT_EQ(got, rec);
  EXPECT_NE(FileTime("F:\\missing", got), 0);
  EXPECT_EQ(SetFileTime("F:\\missing", p), -1);
}

TEST(Crc32, CheckValueAndZeroLength) {
  const char digits[] = "123456789";
  // CrcUpdate works on the raw register: the caller passes all ones at the start and inverts the
  // last result. Length 9 leaves out the terminator of the array.
  EXPECT_EQ(CrcUpdate(0xFFFFFFFFu, digits, 9), 0x340BC6D9u);
  EXPECT_EQ(~CrcUpdate(0xFFFFFFFFu, digits, 9), 0xCBF43926u);
  EXPECT_EQ(CrcUpdate(0x12345678u, digits, 0), 0x12345678u);
}

TEST(Crc32, SameAsZlibOnRandomBuffers) {
  std::mt19937 rng(20240101);
  std::vector<std::uint8_t> buf(70000);
  for (auto& b : buf) b = static_cast<std::uint8_t>(rng());
  for (int i = 0; i < 300; ++i) {
    std::size_t off = rng() % 64;  // odd alignments too
    // The first 40 rounds take each length from 0 to 39, then lengths are random. The remainder
    // stays below buf.size() - off, so the range ends inside the buffer.
    std::size_t len = i < 40 ? static_cast<std::size_t>(i) : rng() % (buf.size() - off);
    std::uint32_t ours = ~CrcUpdate(0xFFFFFFFFu, buf.data() + off, len);
    std::uint32_t theirs = static_cast<std::uint32_t>(crc32(0, buf.data() + off, static_cast<uInt>(len)));
    ASSERT_EQ(ours, theirs) << "offset " << off << " length " << len;
    // In two pieces, carrying the value between them.
    std::size_t cut = len ? rng() % len : 0;
    // The value goes into the second call uninverted; only the final result is inverted. A cut of
    // 0 also covers an empty first piece.
    std::uint32_t two =
        ~CrcUpdate(CrcUpdate(0xFFFFFFFFu, buf.data() + off, cut), buf.data() + off + cut, len - cut);
    ASSERT_EQ(two, theirs) << "offset " << off << " length " << len << " cut " << cut;
  }
}

}  // namespace
}  // namespace zv::frame
