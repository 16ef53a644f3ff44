// Folder snapshots: inside one, the letter-case look-ups of its folder read
// the folder once; what this process changes is seen, the name as given is
// always asked of the disk, and outside a snapshot (or in another thread,
// or another folder) every look-up reads the folder anew.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/syscalls.h"
#include "support/test_env.h"

namespace zv::platform {
namespace {

using zvtest::WriteHostFile;

int g_reads = 0;         // folders opened for reading
int g_fail_entries = 0;  // entries to hand out before a read error, -1 never
DIR* CountedOpendir(const char* path) {
  ++g_reads;
  return ::opendir(path);
}
struct dirent* FailingReaddir(DIR* d) {
  if (g_fail_entries == 0) {
    g_fail_entries = -1;
    errno = EIO;
    return nullptr;
  }
  if (g_fail_entries > 0) --g_fail_entries;
  return ::readdir(d);
}

// F:\box holds PKBX.EMI, Other.TXT and forty more files.
struct Snapshots : ::testing::Test {
  zvtest::ScratchDir dir;
  std::string box = dir.host + "/box";
  zvtest::MappedDrives drives{"F=" + dir.host + ";Z=/"};
  void SetUp() override {
    std::filesystem::create_directories(box);
    std::filesystem::create_directories(dir.host + "/other");
    WriteHostFile(box + "/PKBX.EMI", "emi");
    WriteHostFile(box + "/Other.TXT", "other");
    for (int i = 0; i < 40; ++i) WriteHostFile(box + "/file" + std::to_string(i) + ".dat", "x");
    g_reads = 0;
    g_fail_entries = -1;
    HostCalls().opendir = CountedOpendir;
    HostCalls().readdir = FailingReaddir;
  }
  ~Snapshots() override { ResetHostCalls(); }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(box)) names.insert(e.path().filename().string());
    return names;
  }
};

bool There(const char* win) {
  FileStatus st;
  return Stat(win, st) == 0;
}

bool Create(const char* win) {
  int h = Open(win, kOpenWrite | kOpenCreate | kOpenBinary);
  return h >= 0 && Close(h) == 0;
}

const char* const kMissing[] = {"F:\\box\\0000ABCD.ADR", "F:\\box\\0000ABCD.AD3", "F:\\box\\0000ABCD.AFR",
                                "F:\\box\\0000ABCD.MST", "F:\\box\\0000ABCD.TNF", "F:\\box\\0000ABCD.SO3"};

TEST_F(Snapshots, VariantsPresentAtTheStartAreFoundFromOneReading) {
  FolderSnapshot snapshot("F:\\box\\");
  EXPECT_TRUE(There("F:\\box\\pkbx.emi"));
  EXPECT_TRUE(There("F:\\box\\OTHER.txt"));
  for (const char* missing : kMissing) EXPECT_FALSE(There(missing)) << missing;
  EXPECT_EQ(1, g_reads);
  // The name as given is asked of the disk, also for a file that came
  // after the listing.
  WriteHostFile(box + "/late.txt", "late");
  EXPECT_TRUE(There("F:\\box\\late.txt"));
  EXPECT_EQ(1, g_reads);
}

TEST_F(Snapshots, OutsideASnapshotEveryLookUpReadsTheFolder) {
  for (const char* missing : kMissing) EXPECT_FALSE(There(missing)) << missing;
  EXPECT_EQ(6, g_reads);
  // Another program adds a variant: the next look-up finds it.
  WriteHostFile(box + "/0000abcd.adr", "adr");
  EXPECT_TRUE(There("F:\\box\\0000ABCD.ADR"));
  {
    FolderSnapshot snapshot("F:\\box");
    EXPECT_FALSE(There(kMissing[1]));
  }
  // Nothing of the ended snapshot is kept.
  WriteHostFile(box + "/0000abcd.ad3", "ad3");
  EXPECT_TRUE(There("F:\\box\\0000ABCD.AD3"));
}

TEST_F(Snapshots, AVariantAddedByAnotherProgramDuringTheSnapshotIsNotSeen) {
  FolderSnapshot snapshot("F:\\box");
  EXPECT_FALSE(There("F:\\box\\0000ABCD.ADR"));
  WriteHostFile(box + "/0000abcd.adr", "adr");
  // As if the look-ups had all come before it was added.
  EXPECT_FALSE(There("F:\\box\\0000ABCD.ADR"));
  EXPECT_EQ(1, g_reads);
}

// Each change this process makes through the layer inside the snapshot,
// after the listing was read, and a look-up that must see it.
TEST_F(Snapshots, WhatThisProcessChangesIsSeen) {
  std::filesystem::create_directories(box + "/Gone");
  struct Row {
    const char* what;
    std::function<bool()> change;
    std::function<void(const Snapshots&)> check;
  } rows[] = {
      {"create", [] { return Create("F:\\box\\New.txt"); },
       [](const Snapshots&) { EXPECT_TRUE(There("F:\\box\\NEW.TXT")); }},
      {"rename", [] { return Rename("F:\\box\\New.txt", "F:\\box\\Moved.txt") == 0; },
       [](const Snapshots&) {
         EXPECT_TRUE(There("F:\\box\\MOVED.TXT"));
         EXPECT_FALSE(There("F:\\box\\NEW.TXT"));
       }},
      {"remove", [] { return RemoveFile("F:\\box\\Moved.txt") == 0; },
       [](const Snapshots& t) {
         // A stale listing would reuse the removed variant's name.
         EXPECT_TRUE(Create("F:\\box\\MOVED.TXT"));
         EXPECT_EQ(1u, t.Names().count("MOVED.TXT"));
         EXPECT_EQ(0u, t.Names().count("Moved.txt"));
       }},
      {"replace", [] { return ReplaceWholeFile("F:\\box\\Made.dat", "made", 4) == 0; },
       [](const Snapshots&) { EXPECT_TRUE(There("F:\\box\\MADE.DAT")); }},
      {"rename over", [] { return RenameOver("F:\\box\\Made.dat", "F:\\box\\Over.dat") == 0; },
       [](const Snapshots&) { EXPECT_TRUE(There("F:\\box\\OVER.DAT")); }},
      {"make a folder", [] { return MakeDir("F:\\box\\Sub") == 0; },
       [](const Snapshots&) { EXPECT_TRUE(There("F:\\box\\SUB")); }},
      {"remove a folder", [] { return RemoveDir("F:\\box\\Gone") == 0; },
       [](const Snapshots& t) {
         EXPECT_EQ(0, MakeDir("F:\\box\\GONE"));
         EXPECT_EQ(1u, t.Names().count("GONE"));
       }},
  };
  FolderSnapshot snapshot("F:\\box");
  for (const Row& r : rows) {
    EXPECT_FALSE(There("F:\\box\\0000ABCD.ADR")) << r.what;  // the listing is read
    ASSERT_TRUE(r.change()) << r.what;
    r.check(*this);
  }
}

TEST_F(Snapshots, OnlyItsFolderItsPrefixAndItsThread) {
  WriteHostFile(box + "/0000abcd.DOP", "dop");
  FolderSnapshot snapshot("F:\\box", "0000abcd");
  EXPECT_FALSE(There("F:\\box\\0000ABCD.ADR"));
  EXPECT_TRUE(There("F:\\box\\0000ABCD.dop"));
  EXPECT_EQ(1, g_reads);
  EXPECT_FALSE(There("F:\\other\\0000ABCD.ADR"));
  EXPECT_FALSE(There("F:\\other\\0000ABCD.AD3"));
  EXPECT_EQ(3, g_reads);
  EXPECT_TRUE(There("F:\\box\\pkbx.emi"));
  EXPECT_TRUE(There("F:\\box\\other.txt"));
  EXPECT_EQ(5, g_reads);
  WriteHostFile(box + "/0000abcd.adr", "adr");
  bool seen = false;
  std::thread other([&] { seen = There("F:\\box\\0000ABCD.ADR"); });
  other.join();
  EXPECT_TRUE(seen);
}

TEST_F(Snapshots, AListingCutShortByAReadErrorIsNotKept) {
  FolderSnapshot snapshot("F:\\box");
  g_fail_entries = 2;
  EXPECT_FALSE(There("F:\\box\\0000ABCD.ADR"));
  EXPECT_TRUE(There("F:\\box\\pkbx.emi"));
  EXPECT_TRUE(There("F:\\box\\other.txt"));
  EXPECT_EQ(2, g_reads);
}

// The snapshot of one call: each folder looked into is read once, whole,
// and again only after a change of this process; a snapshot of one folder
// inside it answers for the names it keeps.
TEST_F(Snapshots, EveryFolderOfOneCallIsReadOnce) {
  FolderSnapshot call(kEveryFolder);
  for (const char* missing : kMissing) EXPECT_FALSE(There(missing)) << missing;
  EXPECT_TRUE(There("F:\\box\\pkbx.emi"));
  EXPECT_EQ(1, g_reads);
  EXPECT_FALSE(There("F:\\other\\0000ABCD.ADR"));
  EXPECT_FALSE(There("F:\\other\\0000ABCD.AD3"));
  EXPECT_EQ(2, g_reads);
  {
    FolderSnapshot companions("F:\\box", "0000abcd");
    EXPECT_FALSE(There("F:\\box\\0000ABCD.MFD"));
    EXPECT_FALSE(There("F:\\box\\0000ABCD.SO3"));
    EXPECT_TRUE(There("F:\\box\\OTHER.TXT"));
  }
  EXPECT_EQ(3, g_reads);
  ASSERT_TRUE(Create("F:\\box\\0000abcd.Adr"));
  EXPECT_TRUE(There("F:\\box\\0000ABCD.ADR"));
  EXPECT_FALSE(There("F:\\other\\0000ABCD.AFR"));
  EXPECT_EQ(5, g_reads);
}

}  // namespace
}  // namespace zv::platform
