// Archiving under real concurrency: processes archiving one day at once,
// appenders killed in the middle of a member and of an index entry, and
// receipts in the archive killed at each of their writes.
// (The Nth host call failing is a row of the table of writers.)
#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "archive/archive_receipt.h"
#include "archive/archive_volume.h"
#include "archive/archiving.h"
#include "archive_env.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "platform/syscalls.h"
#include "support/processes.h"

using namespace zv::archive;
using archivetest::ArchiveEnv;
using archivetest::AttachedExt;
using archivetest::Bytes;
using archivetest::MakeConsignment;
using archivetest::kDay;
using archivetest::Text;

namespace {

int ArchiveIt(const ArchiveEnv& env, std::uint32_t c, ZAS* out = nullptr) {
  ZAS z;
  std::string zas = zvtest::ReadHostFile(env.HostBase(c) + ".zas");
  std::memcpy(&z, zas.data(), sizeof z);
  std::string base = env.Base(c);
  int r = ArchiveConsignment(z, base.c_str(), 2, 2, false, nullptr, false, nullptr);
  if (out) *out = z;
  return r;
}

// Every member of every part of the day, checked; faults are collected.
struct Day {
  std::map<std::string, std::vector<Bytes>> members;  // name -> bytes, once per occurrence
  std::string faults;
};
Day ReadDay(const ArchiveEnv& env, bool strict = true) {
  Day d;
  for (char p : archivetest::PartsOfDay(env, kDay)) {
    auto r = archivetest::CheckVolume(env.VolumeFile(kDay, p, "dat"), env.VolumeFile(kDay, p, "ind"), kDay, strict);
    if (!r.faults.empty()) d.faults += std::string("part ") + p + ":\n" + r.Faults();
    for (auto& m : r.members) d.members[m.name].push_back(m.data);
  }
  return d;
}

void ExpectArchived(const Day& day, std::uint32_t c, const std::map<std::string, Bytes>& want) {
  char header[16];
  std::snprintf(header, sizeof header, "%08X.ZAS", c);
  auto it = day.members.find(header);
  ASSERT_NE(it, day.members.end()) << header;
  EXPECT_EQ(1u, it->second.size()) << header;
  for (const auto& [name, bytes] : want) {
    auto m = day.members.find(name);
    ASSERT_NE(m, day.members.end()) << name;
    ASSERT_EQ(1u, m->second.size()) << name;
    EXPECT_EQ(bytes, m->second[0]) << name;
  }
}

TEST(ArchiveConcurrency, EightProcessesArchiveOneDay) {
  ArchiveEnv env;
  constexpr int kProcs = 8, kEach = 5;
  std::map<std::uint32_t, std::map<std::string, Bytes>> all;
  for (int i = 0; i < kProcs * kEach; ++i) all[0x8000 + i] = MakeConsignment(env, 0x8000 + i);
  int ok = zvtest::RunInChildren(kProcs, [&](int p) {
    for (int j = 0; j < kEach; ++j)
      if (ArchiveIt(env, 0x8000 + p * kEach + j) != kArchiveDone) return 1;
    return 0;
  });
  EXPECT_EQ(kProcs, ok);
  Day day = ReadDay(env);
  EXPECT_EQ("", day.faults);
  std::size_t total = 0;
  for (const auto& [c, members] : all) {
    ExpectArchived(day, c, members);
    total += members.size() + 1;
  }
  std::size_t found = 0;
  for (const auto& [name, copies] : day.members) found += copies.size();
  EXPECT_EQ(total, found);
}

#ifndef _WIN32
// The archiving after a killed one (of 0x8101): it (0x8102) and the one
// before the kill (0x8100, `first`) are archived whole and the day
// verifies. The day as it reads then.
Day ArchiveTheNext(const ArchiveEnv& env, const std::map<std::string, Bytes>& first) {
  auto next = MakeConsignment(env, 0x8102);
  EXPECT_EQ(kArchiveDone, ArchiveIt(env, 0x8102));
  Day day = ReadDay(env);
  EXPECT_EQ("", day.faults);
  ExpectArchived(day, 0x8100, first);
  ExpectArchived(day, 0x8102, next);
  return day;
}

// A child that archives consignment `c` and kills itself with SIGKILL in
// the middle of a write: `which` "member" (the first content write of the
// data file, the letter's) or "entry" (the first index entry).
const char* g_kill_at = nullptr;
int g_data_writes = 0;
std::string FdPath(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}
bool EndsWith(const std::string& s, const char* tail) {
  std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}
ssize_t KillingWrite(int fd, const void* buf, size_t count) {
  std::string path = FdPath(fd);
  bool member = std::strcmp(g_kill_at, "member") == 0 && EndsWith(path, ".dat") && count > 29 && ++g_data_writes == 1;
  bool entry = std::strcmp(g_kill_at, "entry") == 0 && EndsWith(path, ".ind") && count == 17;
  if (member || entry) {
    if (::write(fd, buf, count / 2) < 0) _exit(3);
    kill(getpid(), SIGKILL);
  }
  return ::write(fd, buf, count);
}

TEST(ArchiveKilled, NextArchivingRepairsTheVolume) {
  for (const char* which : {"member", "entry"}) {
    SCOPED_TRACE(which);
    ArchiveEnv env;
    auto first = MakeConsignment(env, 0x8100);
    ASSERT_EQ(kArchiveDone, ArchiveIt(env, 0x8100));
    MakeConsignment(env, 0x8101, 100000);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      g_kill_at = which;
      zv::platform::HostCalls().write = KillingWrite;
      ArchiveIt(env, 0x8101);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
    // What the killed appender left: a reader meets whole entries only,
    // and each names a whole member.
    Day left = ReadDay(env, false);
    if (std::strcmp(which, "entry") == 0) {
      EXPECT_NE("", left.faults) << "a partial entry was expected at the end of the index";
    }
    ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeRewrite, nullptr));
    IndexCursor cursor;
    int entries = 0;
    for (int r = FirstIndexEntry(cursor); r == 0; r = NextIndexEntry(cursor)) ++entries;
    CloseArchive(true);
    EXPECT_EQ(static_cast<int>(first.size()) + 2, entries);

    Day day = ArchiveTheNext(env, first);
    EXPECT_EQ(0u, day.members.count("00008101.ZAS"));
    EXPECT_EQ(0u, day.members.count("00008101.DOP"));
  }
}

// A child that runs `work` and is killed at its `nth` host write: before the
// write reaches the file, or (`after`) right after it. True when it was
// killed, false when it finished before its nth write.
long g_kill_nth = 0;
bool g_kill_after = false;
long g_writes_made = 0;
ssize_t KillAtWrite(int fd, const void* buf, size_t count) {
  if (++g_writes_made == g_kill_nth && !g_kill_after) kill(getpid(), SIGKILL);
  ssize_t n = ::write(fd, buf, count);
  if (g_writes_made == g_kill_nth) kill(getpid(), SIGKILL);
  return n;
}
bool KilledAtWrite(long nth, bool after, const std::function<void()>& work) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    g_kill_nth = nth;
    g_kill_after = after;
    g_writes_made = 0;
    zv::platform::HostCalls().write = KillAtWrite;
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The archived header as it is in the volume, and the receipt as the
// recipient's client records it.
Bytes ArchivedHeader(const Day& day, const char* name) {
  auto it = day.members.find(name);
  return it == day.members.end() || it->second.size() != 1 ? Bytes() : it->second[0];
}
ZAS ReceiptOf(const ArchiveEnv& env, std::uint32_t c) {
  ZAS z;
  std::string zas = zvtest::ReadHostFile(env.HostBase(c) + ".zas");
  std::memcpy(&z, zas.data(), sizeof z);
  z.RefVytvoreno = z.Vytvoreno;
  z.CastArchivu = '@';
  z.Potvrzeno = 0x2B8C6A21;
  return z;
}

TEST(ArchiveKilled, ReceiptKilledAtAnyWriteLeavesTheHeaderWhole) {
  for (bool after : {false, true}) {
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(after ? "after" : "before") + " write " + std::to_string(nth));
      ArchiveEnv env;
      MakeConsignment(env, 0x8100);
      MakeConsignment(env, 0x8101);
      ASSERT_EQ(kArchiveDone, ArchiveIt(env, 0x8100));
      ASSERT_EQ(kArchiveDone, ArchiveIt(env, 0x8101));
      const Bytes before = ArchivedHeader(ReadDay(env), "00008100.ZAS");
      ASSERT_EQ(430u, before.size());
      const ZAS receipt = ReceiptOf(env, 0x8100);
      bool killed = KilledAtWrite(nth, after, [&] { zv::archive::RecordReceiptInArchive(receipt); });
      // Every member verifies; the header is the old one or the marked one.
      Day day = ReadDay(env);
      EXPECT_EQ("", day.faults);
      Bytes now = ArchivedHeader(day, "00008100.ZAS");
      ASSERT_EQ(430u, now.size());
      ZAS z;
      std::memcpy(&z, now.data(), sizeof z);
      bool marked = (z.Priznaky & 0x0008) != 0 && z.Potvrzeno == receipt.Potvrzeno;
      EXPECT_TRUE(now == before || marked);
      // A receipt after it marks the header, which then verifies.
      EXPECT_EQ(1, zv::archive::RecordReceiptInArchive(receipt));
      day = ReadDay(env);
      EXPECT_EQ("", day.faults);
      std::memcpy(&z, ArchivedHeader(day, "00008100.ZAS").data(), sizeof z);
      EXPECT_EQ(receipt.Potvrzeno, z.Potvrzeno);
      if (!killed) break;
      ASSERT_LT(nth, 20) << "the receipt makes a few writes";
    }
  }
}

// An archiving killed at any of its writes. Until the next archiving, a
// receipt marks the killed consignment's header only when the consignment
// is whole; the next archiving keeps nothing of it unless it is whole, and
// the volume then holds whole consignments only: each header member with
// its identifier entry, no member of the killed consignment without the
// rest of it.
TEST(ArchiveKilled, NothingOfAKilledArchivingStays) {
  int killed_whole = 0, killed_unfinished = 0;
  for (bool after : {false, true}) {
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(after ? "after" : "before") + " write " + std::to_string(nth));
      ArchiveEnv env;
      auto first = MakeConsignment(env, 0x8100);
      ASSERT_EQ(kArchiveDone, ArchiveIt(env, 0x8100));
      auto killed_one = MakeConsignment(env, 0x8101);
      bool killed = KilledAtWrite(nth, after, [&] { ArchiveIt(env, 0x8101); });

      // Whole: the header's identifier entry is the last entry of the index.
      Day left = ReadDay(env, false);
      Bytes plain = archivetest::PlainVolumeBytes(env.VolumeFile(kDay, '@', "ind"));
      std::size_t whole_end = 12 + (plain.size() - 12) / 17 * 17;
      bool whole = left.members.count("00008101.ZAS") && whole_end >= 12 + 17 && plain[whole_end - 17] == 0;
      const std::string dat_before = zvtest::ReadHostFile(env.VolumeFile(kDay, '@', "dat"));
      EXPECT_EQ(whole ? 1 : 0, zv::archive::RecordReceiptInArchive(ReceiptOf(env, 0x8101)));
      if (!whole) {
        EXPECT_EQ(dat_before, zvtest::ReadHostFile(env.VolumeFile(kDay, '@', "dat")))
            << "a receipt wrote into what is not a whole consignment";
      }

      Day day = ArchiveTheNext(env, first);
      if (whole) {
        ExpectArchived(day, 0x8101, killed_one);
      } else {
        for (const auto& [name, copies] : day.members)
          EXPECT_NE(0u, name.rfind("00008101.", 0)) << name << " of the killed archiving stayed";
      }
      auto report = archivetest::CheckVolume(env.VolumeFile(kDay, '@', "dat"), env.VolumeFile(kDay, '@', "ind"), kDay);
      std::size_t headers = 0;
      for (const auto& m : report.members) headers += m.name.size() == 12 && m.name.substr(8) == ".ZAS";
      EXPECT_EQ(headers, report.ids.size()) << "an archived header without its identifier entry";
      if (!killed) break;
      ++(whole ? killed_whole : killed_unfinished);
      ASSERT_LT(nth, 200) << "the archiving makes some 25 writes";
    }
  }
  // Killed after its last write, the consignment is whole.
  EXPECT_EQ(1, killed_whole);
  EXPECT_GT(killed_unfinished, 40);
}
#endif

}  // namespace
