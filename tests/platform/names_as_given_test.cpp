// A name that exists as given is opened in one call; everything else takes
// the walk in letter case. Both ways must give the same answers: the same
// file where a name exists in two cases, "not found" through a link out
// even when a variant of the name is inside, the file through a link
// inside, "not found" for a missing component. The table runs with openat2
// and with the walk alone (openat2 missing), which knows nothing of the
// one call.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "outside_drive.h"
#include "platform/platform.h"
#include "platform/syscalls.h"
#include "support/test_env.h"

namespace zv::platform {
namespace {

using zvtest::HostFileExists;
using zvtest::ReadHostFile;
using zvtest::WriteHostFile;

struct NamesAsGiven : OutsideDriveTest {
  void SetUp() override {
    for (const char* d : {"/post", "/Post", "/two"}) std::filesystem::create_directories(f + d);
    std::filesystem::create_directories(out);
    WriteHostFile(f + "/post/Pkbx.emi", "mixed");
    WriteHostFile(f + "/post/PKBX.EMI", "upper");
    WriteHostFile(f + "/Post/x.txt", "Post's");
    WriteHostFile(f + "/post/x.txt", "post's");
    WriteHostFile(f + "/two/file.txt", "two");
    WriteHostFile(out + "/secret.txt", "secret");
    WriteHostFile(f + "/post/DATA.TXT", "inside");
    Link(out + "/secret.txt", f + "/post/data.txt");  // the name as given leads out
    Link("post", f + "/in");
    Link(f + "/post", f + "/abs");
    Link(out, f + "/away");
  }
};

void RunTable(NamesAsGiven& t, const std::string& how) {
  struct Row {
    const char* path;
    const char* opened;  // nullptr: either variant, the same in both ways
    const char* status;
  } rows[] = {
      {"F:\\post\\Pkbx.emi", "mixed", "file of 5"},
      {"F:\\post\\PKBX.EMI", "upper", "file of 5"},
      {"F:\\Post\\x.txt", "Post's", "file of 6"},
      {"F:\\post\\x.txt", "post's", "file of 6"},
      {"F:\\TWO\\FILE.TXT", "two", "file of 3"},
      {"F:\\in\\PKBX.EMI", "upper", "file of 5"},
      {"F:\\abs\\Pkbx.emi", "mixed", "file of 5"},
      {"F:\\post\\data.txt", "error 2", "error 2"},
      {"F:\\post\\DATA.TXT", "inside", "file of 6"},
      {"F:\\away\\secret.txt", "error 2", "error 2"},
      {"F:\\AWAY\\SECRET.TXT", "error 2", "error 2"},
      {"F:\\nofolder\\x.txt", "error 2", "error 2"},
      {"F:\\post\\missing.txt", "error 2", "error 2"},
      {"F:\\post\\x.txt\\deeper", "error 2", "error 2"},
      {"F:\\post", "error 13", "folder"},
      {"F:\\POST\\pkbx.emi", nullptr, "file of 5"},
  };
  for (const Row& r : rows) {
    std::string got = Opened(r.path);
    if (r.opened) {
      EXPECT_EQ(r.opened, got) << how << ": " << r.path;
    } else {
      EXPECT_TRUE(got == "mixed" || got == "upper") << how << ": " << r.path << " gave " << got;
    }
    EXPECT_EQ(r.status, Status(r.path)) << how << ": " << r.path;
  }
  // Opened to be emptied through the name that leads out: nothing happens
  // outside, and the variant inside stays as it is.
  EXPECT_EQ("error 2", Opened("F:\\post\\data.txt", kOpenReadWrite | kOpenTruncate | kOpenBinary)) << how;
  EXPECT_EQ("secret", ReadHostFile(t.out + "/secret.txt")) << how;
  EXPECT_EQ("inside", ReadHostFile(t.f + "/post/DATA.TXT")) << how;
}

TEST_F(NamesAsGiven, OneCallAndTheWalkGiveTheSame) {
  RunTable(*this, "openat2");
  std::string either = Opened("F:\\POST\\pkbx.emi");
  HostCalls().openat2 = WithoutOpenat2;
  RunTable(*this, "walk");
  EXPECT_EQ(either, Opened("F:\\POST\\pkbx.emi")) << "the same variant both ways";
}

// Counts of the calls that look names up.
struct Counts {
  int open = 0, stat = 0, fstatat = 0, openat = 0, opendir = 0, lseek = 0;
};
Counts g_counts;
HostCallTable g_real;
void CountCalls() {
  g_counts = Counts{};
  ResetHostCalls();
  g_real = HostCalls();
  HostCallTable& t = HostCalls();
  t.open = [](const char* p, int fl, mode_t m) { ++g_counts.open; return g_real.open(p, fl, m); };
  t.stat = [](const char* p, struct stat* st) { ++g_counts.stat; return g_real.stat(p, st); };
  t.fstatat = [](int d, const char* p, struct stat* st, int fl) { ++g_counts.fstatat; return g_real.fstatat(d, p, st, fl); };
  t.openat = [](int d, const char* p, int fl, mode_t m) { ++g_counts.openat; return g_real.openat(d, p, fl, m); };
  t.opendir = [](const char* p) { ++g_counts.opendir; return g_real.opendir(p); };
  t.lseek = [](int fd, off_t o, int w) { ++g_counts.lseek; return g_real.lseek(fd, o, w); };
}

TEST_F(NamesAsGiven, ANameThereAsGivenIsNotLookedFor) {
  ASSERT_EQ("mixed", Opened("F:\\post\\Pkbx.emi"));  // the mapped folder is held from here on
  CountCalls();
  int h = Open("F:\\post\\Pkbx.emi", kOpenReadWrite | kOpenBinary);
  ASSERT_GE(h, 0);
  EXPECT_EQ(1, g_counts.open);
  EXPECT_EQ(0, g_counts.stat + g_counts.fstatat + g_counts.openat + g_counts.opendir)
      << "a status or a folder read for a name that is there as given";
  Close(h);

  // In another case the folder is read: the walk.
  CountCalls();
  ASSERT_EQ("mixed", Opened("F:\\POST\\Pkbx.emi"));
  EXPECT_GE(g_counts.opendir, 1);
}

TEST_F(NamesAsGiven, AReplacedMappedFolderIsSeenFromTheNextNameNotFound) {
  ASSERT_EQ("mixed", Opened("F:\\post\\Pkbx.emi"));
  std::filesystem::rename(f, f + ".old");
  std::filesystem::create_directories(f + "/post");
  WriteHostFile(f + "/post/new.txt", "new");
  WriteHostFile(f + "/post/Pkbx.emi", "replaced");
  EXPECT_EQ("new", Opened("F:\\post\\new.txt"));
  EXPECT_EQ("replaced", Opened("F:\\post\\Pkbx.emi"));
  // A new map lets go of the folders held.
  zvtest::ScratchDir other;
  std::filesystem::create_directories(other.host + "/post");
  WriteHostFile(other.host + "/post/Pkbx.emi", "other");
  zvtest::MappedDrives again{"F=" + other.host + ";Z=/"};
  EXPECT_EQ("other", Opened("F:\\post\\Pkbx.emi"));
}

TEST_F(NamesAsGiven, ACreationTakesTheVariantThere) {
  int h = Open("F:\\post\\pkbx.EMI", kOpenWrite | kOpenCreate | kOpenBinary);
  ASSERT_GE(h, 0);
  Close(h);
  EXPECT_FALSE(HostFileExists(f + "/post/pkbx.EMI"));
  h = Open("F:\\TWO\\FILE.TXT", kOpenWrite | kOpenCreate | kOpenTruncate | kOpenBinary);
  ASSERT_GE(h, 0);
  Close(h);
  EXPECT_EQ("", ReadHostFile(f + "/two/file.txt"));
  EXPECT_FALSE(HostFileExists(f + "/TWO"));
}

}  // namespace
}  // namespace zv::platform
