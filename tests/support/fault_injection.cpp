#include "support/fault_injection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "platform/syscalls.h"

using zv::platform::HostCallTable;
using zv::platform::HostCalls;

namespace zvtest {
namespace {

struct State {
  bool active = false;
  FaultPlan plan;
  HostCallTable real{};
  long calls = 0;
  bool reached = false;
  bool disk_full_next = false;  // after a short write
};
State g;

int FaultErrno() { return g.plan.fault == Fault::kDiskFull ? ENOSPC : EIO; }

// True when this call is to fail (errno set).
bool Fails(bool is_write) {
  if (!g.active) return false;
  if ((g.plan.writes_only || g.plan.fault == Fault::kShortWrite) && !is_write) return false;
  ++g.calls;
  if (g.calls < g.plan.nth) return false;
  if (g.calls == g.plan.nth) g.reached = true;
  if (g.calls > g.plan.nth && !g.plan.persistent) return false;
  errno = FaultErrno();
  return true;
}

#define ZV_WRAP(name, failed)                                                     \
  template <typename... A>                                                        \
  auto name##Faulty(A... a) -> decltype(g.real.name(a...)) {                      \
    if (Fails(false)) return failed;                                              \
    return g.real.name(a...);                                                     \
  }

ZV_WRAP(open, -1)
ZV_WRAP(read, -1)
ZV_WRAP(lseek, -1)
ZV_WRAP(ftruncate, -1)
ZV_WRAP(fcntl_lock, -1)
ZV_WRAP(set_status_flags, -1)
ZV_WRAP(fstat, -1)
ZV_WRAP(stat, -1)
ZV_WRAP(utimens, -1)
ZV_WRAP(mkdir, -1)
ZV_WRAP(rmdir, -1)
ZV_WRAP(unlink, -1)
ZV_WRAP(rename, -1)
ZV_WRAP(rename_over, -1)
ZV_WRAP(fsync, -1)
ZV_WRAP(opendir, nullptr)
ZV_WRAP(readdir, nullptr)
ZV_WRAP(getcwd, nullptr)
ZV_WRAP(openat2, -1)
ZV_WRAP(openat, -1)
ZV_WRAP(readlinkat, -1)
ZV_WRAP(fstatat, -1)
#undef ZV_WRAP

// A failed close still closes: the descriptor (or the search) is gone
// either way on Linux.
template <typename T, int (*HostCallTable::*Entry)(T)>
int ClosingFaulty(T fd) {
  if (Fails(false)) {
    int err = errno;
    (g.real.*Entry)(fd);
    errno = err;
    return -1;
  }
  return (g.real.*Entry)(fd);
}

ssize_t writeFaulty(int fd, const void* buf, size_t count) {
  if (g.active && g.plan.fault == Fault::kShortWrite) {
    if (g.disk_full_next) {
      g.disk_full_next = false;
      errno = ENOSPC;
      return -1;
    }
    if (Fails(true)) {
      g.disk_full_next = true;
      if (count / 2 == 0) {
        errno = ENOSPC;
        return -1;
      }
      return g.real.write(fd, buf, count / 2);
    }
    return g.real.write(fd, buf, count);
  }
  if (Fails(true)) return -1;
  return g.real.write(fd, buf, count);
}

}  // namespace

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kIoError: return "EIO";
    case Fault::kDiskFull: return "ENOSPC";
    case Fault::kShortWrite: return "short write";
  }
  return "?";
}

FaultInjector::FaultInjector(const FaultPlan& plan) {
  g = State{};
  g.plan = plan;
  g.real = HostCalls();
  HostCallTable& t = HostCalls();
#define ZV_SET(name) t.name = name##Faulty;
  ZV_SET(open)
  t.close = ClosingFaulty<int, &HostCallTable::close>;
  ZV_SET(read)
  ZV_SET(write)
  ZV_SET(lseek)
  ZV_SET(ftruncate)
  ZV_SET(fcntl_lock)
  ZV_SET(set_status_flags)
  ZV_SET(fstat)
  ZV_SET(stat)
  ZV_SET(utimens)
  ZV_SET(mkdir)
  ZV_SET(rmdir)
  ZV_SET(unlink)
  ZV_SET(rename)
  ZV_SET(rename_over)
  ZV_SET(fsync)
  ZV_SET(opendir)
  ZV_SET(readdir)
  t.closedir = ClosingFaulty<DIR*, &HostCallTable::closedir>;
  ZV_SET(getcwd)
  ZV_SET(openat2)
  ZV_SET(openat)
  ZV_SET(readlinkat)
  ZV_SET(fstatat)
  t.close_path = ClosingFaulty<int, &HostCallTable::close_path>;
#undef ZV_SET
  g.active = true;
}

FaultInjector::~FaultInjector() {
  g.active = false;
  HostCalls() = g.real;
}

bool FaultInjector::Reached() const { return g.reached; }
long FaultInjector::Calls() const { return g.calls; }

void ForEachFault(const std::function<void(const FaultPlan&, const std::string&)>& run, long limit, long dense,
                  long stride) {
  for (Fault fault : {Fault::kIoError, Fault::kDiskFull, Fault::kShortWrite}) {
    for (long n = 1;; n += dense > 0 && n >= dense ? stride : 1) {
      if (n >= limit) {
        ADD_FAILURE() << FaultName(fault) << ": still reaching the fault at call " << n;
        break;
      }
      FaultPlan plan;
      plan.fault = fault;
      plan.nth = n;
      std::string label = std::string(FaultName(fault)) + " at call " + std::to_string(n);
      run(plan, label);
      if (!g.reached) break;
    }
  }
}

WriterBox::WriterBox() : drives("C=" + dir.host + ";Z=/"), host(dir.host + "/box") { mkdir(host.c_str(), 0777); }

namespace {

// What read() gives after one clean run from the row's files.
std::string CleanAfter(const WriterRow& row) {
  WriterBox box;
  row.prepare(box);
  WriterOutcome o = row.run(box);
  EXPECT_TRUE(o.ok) << row.name << ": fails without faults";
  return row.read(box);
}

std::size_t OpenHandles() {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != end(it); it.increment(ec)) ++n;
  return n;
}

// The lines of a read() of an each_file row by the file they name.
std::map<std::string, std::string> FileLines(const std::string& text) {
  std::map<std::string, std::string> files;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) files[line.substr(0, line.find(' '))] = line;
  return files;
}

// One run of the row with the plan's fault, checked.
void RunOnce(const WriterRow& row, const FaultPlan& plan, const std::string& label, const std::string& clean) {
  WriterBox box;
  row.prepare(box);
  std::string before = row.read(box);
  WriterOutcome o;
  {
    FaultInjector faults(plan);
    o = row.run(box);
  }
  std::string now = row.read(box);
  box.clean = clean;
  std::string after = row.after ? row.after(box, o) : clean;
  if (o.ok) {
    EXPECT_EQ(after, now) << label << ": success reported";
  } else if (row.whole && row.each_file) {
    auto b = FileLines(before), a = FileLines(after), n = FileLines(now);
    std::set<std::string> names;
    for (const auto* m : {&b, &a, &n})
      for (const auto& [name, line] : *m) names.insert(name);
    for (const auto& name : names)
      EXPECT_TRUE(n[name] == b[name] || n[name] == a[name]) << label << ": failure reported, " << name << " damaged";
  } else if (row.whole) {
    EXPECT_EQ(before, now) << label << ": failure reported";
  }
  // What was handed out is never handed out again.
  if (!o.handed.empty()) {
    WriterOutcome next = row.run(box);
    EXPECT_TRUE(next.ok) << label << ": the next clean run";
    std::set<std::uint32_t> seen(o.handed.begin(), o.handed.end());
    for (std::uint32_t v : next.handed) EXPECT_EQ(0u, seen.count(v)) << label << ": " << v << " handed out twice";
  }
}

}  // namespace

long RunUnderFaults(const WriterRow& row) {
  SCOPED_TRACE(row.name);
  std::string clean = CleanAfter(row);
  long runs = 0;
  long limit = row.dense > 0 ? row.dense + 2000 * row.stride : 2000;
  ForEachFault(
      [&](const FaultPlan& plan, const std::string& label) {
        ++runs;
        const std::size_t handles = OpenHandles();
        RunOnce(row, plan, label, clean);
        EXPECT_EQ(handles, OpenHandles()) << label << ": a handle stays open";
      },
      limit, row.dense, row.stride);
  EXPECT_GT(runs, 3) << "the fault never reached the operation";
  return runs;
}

}  // namespace zvtest
