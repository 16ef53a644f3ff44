// LAN notices: the message file and its time rule, notice consignments,
// writers in several processes, and the re-coding copy.
#include "delivery/lan_notice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "consign/zas_file.h"
#include "delivery/coded_copy.h"
#include "fixtures.h"
#include "frame/times.h"
#include "platform/platform.h"
#include "support/processes.h"

namespace delivery = zv::delivery;
using zv::frame::DateTimeParts;

namespace {

#ifndef _WIN32
// The local time comes from TZ on POSIX alone: the Windows host takes it
// from the system's time zone, which a process cannot change for itself.
// Makes the local time of the moment hh:mm by choosing the time zone, for
// the life of the object.
struct LocalClock {
  std::string old;
  // Tells a TZ that was unset from one set to an empty text, so the destructor can put back
  // exactly what it found.
  bool had = false;
  LocalClock(int hour, int minute) {
    if (const char* tz = std::getenv("TZ")) {
      // Copied because setenv may invalidate the text that getenv returned.
      old = tz;
      had = true;
    }
    std::time_t now = std::time(nullptr);
    std::tm u;
    gmtime_r(&now, &u);
    // A POSIX TZ offset is what is added to local time to get UTC, so it is UTC minus the wanted
    // time, in minutes. At 14:20 UTC with 10:15 wanted, 860 - 615 = 245, which gives "ZVK+04:05".
    int off = ((u.tm_hour * 60 + u.tm_min) - (hour * 60 + minute)) % 1440;
    if (off < 0) off += 1440;
    // Takes the shorter way round the clock, so the offset stays within twelve hours. At 14:20 UTC
    // with 01:00 wanted, 800 becomes -640, and "ZVK-10:40" shows 01:00 of the next day.
    if (off > 720) off -= 1440;
    char tz[32];
    // The sign is printed on its own, so both parts are taken from the absolute value; -640 would
    // otherwise print a second minus sign.
    std::snprintf(tz, sizeof tz, "ZVK%c%02d:%02d", off < 0 ? '-' : '+', std::abs(off) / 60, std::abs(off) % 60);
    setenv("TZ", tz, 1);
    // Makes the C library read TZ again; changing the variable alone need not affect conversions
    // that do not look at it.
    tzset();
  }
  ~LocalClock() {
    if (had)
      setenv("TZ", old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

#endif

// The notices of a message file's bytes: CR LF back to LF, then short
// strings one after the other.
std::vector<std::string> Notices(std::string raw) {
  std::string text;
  // Only a CR directly before an LF is dropped. A lone CR must stay, since it can be the length
  // byte of a notice of 13 characters.
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    // Lengths go up to 255; through a signed char, any above 127 would turn negative and then into
    // a huge size.
    std::size_t n = static_cast<unsigned char>(text[i]);
    // substr stops at the end of the text, so a last notice that is cut off comes out shorter than
    // its length byte says.
    out.push_back(text.substr(i + 1, n));
    i += n + 1;
  }
  return out;
}

#ifndef _WIN32
std::string HoursMinutesNow() {
  DateTimeParts p;
  zv::frame::NowParts(p);
  char hm[8];
  return zv::frame::HoursMinutes(hm, p);
}
#endif

struct NoticeTest : zvtest::PostOfficeTest {
  // The mailbox folder is named by the user's number, 0x2A, as eight lowercase hexadecimal digits.
  // SetUp does not create it, so a test that needs a mailbox makes it first.
  std::string box = dir.host + "/post/0000002a";
  std::string msg = box + "/pkbx.msg";
};

TEST(NoticeTimeRule, AppendOrStartAfresh) {
  struct Row {
    const char* name;
    std::int16_t now_day, now_hour, file_day, file_hour;
    bool append;
  };
  const Row rows[] = {
      {"10:15 after 09:50", 5, 10, 5, 9, true},
      {"10:15 after 08:30", 5, 10, 5, 8, false},
      {"same hour", 5, 10, 5, 10, true},
      {"file changed later in the day", 5, 8, 5, 20, true},
      {"00:30 after last evening", 6, 0, 5, 21, true},
      {"01:59 after last evening", 6, 1, 5, 23, true},
      {"07:00 after last evening", 6, 7, 5, 21, false},
      {"02:00 after 01:00 the day before", 6, 2, 5, 1, false},
      {"a month later, same day of the month, same hour", 5, 10, 5, 10, true},
  };
  for (const Row& row : rows) {
    // The minutes in the row names are not used: each current time is at minute 15 and each file
    // time at minute 50. The row "01:59" therefore runs as 01:15.
    DateTimeParts now{2026, 12, row.now_day, row.now_hour, 15, 0};
    // The file's month is always one behind, yet rows with equal days still expect to append,
    // which pins that the month plays no part.
    DateTimeParts file{2026, 11, row.file_day, row.file_hour, 50, 0};
    EXPECT_EQ(row.append, delivery::NoticeAppends(now, file)) << row.name;
  }
}

#ifndef _WIN32
TEST_F(NoticeTest, MessageFileFollowsTheTimeRule) {
  struct Row {
    const char* name;
    int hour, minute;
    int file_minutes_ago;
    bool append;
  };
  const Row rows[] = {
      {"10:15 after 09:50", 10, 15, 25, true},
      {"10:15 after 08:30", 10, 15, 105, false},
      {"00:30 after 21:00 the evening before", 0, 30, 210, true},
      {"07:00 after 21:00 the evening before", 7, 0, 600, false},
  };
  std::filesystem::create_directories(box);
  // The length byte 0x0B counts the 11 characters of "09:50 : old". The literal is split because
  // the digits after \x0B would otherwise be read as part of the escape.
  const std::string old = "\x0B" "09:50 : old";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew for each row and undone at the end of the pass, so that file times and notice
    // times are both read in the row's time zone.
    LocalClock clock(row.hour, row.minute);
    zvtest::WriteHostFile(msg, old);
    std::time_t then = std::time(nullptr) - row.file_minutes_ago * 60;
    // Set after the writing, which would itself stamp the file with the current time. For the
    // first row, 10:15 less 25 minutes gives 09:50.
    ASSERT_EQ(0, zv::platform::SetTimes("C:\\post\\0000002a\\pkbx.msg", then, then));
    // The minute may turn during the call, so the time is taken on both sides of it and the notice
    // may carry either one.
    std::string before = HoursMinutesNow();
    EXPECT_EQ(1, delivery::WriteMsgFileNotice(zvtest::kUser, "Hi"));
    std::string after = HoursMinutesNow();
    std::string raw = zvtest::ReadHostFile(msg);
    // "hh:mm : Hi" is 10 characters: its length byte is stored as CR LF.
    std::string mine = "\r\n" + after + " : Hi";
    if (raw.substr(raw.size() - mine.size()) != mine) mine = "\r\n" + before + " : Hi";
    // When the rule says to start afresh, the old notice is gone and the new one stands alone. The
    // old text holds no LF, so its bytes stay as written.
    EXPECT_EQ(row.append ? old + mine : mine, raw);
  }
}
#endif

TEST_F(NoticeTest, LongNoticesAreCutTo255AndOnlyExistingMailboxesGetThem) {
  // Without a mailbox folder the notice is refused with 0, and the call must not create the folder
  // itself.
  EXPECT_EQ(0, delivery::WriteMsgFileNotice(zvtest::kUser, "Hi"));
  EXPECT_FALSE(std::filesystem::exists(box));
  std::filesystem::create_directories(box);
  std::string text(300, 'm');
  EXPECT_EQ(1, delivery::WriteMsgFileNotice(zvtest::kUser, text.c_str()));
  auto notices = Notices(zvtest::ReadHostFile(msg));
  ASSERT_EQ(1u, notices.size());
  // The time and separator take 8 characters, so 300 letters make 308; the cut to 255 leaves 247
  // of them.
  EXPECT_EQ(255u, notices[0].size());
  EXPECT_EQ(" : mmm", notices[0].substr(5, 6));
}

TEST_F(NoticeTest, WithoutDirectDeliveryANoticeConsignmentIsQueued) {
  DirectDelivery(false);
  std::string text(200, 'q');
  EXPECT_EQ(1, delivery::SendLanMessage(zvtest::kUser, text.c_str()));  // no mailbox folder needed
  // The counter file holds 0x1000, so the first identifier drawn is 0x1001, and it names the file.
  ASSERT_EQ(std::vector<std::string>{"00001001.zas"}, QueueFiles());
  ZAS z = ReadRecord("C:\\gate\\vystupni\\00001001.zas", 0);
  EXPECT_EQ("Gkbx", zvtest::ShortText(z.Odesilatel.Name));
  EXPECT_EQ('G', z.Odesilatel.DruhUcastnika);
  EXPECT_EQ("00000000", zvtest::ShortText(z.Odesilatel.ParticipantID));
  EXPECT_EQ("PRAHA", zvtest::ShortText(z.Odesilatel.PostOffice));
  EXPECT_EQ("0000002A", zvtest::ShortText(z.Adresat.Name));
  EXPECT_EQ("0000002A", zvtest::ShortText(z.Adresat.ParticipantID));
  EXPECT_EQ('L', z.Adresat.DruhUcastnika);
  // The subject keeps 99 of the 200 characters, a different limit from the 255 of the message
  // file.
  EXPECT_EQ(std::string(99, 'q'), zvtest::ShortText(z.Predmet));
  EXPECT_EQ(0x0084, z.Priznaky);
  EXPECT_EQ(0x1001u, z.CisloZasilky);
  // The notice refers to itself: its reference number is the identifier it was just given.
  EXPECT_EQ(0x1001u, z.RefCislo);
  EXPECT_EQ(0, zv::frame::Session().CodingType);
  EXPECT_FALSE(std::filesystem::exists(box));
}

TEST_F(NoticeTest, NoticesOfEightProcessesAreAllKept) {
  std::filesystem::create_directories(box);
  constexpr int kProcesses = 8, kEach = 25;
  int ok = zvtest::RunInChildren(kProcesses, [](int i) {
    for (int k = 0; k < kEach; ++k) {
      std::string text = "p" + std::to_string(i) + " n" + std::to_string(k);
      if (delivery::WriteMsgFileNotice(zvtest::kUser, text.c_str()) != 1) return 1;
    }
    return 0;
  });
  ASSERT_EQ(kProcesses, ok);
  std::set<std::string> got;
  // The first 8 characters, "hh:mm : ", are dropped so that only the texts are compared. Each
  // process and count gives a different text, so one lost notice leaves the set below 8 * 25 =
  // 200.
  for (const std::string& n : Notices(zvtest::ReadHostFile(msg))) got.insert(n.substr(8));
  EXPECT_EQ(static_cast<std::size_t>(kProcesses * kEach), got.size());
}

TEST_F(NoticeTest, ANoticeWaitsForTheLockOfAnotherWriter) {
  std::filesystem::create_directories(box);
  zvtest::WriteHostFile(msg, "");
  zvtest::LockHolder holder("C:\\post\\0000002a\\pkbx.msg");
  ASSERT_TRUE(holder.locked);
  // A notice written while the lock is held would be lost when the holder
  // writes: the writer waits, so with the lock held to the end it gives up.
  EXPECT_EQ(1, delivery::WriteMsgFileNotice(zvtest::kUser, "Hi"));
  // The call answered 1 although nothing was stored, so the result alone does not show that a
  // notice arrived; the file has to be read.
  EXPECT_EQ("", zvtest::ReadHostFile(msg));
  holder.Release();
  EXPECT_EQ(1, delivery::WriteMsgFileNotice(zvtest::kUser, "Hi"));
  // Exactly one notice: the one given up earlier is not delivered later along with the new one.
  EXPECT_EQ(1u, Notices(zvtest::ReadHostFile(msg)).size());
}

struct CopyTest : zvtest::PostOfficeTest {
  // CopyCodedFile receives only the two paths and takes keys and types from this shared state.
  // Call this after WriteCoded, which replaces the coding key, and again before a copy that
  // follows ReadCoded, which replaces the decoding key.
  void Coding(std::uint8_t from_type, std::uint32_t from_key, std::uint8_t to_type, std::uint32_t to_key) {
    zv::codedfile::SetDeCodingStr(GemCoding().data(), static_cast<std::int32_t>(from_key));
    zv::codedfile::SetCodingStr(GemCoding().data(), static_cast<std::int32_t>(to_key));
    zv::frame::Session().DeCodingType = from_type;
    zv::frame::Session().CodingType = to_type;
  }
};

TEST_F(CopyTest, RecodesBetweenCodings) {
  std::string data;
  // As 7 is odd, the low byte of i * 7 runs through all 256 values before repeating, so zeros, CR
  // and LF are among the data.
  for (int i = 0; i < 40000; ++i) data += static_cast<char>(i * 7);
  WriteCoded("C:\\in\\a.x40", data, 2, 5);
  Coding(2, 5, 0, 7);
  EXPECT_EQ(delivery::kCopyDone, delivery::CopyCodedFile("C:\\gate\\a.x40", "C:\\in\\a.x40"));
  EXPECT_EQ(data, ReadCoded("C:\\gate\\a.x40", 0, 7));

  WriteCoded("C:\\in\\empty", "", 2, 5);
  Coding(2, 5, 3, 7);
  EXPECT_EQ(delivery::kCopyDone, delivery::CopyCodedFile("C:\\gate\\empty", "C:\\in\\empty"));
  // An empty source must still produce a destination, and one of no bytes at all, without padding
  // from the new coding.
  EXPECT_TRUE(zvtest::HostFileExists(dir.host + "/gate/empty"));
  EXPECT_EQ("", zvtest::ReadHostFile(dir.host + "/gate/empty"));
}

TEST_F(CopyTest, FailuresLeaveNoDestination) {
  WriteCoded("C:\\in\\a", std::string(5000, 'a'), 255, 0);
  Coding(255, 0, 255, 0);
  EXPECT_EQ(delivery::kCopySourceNotOpened, delivery::CopyCodedFile("C:\\gate\\b", "C:\\in\\missing"));
  EXPECT_FALSE(zvtest::HostFileExists(dir.host + "/gate/b"));
  EXPECT_EQ(delivery::kCopyDestinationNotCreated, delivery::CopyCodedFile("C:\\nowhere\\b", "C:\\in\\a"));
  // The limit is installed only now, so that the 5000-byte source could be written whole. The copy
  // breaks off at 1000 bytes, and the partial destination must be removed.
  zvtest::FillDiskAt(1000);
  EXPECT_EQ(delivery::kCopyShortWrite, delivery::CopyCodedFile("C:\\gate\\b", "C:\\in\\a"));
  EXPECT_FALSE(zvtest::HostFileExists(dir.host + "/gate/b"));
}

}  // namespace
