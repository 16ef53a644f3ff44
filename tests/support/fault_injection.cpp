// The runs of the fault table, on either host; the seam itself is the
// host's (fault_injection_posix.cpp, fault_injection_win32.cpp).
#include "support/fault_injection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace zvtest {

namespace detail {
// The object is created at the first call, so a host's file can bind a reference to it during its
// own static initialization, whatever the order of the files.
FaultCount& Count() {
  static FaultCount count;
  return count;
}
// Still answers after the injector is gone: its destructor clears only the active flag, and the
// next injector's constructor resets the rest.
bool LastPlanReached() { return Count().reached; }
}  // namespace detail

bool FaultInjector::Reached() const { return detail::Count().reached; }
long FaultInjector::Calls() const { return detail::Count().calls; }

void ForEachFault(const std::function<void(const FaultPlan&, const std::string&)>& run, long limit, long dense,
                  long stride) {
  for (Fault fault : {Fault::kIoError, Fault::kDiskFull, Fault::kShortWrite}) {
    // With dense 100 and stride 10, n goes 1, 2, ... 100, 110, 120; with dense 0 it goes up by one
    // throughout.
    for (long n = 1;; n += dense > 0 && n >= dense ? stride : 1) {
      // Tested before the run, so n equal to the limit is not run. The break leaves this fault
      // kind only; the next kind still gets its turn.
      if (n >= limit) {
        ADD_FAILURE() << FaultName(fault) << ": still reaching the fault at call " << n;
        break;
      }
      FaultPlan plan;
      plan.fault = fault;
      plan.nth = n;
      std::string label = std::string(FaultName(fault)) + " at call " + std::to_string(n);
      run(plan, label);
      // A run that ends short of its Nth call met no fault, so a larger n would show nothing new.
      if (!detail::LastPlanReached()) break;
    }
  }
}

WriterBox::WriterBox() : drives("C=" + dir.host + ";Z=/"), host(dir.host + "/box") {
  std::filesystem::create_directory(host);
}

namespace {

// What read() gives after one clean run from the row's files.
std::string CleanAfter(const WriterRow& row) {
  WriterBox box;
  row.prepare(box);
  WriterOutcome o = row.run(box);
  EXPECT_TRUE(o.ok) << row.name << ": fails without faults";
  return row.read(box);
}

// The lines of a read() of an each_file row by the file they name.
std::map<std::string, std::string> FileLines(const std::string& text) {
  std::map<std::string, std::string> files;
  std::istringstream in(text);
  // A line without a space is its own key, and a later line for the same name replaces the earlier
  // one.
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
    // The injector lives for the operation alone; the reads on either side go through the real
    // calls and are not counted.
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
    // Indexing adds an empty line for a name that a map lacks, so a file absent both before and
    // now counts as unchanged.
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
  // Leaves room for 2000 strides past the dense part: dense 100 and stride 10 give 20100.
  long limit = row.dense > 0 ? row.dense + 2000 * row.stride : 2000;
  ForEachFault(
      [&](const FaultPlan& plan, const std::string& label) {
        ++runs;
        // Counted outside RunOnce, whose box and surroundings are destroyed before the second
        // count.
        const std::size_t handles = detail::OpenHandleCount();
        RunOnce(row, plan, label, clean);
        EXPECT_EQ(handles, detail::OpenHandleCount()) << label << ": a handle stays open";
      },
      limit, row.dense, row.stride);
  // Each of the three fault kinds runs at least once even if its first call is never reached, so
  // three runs prove nothing.
  EXPECT_GT(runs, 3) << "the fault never reached the operation";
  return runs;
}

}  // namespace zvtest
