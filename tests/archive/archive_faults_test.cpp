// Archiving under real concurrency: processes archiving one day at once,
// and appenders killed in the middle of a member and of an index entry.
// (The Nth host call failing is a row of the table of writers.)
#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <map>
#include <string>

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

    auto second = MakeConsignment(env, 0x8102);
    ASSERT_EQ(kArchiveDone, ArchiveIt(env, 0x8102));
    Day day = ReadDay(env);
    EXPECT_EQ("", day.faults);
    ExpectArchived(day, 0x8100, first);
    ExpectArchived(day, 0x8102, second);
    EXPECT_EQ(0u, day.members.count("00008101.ZAS"));
    EXPECT_EQ(0u, day.members.count("00008101.DOP"));
  }
}

#endif

}  // namespace
