// Host calls that fail on purpose: every entry of the platform's host call
// table is wrapped, the calls are counted, and the Nth one fails the way a
// bad disk or a full one makes it fail. A writing operation is run again and
// again with N = 1, 2, ... until it completes without reaching the fault
// (see ForEachFault).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace zvtest {

enum class Fault {
  kIoError,     // the Nth host call fails with EIO (Windows: ERROR_IO_DEVICE)
  kDiskFull,    // the Nth host call fails with ENOSPC (Windows: ERROR_DISK_FULL)
  kShortWrite,  // the Nth write writes half its bytes, the write after it fails with ENOSPC
};
const char* FaultName(Fault fault);

struct FaultPlan {
  Fault fault = Fault::kIoError;
  long nth = 1;             // counted from 1, over the calls the plan counts
  bool writes_only = false; // count write calls only (always so for kShortWrite)
  bool persistent = false;  // the Nth call and every later counted one fail
};

// Installs the plan for the life of the object, over the table in force
// when it is made; puts that table back at the end. One at a time.
struct FaultInjector {
  explicit FaultInjector(const FaultPlan& plan);
  ~FaultInjector();
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;
  bool Reached() const;  // the Nth counted call was made
  long Calls() const;    // counted calls so far
};

// Runs `run(plan)` with an injector for every fault kind and N = 1, 2, ...
// until a run does not reach its fault; `run` prepares its files, runs the
// operation under the injector it is given and checks the outcome. Past
// N = `dense` only every `stride`-th call is failed (long operations). A
// run that reaches N = `limit` stops the loop with a test failure.
void ForEachFault(const std::function<void(const FaultPlan& plan, const std::string& label)>& run,
                  long limit = 2000, long dense = 0, long stride = 1);

// ---- one table of writing operations ---------------------------------------

// The folder a run works in: C:\box on a fresh scratch folder.
struct WriterBox {
  WriterBox();
  ScratchDir dir;
  MappedDrives drives;
  std::string win = "C:\\box";
  std::string host;
  std::string Win(const std::string& name) const { return win + "\\" + name; }
  std::string Host(const std::string& name) const { return host + "/" + name; }
  std::string data;  // anything a row's prepare hands to its operation
  std::string clean;  // what read() gives after a clean run, for after()
  // Surroundings a row's prepare sets up (a post office, an archive); gone
  // before the folder is.
  std::shared_ptr<void> env;
};

struct WriterOutcome {
  bool ok = false;                    // what the operation reported
  std::vector<std::uint32_t> handed;  // identifiers or ChangeIDs it gave out
};

struct WriterRow {
  std::string name;
  // true: the writer replaces what it writes; the files it touches read as
  // before or as after, never anything else. false: it writes a file in
  // place (the caller's own files); only success is held to "as after".
  bool whole;
  std::function<void(WriterBox&)> prepare;           // the files before
  std::function<WriterOutcome(WriterBox&)> run;      // the operation, under the faults
  std::function<std::string(WriterBox&)> read;       // the touched files, through the library's readers
  // What read() gives after the operation succeeded; null: what it gives
  // after a clean run from the same files.
  std::function<std::string(WriterBox&, const WriterOutcome&)> after;
  // A writer of several files each replaced whole (an index and its data
  // file): read() gives one line a file, its name first; after a failure
  // each file reads as before or as after on its own.
  bool each_file = false;
  // Operations of thousands of host calls: every call up to `dense` fails
  // in turn, then every `stride`-th (0: every call).
  long dense = 0;
  long stride = 1;
};

// Runs the row under every fault (ForEachFault) and checks each run:
//   - success reported: the files read as after;
//   - whole writers: failure reported leaves the files as before (each
//     file as before or as after, for each_file rows);
//   - what was handed out (row.handed) is not handed out again by a clean
//     run straight after;
//   - no handle stays open once the row's surroundings are gone.
// Returns the number of runs.
long RunUnderFaults(const WriterRow& row);

namespace detail {
bool LastPlanReached();         // the last injector's Nth call was made
std::size_t OpenHandleCount();  // the process's open handles

// The counting of an injector, the same on both hosts: whether a call is
// the one (or, persistent, one of those) to fail, and what a write does.
struct FaultCount {
  bool active = false;
  FaultPlan plan;
  long calls = 0;
  bool reached = false;
  bool disk_full_next = false;  // after a short write
  bool Hits(bool is_write) {
    if (!active) return false;
    if ((plan.writes_only || plan.fault == Fault::kShortWrite) && !is_write) return false;
    ++calls;
    if (calls < plan.nth) return false;
    if (calls == plan.nth) reached = true;
    return calls == plan.nth || plan.persistent;
  }
  // A failed call fails as a bad disk (kIoError) or a full one (the
  // others: a short write is followed by a full disk).
  bool DiskFull() const { return plan.fault != Fault::kIoError; }
  enum class Write { kWhole, kHalf, kFail };
  // What a write of `count` bytes does.
  Write NextWrite(std::size_t count) {
    if (active && plan.fault == Fault::kShortWrite) {
      if (disk_full_next) {
        disk_full_next = false;
        return Write::kFail;
      }
      if (!Hits(true)) return Write::kWhole;
      disk_full_next = true;
      return count / 2 == 0 ? Write::kFail : Write::kHalf;
    }
    return Hits(true) ? Write::kFail : Write::kWhole;
  }
};
// The one injector's count (one at a time).
FaultCount& Count();
}  // namespace detail

}  // namespace zvtest
