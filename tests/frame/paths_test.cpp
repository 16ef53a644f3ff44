// Path routines: normalising, the network form, splitting, existence and
// the creation of folder paths.
#include "frame/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/test_env.h"

namespace zv::frame {
namespace {

// C: is a scratch folder with the host's current folder at C:\WORK; F: is
// a network drive of \\SRV\SYS.
struct PathsFixture : ::testing::Test {
  zvtest::WorkFolderDrives work;
  zvtest::ScratchDir& c = work.c;
  zvtest::ScratchDir& f = work.f;
};

TEST_F(PathsFixture, NormalizeTable) {
  struct Row {
    const char* in;
    const char* want;
  } rows[] = {
      {"C:\\A\\.\\B\\..\\C", "C:\\A\\C"},
      {"C:\\A\\B\\", "C:\\A\\B\\"},  // the final backslash kept
      {"C:\\A\\..\\B", "C:\\B"},
      {"c:\\a\\b", "c:\\a\\b"},  // not upper-cased
      {"SRV/SYS:MAIL", "\\\\SRV\\SYS\\MAIL"},
      {"SRV/SYS:MAIL/POST", "\\\\SRV\\SYS\\MAIL/POST"},  // only the first slash
      {"\\\\SRV\\SYS:MAIL", "\\\\SRV\\SYS\\MAIL"},       // already a network path: no prefix
      {"FILE.TXT", "C:\\WORK\\FILE.TXT"},
      {".\\FILE.TXT", "C:\\WORK\\FILE.TXT"},
      {"..\\FILE.TXT", "C:\\FILE.TXT"},
      {"SUB\\", "C:\\WORK\\SUB\\"},
      {"\\\\SRV\\SYS\\MAIL", "\\\\SRV\\SYS\\MAIL"},
      {"\\\\SRV\\SYS\\A\\..\\MAIL", "\\\\SRV\\SYS\\MAIL"},
      {"\\ROOT.TXT", "C:\\ROOT.TXT"},     // root-relative: the current drive
      {"/etc/x.ini", "C:\\etc\\x.ini"},   // a host absolute path, root-relative too
      {"C:\\A\\..\\..\\..\\B", "C:\\B"},  // never above the root
      {"C:\\..", "C:\\"},
      {"C:\\A\\..", "C:\\"},
      {"C:", "C:"},  // a bare drive stays drive-relative
      {"..", "C:\\"},  // from C:\WORK up to the root
      {"C:A\\..\\B", "C:B"},
      {"C:A\\B\\..\\C\\", "C:A\\C\\"},
      {"\\\\SRV\\SYS\\..\\..\\X", "\\\\SRV\\SYS\\X"},
      {"C:\\A\\.\\.\\B\\.", "C:\\A\\B"},
      {"C:\\A\\B\\..\\..\\C\\", "C:\\C\\"},
      {"", "C:\\WORK\\"},
  };
  for (const Row& r : rows) {
    char out[kPathSize];
    std::fill(std::begin(out), std::end(out), '#');
    NormalizePath(out, r.in);
    EXPECT_STREQ(out, r.want) << "row '" << r.in << "'";
    char same[kPathSize];
    std::strcpy(same, r.in);
    NormalizePath(same, same);  // in place
    EXPECT_STREQ(same, r.want) << "row '" << r.in << "' in place";
  }
}

TEST_F(PathsFixture, NormalizeCutsOverlongPaths) {
  std::string in = "C:\\" + std::string(400, 'a');
  char out[kPathSize + 8];
  std::fill(std::begin(out), std::end(out), '#');
  NormalizePath(out, in.c_str());
  EXPECT_EQ(std::strlen(out), kPathSize - 1);
  EXPECT_EQ(out[kPathSize], '#');
}

TEST_F(PathsFixture, NetPathTable) {
  struct Row {
    const char* in;
    const char* want;
  } rows[] = {
      {"F:\\MAIL\\POST", "\\\\SRV\\SYS\\MAIL\\POST"},
      {"f:\\mail\\post\\", "\\\\SRV\\SYS\\mail\\post\\"},
      {"F:\\", "\\\\SRV\\SYS\\"},
      {"F:\\MAIL\\..\\BOX\\.\\X", "\\\\SRV\\SYS\\BOX\\X"},
      {"\\\\OTHER\\VOL\\.\\x", "\\\\OTHER\\VOL\\.\\x"},  // network already: byte for byte
      {"C:\\LOCAL\\..\\X", "C:\\LOCAL\\..\\X"},          // a local drive: the input unchanged
      {"Q:\\unmapped", "Q:\\unmapped"},
      {"SRV/SYS:MAIL", "\\\\SRV\\SYS\\MAIL"},  // no drive after normalising
      {"FILE.TXT", "FILE.TXT"},                // C:\WORK\FILE.TXT is local
      {"F:MAIL", "\\\\SRV\\SYS\\MAIL"},        // drive-relative: from F:'s root
      {"f:", "\\\\SRV\\SYS\\"},
  };
  for (const Row& r : rows) {
    char out[kPathSize];
    NetPath(r.in, out);
    EXPECT_STREQ(out, r.want) << "row '" << r.in << "'";
  }
  // With the current folder on F:, a drive-relative path starts there.
  std::filesystem::create_directories(f.host + "/WORK");
  std::filesystem::current_path(f.host + "/WORK");
  char out[kPathSize];
  NetPath("F:MAIL\\..\\POST", out);
  EXPECT_STREQ(out, "\\\\SRV\\SYS\\WORK\\POST");
  NetPath("F:", out);
  EXPECT_STREQ(out, "\\\\SRV\\SYS\\WORK");
}

TEST_F(PathsFixture, SplitAndNameParts) {
  struct Row {
    const char* path;
    const char* dir;
    const char* name;
    const char* base;
  } rows[] = {
      {"C:\\MAIL\\0000abcd.zas", "C:\\MAIL\\", "0000abcd.zas", "0000abcd"},
      {"0000abcd.zas", ".\\", "0000abcd.zas", "0000abcd"},
      {"C:\\MAIL\\", "C:\\MAIL\\", "", ""},
      {"C:\\a.b.c", "C:\\", "a.b.c", "a.b"},
      {"noext", ".\\", "noext", "noext"},
  };
  for (const Row& r : rows) {
    char dir[kPathSize], name[kPathSize], only[kPathSize], base[kPathSize];
    SplitPath(r.path, dir, name);
    EXPECT_STREQ(dir, r.dir) << "row " << r.path;
    EXPECT_STREQ(name, r.name) << "row " << r.path;
    EXPECT_EQ(FileNameOf(only, r.path), only);
    EXPECT_STREQ(only, r.name) << "row " << r.path;
    EXPECT_STREQ(BaseNameOf(base, r.path), r.base) << "row " << r.path;
  }
}

TEST_F(PathsFixture, ExistenceOfFilesAndFolders) {
  std::filesystem::create_directories(f.host + "/Mail/Post");
  zvtest::WriteHostFile(f.host + "/Mail/pkbx.emi", "x");
  struct Row {
    const char* path;
    int file, dir;
  } rows[] = {
      {"F:\\MAIL\\PKBX.EMI", 1, 0}, {"F:\\mail\\post", 0, 1},
      {"F:\\mail\\post\\", 0, 1},   {"F:\\", 0, 1},
      {"\\\\SRV\\SYS\\", 0, 1},     {"\\\\SRV\\SYS\\MAIL\\", 0, 1},
      {"F:\\nothing", 0, 0},        {"Q:\\", 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FileExists(r.path), r.file) << "row " << r.path;
    EXPECT_EQ(DirExists(r.path), r.dir) << "row " << r.path;
  }
}

TEST_F(PathsFixture, CreateDirPathMakesParents) {
  EXPECT_EQ(CreateDirPath("F:\\MAIL\\ARCHIV\\2024\\"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(f.host + "/MAIL/ARCHIV/2024"));
  EXPECT_EQ(CreateDirPath("f:\\mail\\archiv\\2024"), 0);  // exists already, in any case
  // No second folder in other case (listed: Windows looks names up in any
  // case).
  for (const auto& entry : std::filesystem::directory_iterator(f.host)) EXPECT_NE(entry.path().filename(), "mail");
  EXPECT_EQ(CreateDirPath("NEW\\SUB"), 0);  // from the current folder
  EXPECT_TRUE(std::filesystem::is_directory(c.host + "/WORK/NEW/SUB"));
  EXPECT_EQ(CreateDirPath("\\\\SRV\\SYS\\VIA\\SHARE"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(f.host + "/VIA/SHARE"));
  // A drive root: 0 when it is there, -1 when not.
  EXPECT_EQ(CreateDirPath("F:\\"), 0);
  EXPECT_EQ(CreateDirPath("Q:\\"), -1);
  EXPECT_EQ(CreateDirPath("Q:\\A\\B"), -1);
  EXPECT_EQ(CreateDirPath("\\\\NONE\\VOL\\X"), -1);
  // A file in the way.
  zvtest::WriteHostFile(f.host + "/plain", "x");
  EXPECT_EQ(CreateDirPath("F:\\plain\\sub"), -1);
}

}  // namespace
}  // namespace zv::frame
