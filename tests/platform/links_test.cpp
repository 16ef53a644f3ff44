// Symbolic links in a mapped folder: those that stay inside it work, those
// that lead out of it are "not found" (2), for every call that takes a
// path, with openat2 and with the walk that stands in for it; and a link
// put in place between the resolving and the call leads nowhere either.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "outside_drive.h"
#include "platform/platform.h"
#include "platform/syscalls.h"
#include "support/test_env.h"
#include "zvkbx/changelog.h"

namespace zv::platform {
namespace {

using zvtest::HostFileExists;
using zvtest::ReadHostFile;
using zvtest::WriteHostFile;

int g_openat2_calls = 0;
// ENOSYS is what Linux answers for a system call the kernel does not have.
int NoOpenat2(int, const char*, const struct open_how*, size_t) {
  ++g_openat2_calls;
  errno = ENOSYS;
  return -1;
}

// The kernel's answer while a rename elsewhere on the host runs through the
// resolving of a "..": it cannot rule out a way out, and asks to try again.
// On a busy server that happens at any time.
int Openat2Again(int, const char*, const struct open_how*, size_t) {
  errno = EAGAIN;
  return -1;
}

// A host without /proc: the checked host paths are handed over.
int (*g_real_fstatat)(int, const char*, struct stat*, int);
// Only paths starting with /proc fail; the rest go to g_real_fstatat, which must be set before
// this is installed.
int NoProc(int dirfd, const char* path, struct stat* st, int flags) {
  if (std::strncmp(path, "/proc", 5) == 0) {
    errno = ENOENT;
    return -1;
  }
  return g_real_fstatat(dirfd, path, st, flags);
}

// Lays out the links that the tests share. `f` is the folder behind F: and `out` lies beside it.
// Relative targets count from the folder holding the link: post/peek climbs from post to the drive
// and then out of it. The chain runs through in/back, which is post/back, to ../data.txt, and so
// ends at data.txt, inside.
struct Links : OutsideDriveTest {
  void SetUp() override {
    std::filesystem::create_directories(f + "/post");
    std::filesystem::create_directories(out);
    WriteHostFile(out + "/secret.txt", "secret");
    WriteHostFile(f + "/data.txt", "data");
    Link(out, f + "/post/evil");              // absolute, out
    Link("/", f + "/root");                   // the host root
    Link("../out", f + "/up");                // relative, out
    Link("../../out/secret.txt", f + "/post/peek");
    Link("post", f + "/in");                  // relative, inside
    Link(f + "/post", f + "/abs");            // absolute, inside
    Link("../data.txt", f + "/post/back");    // a file, inside
    Link("in/back", f + "/chain");            // through another link
    Link("loop", f + "/loop");
    // The target does not exist, so a create that followed this link would make none.txt outside.
    Link(out + "/none.txt", f + "/dangling");
  }
  // Nothing new appeared outside the drive.
  void ExpectOutsideUntouched(const std::string& row) {
    // Comparing the whole set catches a name removed or renamed as well as one added.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out)) names.insert(e.path().filename().string());
    EXPECT_EQ(std::set<std::string>{"secret.txt"}, names) << row;
    EXPECT_EQ("secret", ReadHostFile(out + "/secret.txt")) << row;
  }
};

int OpenRead(const char* win) {
  int h = Open(win, kOpenRead | kOpenBinary);
  if (h >= 0) Close(h);
  return h >= 0 ? 0 : -1;
}
// Does not truncate: if the link post/peek were followed, secret would become newret, which the
// content check outside would notice.
int OpenCreate(const char* win) {
  int h = Open(win, kOpenWrite | kOpenCreate | kOpenBinary);
  if (h < 0) return -1;
  Write(h, "new", 3);
  Close(h);
  return 0;
}
int StatOf(const char* win) {
  FileStatus st;
  return Stat(win, st);
}
int Search(const char* win) {
  FindData d;
  std::intptr_t s = FindFirst(win, d);
  if (s < 0) return -1;
  FindClose(s);
  return 0;
}

void RunTable(Links& t, const std::string& how) {
  struct Row {
    const char* what;
    std::function<int()> call;
    bool ok;
  } rows[] = {
      {"create through a relative link inside", [] { return OpenCreate("F:\\in\\x.txt"); }, true},
      {"create through an absolute link inside", [] { return OpenCreate("F:\\abs\\y.txt"); }, true},
      {"read a file link inside", [] { return OpenRead("F:\\post\\back"); }, true},
      {"read through a chain of links", [] { return OpenRead("F:\\chain"); }, true},
      {"stat a folder link inside", [] { return StatOf("F:\\in"); }, true},
      {"search through a link inside", [] { return Search("F:\\in\\*"); }, true},
      {"read through an absolute link out", [] { return OpenRead("F:\\post\\evil\\secret.txt"); }, false},
      {"create through an absolute link out", [] { return OpenCreate("F:\\post\\evil\\new.txt"); }, false},
      {"read through the host root", [] { return OpenRead("F:\\root\\etc\\passwd"); }, false},
      {"read through a relative link out", [] { return OpenRead("F:\\up\\secret.txt"); }, false},
      {"read a file link out", [] { return OpenRead("F:\\post\\peek"); }, false},
      {"write a file link out", [] { return OpenCreate("F:\\post\\peek"); }, false},
      {"create through a dangling link out", [] { return OpenCreate("F:\\dangling"); }, false},
      {"a link to itself", [] { return OpenRead("F:\\loop"); }, false},
      {"stat a link out", [] { return StatOf("F:\\post\\evil"); }, false},
      {"stat through a link out", [] { return StatOf("F:\\up\\secret.txt"); }, false},
      {"set times through a link out", [] { return SetTimes("F:\\up\\secret.txt", 1000, 1000); }, false},
      {"make a folder through a link out", [] { return MakeDir("F:\\post\\evil\\d"); }, false},
      {"remove through a link out", [] { return RemoveFile("F:\\up\\secret.txt"); }, false},
      {"rename into a link out", [] { return Rename("F:\\data.txt", "F:\\post\\evil\\stolen.txt"); }, false},
      {"rename over through a link out", [] { return RenameOver("F:\\data.txt", "F:\\up\\secret.txt"); }, false},
      {"search through a link out", [] { return Search("F:\\post\\evil\\*"); }, false},
      {"replace through a link out",
       [] { return ReplaceWholeFile("F:\\up\\secret.txt", "stolen", 6); }, false},
  };
  for (const Row& r : rows) {
    SetError(0);
    int got = r.call();
    std::string row = how + ": " + r.what;
    EXPECT_EQ(r.ok, got == 0) << row << " gave " << got << " error " << Error();
    if (!r.ok) {
      EXPECT_EQ(kErrNoEnt, Error()) << row;
    }
    t.ExpectOutsideUntouched(row);
  }
  EXPECT_EQ("new", ReadHostFile(t.f + "/post/x.txt")) << how;
  EXPECT_EQ("new", ReadHostFile(t.f + "/post/y.txt")) << how;
  EXPECT_EQ("data", ReadHostFile(t.f + "/data.txt")) << how;
  // A listing shows the links that lead inside, not those that lead out.
  std::set<std::string> listed;
  FindData d;
  std::intptr_t s = FindFirst("F:\\*", d);
  ASSERT_GT(s, 0) << how;
  do listed.insert(d.name);
  while (FindNext(s, d) == 0);
  FindClose(s);
  for (const char* name : {"in", "abs", "chain", "post", "data.txt"}) EXPECT_EQ(1u, listed.count(name)) << how << " " << name;
  for (const char* name : {"root", "up", "loop", "dangling"}) EXPECT_EQ(0u, listed.count(name)) << how << " " << name;
}

TEST_F(Links, InsideWorkOutsideAreNotFound) { RunTable(*this, "openat2"); }

TEST_F(Links, TheWalkWithoutOpenat2GivesTheSame) {
  g_openat2_calls = 0;
  HostCalls().openat2 = NoOpenat2;
  RunTable(*this, "walk");
  // Zero would mean the table ran without trying openat2, and so proved nothing about the walk.
  EXPECT_GT(g_openat2_calls, 0);
}

TEST_F(Links, Openat2AskingToTryAgainGivesTheSame) {
  HostCalls().openat2 = Openat2Again;
  RunTable(*this, "openat2 again");
}

TEST_F(Links, WithoutProcTheCheckedPathsGiveTheSame) {
  g_real_fstatat = HostCalls().fstatat;
  HostCalls().fstatat = NoProc;
  RunTable(*this, "no /proc");
  // NoProc stays installed, so the second run has neither /proc nor openat2.
  HostCalls().openat2 = NoOpenat2;
  // Left by the first run; with them gone the second has to create both files anew.
  std::filesystem::remove(f + "/post/x.txt");
  std::filesystem::remove(f + "/post/y.txt");
  RunTable(*this, "no /proc, walk");
}

TEST_F(Links, ChangeLogOfAMailboxLinkedOut) {
  // The walk pass comes second because the replacement stays installed from then on.
  for (bool walk : {false, true}) {
    if (walk) HostCalls().openat2 = NoOpenat2;
    unsigned char folder[256];
    const char* win = "F:\\post\\evil";
    // The folder goes in as a length byte and its characters, without a closing NUL: F:\post\evil
    // gives 12 and then twelve bytes.
    folder[0] = static_cast<unsigned char>(std::strlen(win));
    std::memcpy(folder + 1, win, folder[0]);
    EXPECT_NE(0, zvLogMbxChange(folder, 1, 1)) << walk;
    ExpectOutsideUntouched(walk ? "walk" : "openat2");
  }
}

// Between the resolving of a path and the call, another machine swaps the
// file for a link out, or a folder on the way for one: the call still
// reaches nothing outside.
std::string g_swap_file, g_swap_link_to, g_swap_dir;
int (*g_real_open)(const char*, int, mode_t);
// Swaps just before the real open, when the layer has already resolved the path. The names are
// cleared so that a swap happens once, even if further host opens follow. A folder is renamed to
// .old, not deleted, so the one already resolved still exists.
int SwappingOpen(const char* path, int flags, mode_t mode) {
  if (!g_swap_file.empty()) {
    std::filesystem::remove(g_swap_file);
    symlink(g_swap_link_to.c_str(), g_swap_file.c_str());
  }
  if (!g_swap_dir.empty()) {
    std::filesystem::rename(g_swap_dir, g_swap_dir + ".old");
    symlink(g_swap_link_to.c_str(), g_swap_dir.c_str());
  }
  g_swap_file.clear();
  g_swap_dir.clear();
  return g_real_open(path, flags, mode);
}

TEST_F(Links, SwapAfterResolvingLeadsNowhereOutside) {
  g_real_open = HostCalls().open;
  HostCalls().open = SwappingOpen;
  WriteHostFile(f + "/post/letter.dop", "letter");
  g_swap_file = f + "/post/letter.dop";
  g_swap_link_to = out + "/secret.txt";
  // The file is opened for truncation, so following the new link would empty secret.txt.
  int h = Open("F:\\post\\letter.dop", kOpenReadWrite | kOpenTruncate | kOpenBinary);
  EXPECT_LT(h, 0);
  EXPECT_EQ(kErrNoEnt, Error());
  ExpectOutsideUntouched("file swapped");

  g_swap_dir = f + "/post";
  g_swap_link_to = out;
  // Looking post up again by name would now lead through the link and create new.dop outside.
  h = Open("F:\\post\\new.dop", kOpenWrite | kOpenCreate | kOpenBinary);
  if (h >= 0) Close(h);
  ExpectOutsideUntouched("folder swapped");
  // The call went to the folder that was resolved, now post.old.
  EXPECT_TRUE(HostFileExists(f + "/post.old/new.dop"));
}

}  // namespace
}  // namespace zv::platform
