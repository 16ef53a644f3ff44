// The tool's writers of the user registry, the address directories and
// coded files with the Nth host call failing, for N = 1, 2, ... until the
// writer completes without reaching the fault. After every run each file
// reads as before or as after, never damaged; a writer that reports success
// has written everything; no scratch file is left and no handle stays open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "codedfile/coding_keys.h"
#include "directory_writer.h"
#include "platform/syscalls.h"
#include "registry_writer.h"
#include "start_folder_fixture.h"

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// Both are shared by the replaced calls below: g_calls counts them since InstallFaults, g_fail_at
// is the number, from 1, of the one that fails.
int g_calls = 0;
int g_fail_at = 0;
// Counts each call and is true for exactly one of them. With g_fail_at 3, calls 1 and 2 go through
// and so do calls 4 and later, so the writer's own cleanup after the fault works normally.
bool Due() {
  if (++g_calls != g_fail_at) return false;
  errno = EIO;
  return true;
}
// In this and the next five functions a due fault skips the real call, so the failed operation
// leaves no trace on disk.
int FailOpen(const char* path, int flags, mode_t mode) { return Due() ? -1 : ::open(path, flags, mode); }
ssize_t FailRead(int fd, void* buf, size_t n) { return Due() ? -1 : ::read(fd, buf, n); }
ssize_t FailWrite(int fd, const void* buf, size_t n) { return Due() ? -1 : ::write(fd, buf, n); }
int FailFtruncate(int fd, off_t size) { return Due() ? -1 : ::ftruncate(fd, size); }
int FailFsync(int fd) { return Due() ? -1 : ::fsync(fd); }
int FailRenameOver(const char* from, const char* to) { return Due() ? -1 : ::rename(from, to); }
// A failed close still gives the handle back, as on Linux.
int FailClose(int fd) {
  // The real close comes first. Were it skipped on a fault, the descriptor would stay open and the
  // handle count at the end of each run would blame the writer. Due also sets errno last, after
  // the close.
  int r = ::close(fd);
  return Due() ? -1 : r;
}

// Starts the count afresh and replaces the entries of the shared call table; ResetHostCalls has to
// follow before the test does its own checking.
void InstallFaults(int n) {
  g_calls = 0;
  g_fail_at = n;
  auto& c = zv::platform::HostCalls();
  c.open = FailOpen;
  c.read = FailRead;
  c.write = FailWrite;
  c.ftruncate = FailFtruncate;
  c.fsync = FailFsync;
  c.rename_over = FailRenameOver;
  c.close = FailClose;
}

// The iterator's own descriptor is counted too, but in both counts that are compared, so it
// cancels out.
std::size_t OpenHandles() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A missing file is nullopt and not an empty string, so a file that was absent before may be
// absent or complete after a fault, but not present and empty.
std::optional<std::string> At(const Tree& t, const std::string& path) {
  auto it = t.find(path);
  return it == t.end() ? std::nullopt : std::optional<std::string>(it->second);
}

class WriterFaults : public zvtest::StartFolder {
 protected:
  void Restore(const Tree& tree) {
    for (const auto& e : fs::directory_iterator(start)) fs::remove_all(e.path());
    for (const auto& [path, bytes] : tree) Write(path, bytes);
  }
};

// Each row starts from the tree the row before it left: the last pass of the inner loop meets no
// fault and leaves the finished state. The first six writes only give the rows something to
// change.
TEST_F(WriterFaults, EveryFailingCallLeavesTheFilesBeforeOrAfter) {
  using zvtool::Directory;
  const std::string folder = kFolder;
  std::string error;
  auto coding = zvtest::Short("Sixteen-chars-ok");
  zv::codedfile::SetCodingStr(coding.data(), 0);
  bool added = false;
  // Old and new content differ in letter and length, so a cut file or a mix of the two matches
  // neither tree.
  const std::string old_plain(3000, 'o'), new_plain(70000, 'n');
  ASSERT_TRUE(zvtool::AddToUserList(folder, 0x0001002A, "alice", added, error)) << error;
  ASSERT_TRUE(zvtool::PutSUser(folder, false, {"ALICE", "0001002A", "Alice"}, error)) << error;
  ASSERT_TRUE(zvtool::PutDirectoryEntry(folder, Directory::kInternet, "0001002A",
                                        zvtool::GatewayUserRecordBytes("alice", "alice@example.org"), error))
      << error;
  ASSERT_TRUE(zvtool::PutMhsName(folder, "PRAHA", error)) << error;
  ASSERT_TRUE(zvtool::WriteCodedFile(folder + "coded.dat", 2, old_plain.data(), old_plain.size(), error)) << error;

  struct Row {
    const char* name;
    std::function<bool(std::string&)> run;
  } rows[] = {
      {"user list", [&](std::string& e) { return zvtool::AddToUserList(folder, 0x00010030, "bob", added, e); }},
      {"pkbx.acc", [&](std::string& e) { return zvtool::PutSUser(folder, false, {"BOB", "00010030", "Bob"}, e); }},
      {"new directory entry",
       [&](std::string& e) {
         return zvtool::PutDirectoryEntry(folder, Directory::kInternet, "00010030",
                                          zvtool::GatewayUserRecordBytes("bob", "bob@example.org"), e);
       }},
      {"directory entry replaced",
       [&](std::string& e) {
         return zvtool::PutDirectoryEntry(folder, Directory::kInternet, "0001002A",
                                          zvtool::GatewayUserRecordBytes("alice", "alice@example.com"), e);
       }},
      {"pkbx.xmd", [&](std::string& e) { return zvtool::PutMhsName(folder, "BRNO", e); }},
      {"coded file, DES",
       [&](std::string& e) { return zvtool::WriteCodedFile(folder + "coded.dat", 2, new_plain.data(), new_plain.size(), e); }},
      {"coded file, scrambled",
       [&](std::string& e) { return zvtool::WriteCodedFile(folder + "coded.dat", 0, new_plain.data(), new_plain.size(), e); }},
  };
  for (const Row& row : rows) {
    // One run without faults gives the tree to compare with. This needs writers whose bytes depend
    // only on the arguments and the files found, since later runs must reproduce it exactly.
    const Tree before = zvtest::ReadTree(start);
    ASSERT_TRUE(row.run(error)) << row.name << ": " << error;
    const Tree after = zvtest::ReadTree(start);
    // A row that changes nothing would pass every check below without testing anything.
    ASSERT_NE(before, after) << row.name;
    bool reached = true;
    for (int n = 1; reached; ++n) {
      // Ends the test if a writer keeps making calls, for example by retrying, and so reaches the
      // fault for every n.
      ASSERT_LT(n, 500) << row.name;
      Restore(before);
      const std::size_t handles = OpenHandles();
      InstallFaults(n);
      const bool ok = row.run(error);
      // The real calls come back before the tree is read; g_calls keeps its value for the next
      // line.
      zv::platform::ResetHostCalls();
      // A writer making 12 calls is hit for n = 1 to 12. For n = 13 the count stops at 12, reached
      // turns false, and this last run still goes through the checks before the loop ends.
      reached = g_calls >= n;
      const std::string where = std::string(row.name) + ", call " + std::to_string(n);
      const Tree now = zvtest::ReadTree(start);
      // Walking all three trees also covers a file that vanished: it is missing from now but still
      // listed in before or after.
      for (const Tree* t : {&before, &after, &now})
        for (const auto& [path, bytes] : *t) {
          EXPECT_NE(fs::path(path).filename().string().rfind("~zv", 0), 0u) << where << ": scratch file " << path;
          EXPECT_TRUE(At(now, path) == At(before, path) || At(now, path) == At(after, path))
              << where << ": " << path << " damaged";
        }
      // A writer may report success in spite of the fault, but then the files must equal the
      // finished state.
      if (ok) {
        EXPECT_EQ(now, after) << where << ": success reported, but not everything was written";
      }
      if (!reached) {
        EXPECT_TRUE(ok) << where << ": no fault, yet a failure: " << error;
      }
      EXPECT_EQ(OpenHandles(), handles) << where << ": a handle stays open";
    }
  }
  zv::codedfile::ResetKeySets();
}

}  // namespace
