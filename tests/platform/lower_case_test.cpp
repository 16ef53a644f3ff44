// Drives whose names are kept in lower case (ZVKBX_LOWER_CASE): every
// component is lower-cased and looked up under that name alone, no folder
// is ever read to find a name, a name with an upper-case letter on disk is
// not seen, folder searches give the names as they are on disk, and the
// edge of the mapped folder holds as on every drive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "outside_drive.h"
#include "platform/posix/drive_map.h"
#include "platform/platform.h"
#include "platform/syscalls.h"
#include "support/test_env.h"

namespace zv::platform {
namespace {

using zvtest::HostFileExists;
using zvtest::ReadHostFile;
using zvtest::WriteHostFile;

int g_reads = 0;
DIR* CountedOpendir(const char* path) {
  ++g_reads;
  return ::opendir(path);
}

// Sets the list of lower-case drives for one test and puts back the
// environment's at the end.
struct LowerCaseDrives {
  explicit LowerCaseDrives(const std::string& text) { SetLowerCaseDrives(text); }
  ~LowerCaseDrives() { ReloadDriveMapFromEnvironment(); }
};

// F: is lower-case; its post/ holds pkbx.emi, and PKBX.DAT in upper case.
struct LowerCase : OutsideDriveTest {
  LowerCaseDrives lower{"f"};
  void SetUp() override {
    std::filesystem::create_directories(f + "/post/box");
    std::filesystem::create_directories(out);
    WriteHostFile(f + "/post/pkbx.emi", "emi");
    WriteHostFile(f + "/post/PKBX.DAT", "upper");
    WriteHostFile(out + "/secret.txt", "secret");
    Link(out, f + "/post/away");
    Link("box", f + "/post/inside");
    g_reads = 0;
    HostCalls().opendir = CountedOpendir;
  }
  std::set<std::string> Names(const std::string& host) const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(host)) names.insert(e.path().filename().string());
    return names;
  }
};

TEST_F(LowerCase, EveryNameIsLookedUpInLowerCaseAndNoFolderIsRead) {
  struct Row {
    const char* path;
    const char* opened;
    const char* status;
  } rows[] = {
      {"F:\\post\\pkbx.emi", "emi", "file of 3"},
      {"F:\\POST\\PKBX.EMI", "emi", "file of 3"},
      {"F:\\Post\\Pkbx.Emi", "emi", "file of 3"},
      {"F:\\post\\PKBX.DAT", "error 2", "error 2"},  // upper case on disk: not seen
      {"F:\\post\\pkbx.dat", "error 2", "error 2"},
      {"F:\\POST\\MISSING.ZAS", "error 2", "error 2"},
      {"F:\\NONE\\PKBX.EMI", "error 2", "error 2"},
      {"F:\\POST\\AWAY\\SECRET.TXT", "error 2", "error 2"},  // a link leading out
      {"F:\\POST\\INSIDE", "error 13", "folder"},           // a link inside; a folder is no file
      {"F:\\POST\\..\\..\\out\\secret.txt", "error 2", "error 2"},
  };
  // With openat2, and with the walk alone (a kernel without it).
  for (const char* how : {"openat2", "walk"}) {
    if (std::string(how) == "walk") HostCalls().openat2 = WithoutOpenat2;
    for (const Row& r : rows) {
      EXPECT_EQ(r.opened, Opened(r.path)) << r.path << " (" << how << ")";
      EXPECT_EQ(r.status, Status(r.path)) << r.path << " (" << how << ")";
    }
  }
  EXPECT_EQ(0, g_reads);
}

TEST_F(LowerCase, WhatIsMadeRenamedOrRemovedIsNamedInLowerCase) {
  int h = Open("F:\\POST\\BOX\\0000ABCD.ZAS", kOpenWrite | kOpenCreate | kOpenBinary);
  ASSERT_GE(h, 0);
  ASSERT_EQ(3, Write(h, "zas", 3));
  ASSERT_EQ(0, Close(h));
  EXPECT_EQ("zas", ReadHostFile(f + "/post/box/0000abcd.zas"));
  ASSERT_EQ(0, Rename("F:\\Post\\Box\\0000ABCD.ZAS", "F:\\POST\\BOX\\0000ABCE.ZAS"));
  EXPECT_EQ((std::set<std::string>{"0000abce.zas"}), Names(f + "/post/box"));
  ASSERT_EQ(0, MakeDir("F:\\POST\\INTERNET.1"));
  EXPECT_TRUE(std::filesystem::is_directory(f + "/post/internet.1"));
  ASSERT_EQ(0, ReplaceWholeFile("F:\\POST\\INTERNET.1\\PKBX.LZS", "1234", 4));
  EXPECT_EQ("1234", ReadHostFile(f + "/post/internet.1/pkbx.lzs"));
  ASSERT_EQ(0, RenameOver("F:\\POST\\INTERNET.1\\PKBX.LZS", "F:\\POST\\PKBX.EMI"));
  EXPECT_EQ("1234", ReadHostFile(f + "/post/pkbx.emi"));
  ASSERT_EQ(0, RemoveFile("F:\\POST\\PKBX.EMI"));
  EXPECT_FALSE(HostFileExists(f + "/post/pkbx.emi"));
  ASSERT_EQ(0, RemoveDir("F:\\POST\\INTERNET.1"));
  // The upper-case file on disk is not the lower-case drive's to remove.
  EXPECT_EQ(-1, RemoveFile("F:\\POST\\PKBX.DAT"));
  EXPECT_EQ(kErrNoEnt, Error());
  EXPECT_TRUE(HostFileExists(f + "/post/PKBX.DAT"));
  // Nor is a link leading out a way to create outside.
  EXPECT_EQ(-1, Open("F:\\POST\\AWAY\\NEW.TXT", kOpenWrite | kOpenCreate | kOpenBinary));
  EXPECT_FALSE(HostFileExists(out + "/new.txt"));
  EXPECT_EQ(0, g_reads) << "no folder read to find a name";
}

TEST_F(LowerCase, SearchesGiveTheNamesAsTheyAreOnDisk) {
  FindData d;
  std::intptr_t s = FindFirst("F:\\POST\\PKBX.*", d);
  ASSERT_GT(s, 0);
  std::set<std::string> names;
  do names.insert(d.name);
  while (FindNext(s, d) == 0);
  FindClose(s);
  EXPECT_EQ((std::set<std::string>{"pkbx.emi", "PKBX.DAT"}), names);
}

// Which drives and shares the list names: letters and shares ignoring
// case, a drive and the share it is mapped to together, entries that do
// not read or name nothing in the map reported.
TEST(LowerCaseList, NamesDrivesAndSharesIgnoringCase) {
  const DriveMap plain = ParseDriveMap("F=/srv/f=\\\\SRV\\SYS;G=/srv/g;\\\\OTHER\\DATA=/srv/o;H=/srv/h");
  struct Row {
    const char* list;
    const char* lower;  // drives, then shares, lower-case: "F G \\SRV\SYS"
    std::size_t ignored;
  } rows[] = {
      {"", "", 0},
      {"f", "F \\\\SRV\\SYS", 0},
      {"\\\\srv\\sys", "F \\\\SRV\\SYS", 0},
      {" g: ; \\\\other\\DATA ", "G \\\\OTHER\\DATA", 0},
      {"q;\\\\SRV\\NONE;12;H", "H", 3},
  };
  for (const Row& r : rows) {
    DriveMap map = plain;
    std::vector<std::string> errors;
    MarkLowerCase(map, r.list, &errors);
    std::string lower;
    for (int i = 0; i < 26; ++i)
      if (map.drives[static_cast<std::size_t>(i)].lower_case) lower += std::string(lower.empty() ? "" : " ") + char('A' + i);
    for (const MappedShare& sh : map.shares)
      if (sh.lower_case) lower += (lower.empty() ? "" : " ") + sh.name;
    EXPECT_EQ(r.lower, lower) << r.list;
    EXPECT_EQ(r.ignored, errors.size()) << r.list;
    EXPECT_EQ(r.list, map.lower_case_text);
  }
}

TEST(LowerCaseList, ASharePathOnALowerCaseShareIsLowerCased) {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"\\\\SRV\\SYS=" + dir.host + ";Z=/"};
  LowerCaseDrives lower{"\\\\srv\\SYS"};
  std::filesystem::create_directories(dir.host + "/mail");
  WriteHostFile(dir.host + "/mail/pkbx.lzs", "lzs");
  EXPECT_EQ("lzs", Opened("\\\\SRV\\SYS\\MAIL\\PKBX.LZS"));
  std::string host;
  ASSERT_TRUE(HostPath("\\\\srv\\sys\\MAIL\\New.ZAS", host));
  EXPECT_EQ(dir.host + "/mail/new.zas", host);
  // The drive map given anew keeps the list.
  SetDriveMap("\\\\SRV\\SYS=" + dir.host + ";Z=/");
  EXPECT_TRUE(CurrentDriveMap().shares[0].lower_case);
}

}  // namespace
}  // namespace zv::platform
