// The drive map, the Windows-to-host path translation with its letter-case
// rule, the current folder and root-relative paths.
#include "platform/posix/drive_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/test_env.h"

namespace zv::platform {
namespace {

using zvtest::HostFileExists;
using zvtest::MappedDrives;
using zvtest::ScratchDir;
using zvtest::WriteHostFile;

// Entries are separated by semicolons and read one by one: a bad one adds an error and the others
// still count, so "bad;G=/g" maps G: and reports one error. For a letter given twice the later
// entry wins.
TEST(DriveMapParse, TableOfEntries) {
  struct Row {
    const char* text;
    const char* letters;   // mapped letters, in order
    const char* f_host;    // host of F: when mapped
    const char* f_remote;  // remote of F:
    // A drive with a remote name counts as a share too, so "F=/srv/mail=\\SRV\SYS" gives one drive
    // and one share.
    std::size_t shares;
    std::size_t errors;
  } rows[] = {
      {"", "", "", "", 0, 0},
      {"Z=/", "Z", "", "", 0, 0},
      {"F=/srv/mail", "F", "/srv/mail", "", 0, 0},
      {"f:=/srv/mail/", "F", "/srv/mail", "", 0, 0},
      {"F=/srv/mail=\\\\SRV\\SYS", "F", "/srv/mail", "\\\\SRV\\SYS", 1, 0},
      {"F=/srv/mail=//srv/sys", "F", "/srv/mail", "\\\\srv\\sys", 1, 0},
      {"\\\\SRV\\SYS=/srv/mail", "", "", "", 1, 0},
      {" F = /srv/mail ; C=/c ;;", "CF", "/srv/mail", "", 0, 0},
      {"F=relative", "", "", "", 0, 1},
      {"F", "", "", "", 0, 1},
      {"FF=/x", "", "", "", 0, 1},
      {"1=/x", "", "", "", 0, 1},
      {"F=/x=SRV", "", "", "", 0, 1},
      {"F=/x=\\\\SRV", "", "", "", 0, 1},
      {"\\\\SRV\\SYS\\MAIL=/x", "", "", "", 0, 1},
      {"\\\\SRV\\SYS=rel", "", "", "", 0, 1},
      {"F=/a;F=/b", "F", "/b", "", 0, 0},
      {"bad;G=/g", "G", "", "", 0, 1},
  };
  for (const Row& r : rows) {
    // A new list for each row, so that the count below belongs to that row alone.
    std::vector<std::string> errors;
    DriveMap map = ParseDriveMap(r.text, &errors);
    std::string letters;
    // Going from A to Z puts the letters in alphabetical order whatever the order of the text: the
    // row with F before C expects "CF".
    for (int i = 0; i < 26; ++i)
      if (map.drives[i].mapped) letters += static_cast<char>('A' + i);
    EXPECT_EQ(letters, r.letters) << "row '" << r.text << "'";
    if (map.drives['F' - 'A'].mapped) {
      EXPECT_EQ(map.drives['F' - 'A'].host, r.f_host) << "row '" << r.text << "'";
      EXPECT_EQ(map.drives['F' - 'A'].remote, r.f_remote) << "row '" << r.text << "'";
    }
    EXPECT_EQ(map.shares.size(), r.shares) << "row '" << r.text << "'";
    // The first error is quoted only if there is one, as errors[0] on an empty vector is
    // undefined.
    EXPECT_EQ(errors.size(), r.errors)
        << "row '" << r.text << "'" << (errors.empty() ? "" : ": first error " + errors[0]);
  }
}

TEST(DriveMapParse, DefaultMapIsZAsHostRoot) {
  DriveMap map = ParseDriveMap(kDefaultDriveMap);
  for (int i = 0; i < 26; ++i) EXPECT_EQ(map.drives[i].mapped, i == 'Z' - 'A') << "letter " << char('A' + i);
  // The closing slash of a host folder is dropped, as in the "/srv/mail/" row, which leaves
  // nothing of the root "/". Adding "/etc" to the empty text then gives "/etc" and not "//etc".
  EXPECT_EQ(map.drives['Z' - 'A'].host, "");
}

// F: is a network drive on the scratch folder, SRV2\DATA a share without a drive letter, and Z:
// the host root, which also covers the scratch folder. dir must stay declared before drives, whose
// initializer reads dir.host.
struct PathFixture : ::testing::Test {
  ScratchDir dir;
  MappedDrives drives{"F=" + dir.host + "=\\\\SRV\\SYS;\\\\SRV2\\DATA=" + dir.host + "/data;Z=/"};
};

TEST_F(PathFixture, TranslationTable) {
  std::filesystem::create_directories(dir.host + "/Mail/Post");
  std::filesystem::create_directories(dir.host + "/data");
  WriteHostFile(dir.host + "/Mail/Post/PKBX.EMI", "x");
  WriteHostFile(dir.host + "/Mail/Post/pkbx.ini", "x");
  WriteHostFile(dir.host + "/Mail/Post/Pkbx.Ini", "x");  // a variant next to the exact name
  // Each part of a path is looked up in turn: in F:\mail\NEW\Sub\X the first part finds the folder
  // Mail, while NEW does not exist, so it and what follows keep the spelling given. The host
  // column is not compared for rows that fail, nor for the one with two variants.
  struct Row {
    const char* win;
    bool ok;
    std::string host;
  } rows[] = {
      {"F:\\Mail\\Post\\PKBX.EMI", true, dir.host + "/Mail/Post/PKBX.EMI"},
      {"f:\\MAIL\\POST\\pkbx.emi", true, dir.host + "/Mail/Post/PKBX.EMI"},  // variant found
      {"F:\\mail\\post\\pkbx.ini", true, dir.host + "/Mail/Post/pkbx.ini"},  // exact name first
      {"F:\\mail\\post\\PKBX.INI", true, ""},                           // two variants, no exact name: either
      {"F:/mail/post/New.Zas", true, dir.host + "/Mail/Post/New.Zas"},  // new file keeps its case
      {"F:\\mail\\NEW\\Sub\\X", true, dir.host + "/Mail/NEW/Sub/X"},
      {"F:\\mail\\.\\post\\..\\post\\pkbx.emi", true, dir.host + "/Mail/Post/PKBX.EMI"},
      {"F:\\..\\..\\etc", true, dir.host + "/etc"},  // never above the drive's folder
      {"F:\\", true, dir.host},
      {"\\\\SRV\\SYS\\mail\\post\\pkbx.emi", true, dir.host + "/Mail/Post/PKBX.EMI"},
      {"\\\\srv\\sys\\MAIL", true, dir.host + "/Mail"},
      {"\\\\SRV2\\DATA\\x", true, dir.host + "/data/x"},
      {"\\\\SRV\\OTHER\\x", false, ""},
      {"\\\\SRV", false, ""},
      {"G:\\x", false, ""},
      {"1:\\x", false, ""},
      {"", false, ""},
  };
  for (const Row& r : rows) {
    std::string host;
    // Cleared for each row, so that a kErrNoEnt left by an earlier one cannot pass for this row's
    // error.
    SetError(0);
    bool ok = HostPath(r.win, host);
    EXPECT_EQ(ok, r.ok) << "row " << r.win << " gave " << host;
    if (ok) {
      // Row 4: two variants exist, neither exact; either may be taken.
      if (std::string(r.win) == "F:\\mail\\post\\PKBX.INI")
        EXPECT_TRUE(host == dir.host + "/Mail/Post/pkbx.ini" || host == dir.host + "/Mail/Post/Pkbx.Ini")
            << "row " << r.win << " gave " << host;
      else
        EXPECT_EQ(host, r.host) << "row " << r.win;
    } else {
      EXPECT_EQ(Error(), kErrNoEnt) << "row " << r.win;
    }
  }
}

TEST_F(PathFixture, OverlongPathIsRefused) {
  std::string host;
  // 3 characters of drive and backslash and 256 letters make 259, which with the terminating NUL
  // fills a 260-byte path. The file does not exist; translation succeeds all the same.
  std::string at_limit = "F:\\" + std::string(256, 'a');  // 259 characters
  EXPECT_TRUE(HostPath(at_limit.c_str(), host));
  std::string over = at_limit + "b";
  EXPECT_FALSE(HostPath(over.c_str(), host));
  EXPECT_EQ(Error(), kErrNoEnt);
}

TEST_F(PathFixture, NewFileTakesExistingVariantInsteadOfASecondName) {
  WriteHostFile(dir.host + "/PKBX.LZS", "old");
  // Open has to look for a name that differs only in case before it creates anything; otherwise a
  // host that tells case apart would end up with both PKBX.LZS and pkbx.lzs.
  int h = Open("F:\\pkbx.lzs", kOpenWrite | kOpenCreate | kOpenTruncate | kOpenBinary);
  ASSERT_GE(h, 0);
  ASSERT_EQ(Write(h, "new", 3), 3);
  Close(h);
  EXPECT_FALSE(HostFileExists(dir.host + "/pkbx.lzs"));
  EXPECT_EQ(zvtest::ReadHostFile(dir.host + "/PKBX.LZS"), "new");
}

TEST_F(PathFixture, UnmappedDriveDoesNotExist) {
  FileStatus st;
  EXPECT_EQ(Stat("Q:\\anything", st), -1);
  EXPECT_EQ(Error(), kErrNoEnt);
  // Even with the create flag an unmapped drive is an error, and no file is made elsewhere on the
  // host instead.
  EXPECT_EQ(Open("Q:\\x", kOpenWrite | kOpenCreate | kOpenBinary), -1);
  EXPECT_EQ(Error(), kErrNoEnt);
}

TEST_F(PathFixture, RemoteNameOfNetworkDrive) {
  char out[260];
  ASSERT_TRUE(DriveRemoteName("f:", out, sizeof out));
  EXPECT_STREQ(out, "\\\\SRV\\SYS");
  EXPECT_FALSE(DriveRemoteName("Z:", out, sizeof out));  // local drive
  EXPECT_FALSE(DriveRemoteName("Q:", out, sizeof out));  // unmapped
  // The name \\SRV\SYS takes 9 characters and a NUL, so 5 bytes cannot hold it and the call fails
  // rather than cutting it short.
  EXPECT_FALSE(DriveRemoteName("F:", out, 5));           // no room
}

// Changes the host's current folder for the life of the object.
struct InFolder {
  // The old folder is stored in the initializer, before the body changes it.
  explicit InFolder(const std::string& host) : old(std::filesystem::current_path()) {
    std::filesystem::current_path(host);
  }
  // The current folder belongs to the whole process. Restoring it in the destructor also covers a
  // test that a failed ASSERT leaves early, so the next test does not start in the wrong place.
  ~InFolder() { std::filesystem::current_path(old); }
  std::filesystem::path old;
};

TEST_F(PathFixture, CurrentFolderThroughLongestMappedPrefix) {
  std::filesystem::create_directories(dir.host + "/work/sub");
  char cwd[260];
  {
    // Both F: and Z: cover this folder, so the result shows which of them is chosen.
    InFolder in(dir.host + "/work/sub");
    ASSERT_TRUE(CurrentDirectory(cwd, sizeof cwd));
    EXPECT_STREQ(cwd, "F:\\work\\sub");  // F: is longer than Z:'s "/"
  }
  {
    InFolder in(dir.host);
    ASSERT_TRUE(CurrentDirectory(cwd, sizeof cwd));
    // At the drive's own folder the backslash after the colon stays, since "F:" alone would be a
    // drive-relative path.
    EXPECT_STREQ(cwd, "F:\\");
  }
  {
    // Replaces the fixture's map for this block only. The next block relies on the old map being
    // back, because there Z: answers for "/" again.
    MappedDrives only_f("F=" + dir.host);
    InFolder in("/");
    EXPECT_FALSE(CurrentDirectory(cwd, sizeof cwd));  // no drive covers it
  }
  {
    InFolder in("/");
    ASSERT_TRUE(CurrentDirectory(cwd, sizeof cwd));
    EXPECT_STREQ(cwd, "Z:\\");
  }
}

TEST_F(PathFixture, RelativeAndRootRelativePaths) {
  std::filesystem::create_directories(dir.host + "/work");
  WriteHostFile(dir.host + "/work/FILE.TXT", "w");
  WriteHostFile(dir.host + "/ROOT.TXT", "r");
  // The folder must exist before it is entered. From here on the current folder is F:\work, since
  // F: is the longer match, and the rows below are resolved against it.
  InFolder in(dir.host + "/work");
  struct Row {
    const char* win;
    std::string host;
  } rows[] = {
      {"file.txt", dir.host + "/work/FILE.TXT"},
      {".\\file.txt", dir.host + "/work/FILE.TXT"},
      {"..\\root.txt", dir.host + "/ROOT.TXT"},
      {"\\root.txt", dir.host + "/ROOT.TXT"},           // root-relative: current drive F:
      {"F:file.txt", dir.host + "/work/FILE.TXT"},      // drive-relative on the current drive
      {"Z:etc", "/etc"},                                // another drive: its root
      {"/work/file.txt", dir.host + "/work/FILE.TXT"},  // a slash path is root-relative too
  };
  for (const Row& r : rows) {
    std::string host;
    ASSERT_TRUE(HostPath(r.win, host)) << "row " << r.win;
    EXPECT_EQ(host, r.host) << "row " << r.win;
  }
}

}  // namespace
}  // namespace zv::platform
