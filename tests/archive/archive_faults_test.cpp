// Archiving under real concurrency and real faults: processes archiving
// one day at once, appenders killed in the middle of a member and of an
// index entry, and the Nth host call failing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "archive/archive_volume.h"
#include "archive/archiving.h"
#include "archive_env.h"
#include "config/gem_record.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "platform/syscalls.h"
#include "support/processes.h"

using namespace zv::archive;
using archivetest::ArchiveEnv;
using archivetest::AttachedExt;
using archivetest::Bytes;
using archivetest::kDay;
using archivetest::Text;

namespace {

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A consignment with a letter, an address file, a list of two attached
// files and the files: text that implodes and bytes that are stored.
// Returns its members (name -> bytes), the header left out.
std::map<std::string, Bytes> MakeConsignment(const ArchiveEnv& env, std::uint32_t c, std::size_t letter_size = 3000) {
  std::map<std::string, Bytes> members;
  char stem[16];
  std::snprintf(stem, sizeof stem, "%08X.", c);
  auto add = [&](const std::string& ext, const Bytes& data) {
    env.Companion(c, ext, data);
    members[Upper(stem + ext)] = data;
  };
  env.Consignment(c);
  Bytes letter;
  while (letter.size() < letter_size) {
    std::string line = "Dopis " + std::to_string(c) + " radek " + std::to_string(letter.size()) + "\r\n";
    letter.insert(letter.end(), line.begin(), line.end());
  }
  add("dop", letter);
  add("adr", Text("adresat " + std::to_string(c)));
  Bytes sou(2 * 89, 0);
  zv::frame::PutLE32(sou.data() + 85, 100);
  zv::frame::PutLE32(sou.data() + 89 + 85, 100);
  add("sou", sou);
  add(AttachedExt(0), Bytes(4000, static_cast<unsigned char>('a' + c % 26)));
  add(AttachedExt(1), archivetest::RandomBytes(3000, c));
  return members;
}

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

// A child that archives consignment `c` and kills itself with SIGKILL in
// the middle of a write: `which` "member" (the second content write of the
// data file) or "entry" (the first index entry).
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
  bool member = std::strcmp(g_kill_at, "member") == 0 && EndsWith(path, ".dat") && count > 29 && ++g_data_writes == 2;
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

// ---- the Nth host call fails ---------------------------------------------

struct FaultCounter {
  long calls = 0;
  long fail_at = 0;  // 0: none
  std::string failed;
};
FaultCounter g_fault;
zv::platform::HostCallTable g_real;

bool FailHere(const char* what) {
  if (++g_fault.calls != g_fault.fail_at) return false;
  g_fault.failed = what;
  errno = EIO;
  return true;
}
int FOpen(const char* p, int f, mode_t m) { return FailHere("open") ? -1 : g_real.open(p, f, m); }
int FClose(int fd) {
  if (FailHere("close")) {
    g_real.close(fd);  // the handle is gone all the same, as on the host
    errno = EIO;
    return -1;
  }
  return g_real.close(fd);
}
ssize_t FRead(int fd, void* b, size_t n) { return FailHere("read") ? -1 : g_real.read(fd, b, n); }
ssize_t FWrite(int fd, const void* b, size_t n) { return FailHere("write") ? -1 : g_real.write(fd, b, n); }
off_t FSeek(int fd, off_t o, int w) { return FailHere("lseek") ? -1 : g_real.lseek(fd, o, w); }
int FTruncate(int fd, off_t l) { return FailHere("ftruncate") ? -1 : g_real.ftruncate(fd, l); }
int FLock(int fd, int cmd, struct flock* l) { return FailHere("lock") ? -1 : g_real.fcntl_lock(fd, cmd, l); }
int FFstat(int fd, struct stat* st) { return FailHere("fstat") ? -1 : g_real.fstat(fd, st); }
int FStat(const char* p, struct stat* st) { return FailHere("stat") ? -1 : g_real.stat(p, st); }
int FMkdir(const char* p, mode_t m) { return FailHere("mkdir") ? -1 : g_real.mkdir(p, m); }
int FUnlink(const char* p) { return FailHere("unlink") ? -1 : g_real.unlink(p); }
int FRename(const char* a, const char* b) { return FailHere("rename") ? -1 : g_real.rename(a, b); }
int FRenameOver(const char* a, const char* b) { return FailHere("rename") ? -1 : g_real.rename_over(a, b); }
int FSync(int fd) { return FailHere("fsync") ? -1 : g_real.fsync(fd); }

void InstallFaults(long fail_at) {
  g_real = zv::platform::HostCalls();
  g_fault = FaultCounter{0, fail_at, ""};
  auto& t = zv::platform::HostCalls();
  t.open = FOpen;
  t.close = FClose;
  t.read = FRead;
  t.write = FWrite;
  t.lseek = FSeek;
  t.ftruncate = FTruncate;
  t.fcntl_lock = FLock;
  t.fstat = FFstat;
  t.stat = FStat;
  t.mkdir = FMkdir;
  t.unlink = FUnlink;
  t.rename = FRename;
  t.rename_over = FRenameOver;
  t.fsync = FSync;
}

// One writing operation of the fault table: prepared afresh before every
// run, run with the Nth host call failing, then checked: a run reported as
// done left everything it promised, a failed one left nothing damaged.
struct FaultRow {
  const char* name;
  std::function<void(ArchiveEnv&)> prepare;
  std::function<bool(ArchiveEnv&)> run;  // true: reported done
  std::function<void(ArchiveEnv&, bool done, const std::string& failed)> check;
};

void RunFaultRow(const FaultRow& row) {
  SCOPED_TRACE(row.name);
  ArchiveEnv env;
  long failures = 0, n = 1;
  for (;; ++n) {
    row.prepare(env);
    InstallFaults(n);
    bool done = row.run(env);
    bool reached = g_fault.calls >= n;
    std::string failed = g_fault.failed;
    zv::platform::ResetHostCalls();
    SCOPED_TRACE("host call " + std::to_string(n) + " (" + (reached ? failed : "none") + ") failing");
    row.check(env, done, failed);
    failures += done ? 0 : 1;
    if (!reached) {
      EXPECT_TRUE(done);
      break;
    }
    if (::testing::Test::HasFatalFailure() || n > 5000) break;
  }
  // The operation makes some hundred host calls, most of which it cannot
  // do without.
  EXPECT_GT(n, 100);
  EXPECT_GT(failures, 50);
}

// Archiving into an existing volume and into a day without one: the files
// of the volume are the ones before the call unless it reported success,
// then they hold the consignment whole; the converted letter's scratch
// file is gone unless removing it was the call that failed.
FaultRow ArchivingRow(bool existing) {
  struct State {
    std::map<std::string, Bytes> members;
    std::map<std::string, std::string> before;  // host file -> bytes
  };
  auto state = std::make_shared<State>();
  FaultRow row;
  row.name = existing ? "zvZaArchivujZasilku into an existing volume" : "zvZaArchivujZasilku into a new volume";
  row.prepare = [state, existing](ArchiveEnv& env) {
    std::filesystem::remove_all(env.archive + "/1999");
    std::filesystem::remove_all(env.support);
    std::filesystem::create_directories(env.support);
    if (state->members.empty()) {
      state->members = MakeConsignment(env, 0x9000);
      MakeConsignment(env, 0x9001);
      // The address file follows the composed letter: it is read with the
      // letter's coding (plain here).
      env.Companion(0x9000, "adr", state->members["00009000.ADR"], true);
    }
    // The letter is the one being composed, converted from code page 1.
    env.CodePage(1);
    zvtest::WriteHostFile(env.support + "/pkbx.dop", "Composed letter\r\n");
    zv::config::Put(env.ext.data(), zv::config::kGemLetterCoding, 255);
    if (existing) {
      ASSERT_EQ(kArchiveDone, ArchiveIt(env, 0x9001));
    }
    state->before.clear();
    for (char p : archivetest::PartsOfDay(env, kDay))
      for (const char* e : {"dat", "ind"}) {
        std::string f = env.VolumeFile(kDay, p, e);
        if (zvtest::HostFileExists(f)) state->before[f] = zvtest::ReadHostFile(f);
      }
  };
  row.run = [](ArchiveEnv& env) {
    ZAS z;
    std::string zas = zvtest::ReadHostFile(env.HostBase(0x9000) + ".zas");
    std::memcpy(&z, zas.data(), sizeof z);
    auto base = zvtest::Short(env.Base(0x9000));
    return zvZaArchivujZasilku(&z, base.data(), 2, 2, 1, nullptr, 1, nullptr) == 1;
  };
  row.check = [state, existing](ArchiveEnv& env, bool done, const std::string& failed) {
    Day day = ReadDay(env);
    EXPECT_EQ("", day.faults);
    if (done) {
      std::map<std::string, Bytes> want = state->members;
      want["00009000.DOP"] = Text("Composed letter\r\n");
      ExpectArchived(day, 0x9000, want);
    } else {
      EXPECT_EQ(0u, day.members.count("00009000.ZAS"));
      for (const auto& [file, bytes] : state->before)
        EXPECT_EQ(bytes.size(), zvtest::ReadHostFile(file).size()) << file;
      // A new volume is there with its headers only, or not at all.
      for (const auto& [name, copies] : day.members) EXPECT_EQ(existing ? 1u : 0u, copies.size()) << name;
    }
    if (failed != "unlink") {
      std::set<std::string> left;
      for (auto& e : std::filesystem::directory_iterator(env.support)) left.insert(e.path().filename().string());
      EXPECT_EQ((std::set<std::string>{"pkbx.dop", "pkbx.ini"}), left);
    }
  };
  return row;
}

TEST(ArchiveFaults, NthHostCallFails) {
  RunFaultRow(ArchivingRow(true));
  RunFaultRow(ArchivingRow(false));
}

}  // namespace
