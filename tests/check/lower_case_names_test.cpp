// Names a lower-case drive does not see: zvkbx check reports them there
// (and only there), zvkbx lower-case renames them, refuses when two names
// would become one and then renames nothing, lists without renaming with
// --dry-run, and waits for a writer that holds a file it renames.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "frame/wait_lock.h"
#include "platform/platform.h"
#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The sample post office under F:\po; F: is lower-case for the tool when
// `Lower()` is in its command line.
class LowerCaseNames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
    int status = 0;
    std::string out = zvtest::RunTool(Drives() + "sample " + root + "/po", status);
    ASSERT_EQ(0, status) << out;
  }
  std::string Drives() const { return "--drives 'F=" + root + "' "; }
  std::string Lower() const { return Drives() + "--lower-case F "; }
  std::set<std::string> Names(const std::string& host) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(host)) names.insert(e.path().filename().string());
    return names;
  }
  // Upper-case names in the start-up folder: a file, a folder and a file
  // inside it.
  void PutUpperCaseNames() {
    fs::create_directories(start + "/Sub");
    zvtest::WriteHostFile(start + "/Sub/NOTE.TXT", "note");
    zvtest::WriteHostFile(start + "/Extra.Dat", "extra");
  }
  zvtest::ScratchDir dir;
  std::string root = dir.host + "/f";
  std::string start = root + "/po/start";
};

TEST_F(LowerCaseNames, TheCheckReportsThemOnALowerCaseDriveOnly) {
  PutUpperCaseNames();
  int status = 0;
  json doc = json::parse(zvtest::RunTool(Lower() + "-C 'F:\\po\\start' --json check", status), nullptr, false);
  EXPECT_EQ(1, status) << doc;
  std::set<std::string> named;
  for (const json& f : doc["findings"])
    if (f["what"].get<std::string>().find("upper-case letters on a lower-case drive") != std::string::npos)
      named.insert(f["file"].get<std::string>());
  // The folder is reported, not what it holds (that is not seen either);
  // the sample names its shared mailbox's folder by the identifier, in
  // upper case.
  EXPECT_EQ((std::set<std::string>{"F:\\po\\start\\Sub", "F:\\po\\start\\Extra.Dat", "F:\\po\\boxes\\SEKR01"}), named)
      << doc;
  const std::string plain = zvtest::RunTool(Drives() + "-C 'F:\\po\\start' check", status);
  EXPECT_EQ(std::string::npos, plain.find("lower-case drive")) << plain;
  // Without a pkbx.emi it sees, the check says so and still names them.
  fs::rename(start + "/pkbx.emi", start + "/PKBX.EMI");
  const std::string unable = zvtest::RunTool(Lower() + "-C 'F:\\po\\start' check", status);
  EXPECT_EQ(3, status) << unable;
  EXPECT_NE(std::string::npos, unable.find("F:\\po\\start\\PKBX.EMI: a file whose name has upper-case")) << unable;
}

TEST_F(LowerCaseNames, CollidingNamesAreNamedAndNothingIsRenamed) {
  PutUpperCaseNames();
  zvtest::WriteHostFile(start + "/Sub/note.txt", "another note");
  const std::set<std::string> before = Names(start), inside = Names(start + "/Sub");
  int status = 0;
  const std::string out = zvtest::RunTool(Lower() + "-C 'F:\\po\\start' lower-case", status);
  EXPECT_EQ(1, status) << out;
  EXPECT_NE(std::string::npos, out.find("zvkbx: F:\\po\\start\\Sub\\NOTE.TXT and F:\\po\\start\\Sub\\note.txt would both be note.txt"))
      << out;
  EXPECT_NE(std::string::npos, out.find("nothing was renamed")) << out;
  EXPECT_EQ(before, Names(start));
  EXPECT_EQ(inside, Names(start + "/Sub"));
}

TEST_F(LowerCaseNames, ADryRunListsAndTheRunRenamesFilesBeforeTheirFolder) {
  PutUpperCaseNames();
  fs::rename(start + "/pkbx.usr", start + "/PKBX.USR");
  const std::set<std::string> before = Names(start);
  int status = 0;
  json dry = json::parse(zvtest::RunTool(Lower() + "-C 'F:\\po\\start' lower-case --dry-run --json", status), nullptr,
                         false);
  EXPECT_EQ(0, status) << dry;
  EXPECT_EQ(before, Names(start));
  std::string out = zvtest::RunTool(Lower() + "-C 'F:\\po\\start' lower-case", status);
  EXPECT_EQ(0, status) << out;
  // The mailbox folder of the sample's shared mailbox is named by its
  // identifier in upper case; inside the start-up folder files come before
  // the folder that holds them.
  std::set<std::string> renamed;
  for (const json& e : dry["renamed"]) renamed.insert(e["path"].get<std::string>() + " -> " + e["to"].get<std::string>());
  for (const char* line : {"F:\\po\\start\\Sub\\NOTE.TXT -> note.txt", "F:\\po\\start\\Sub -> sub",
                           "F:\\po\\start\\Extra.Dat -> extra.dat", "F:\\po\\start\\PKBX.USR -> pkbx.usr"}) {
    EXPECT_EQ(1u, renamed.count(line)) << line << "\n" << dry;
    EXPECT_NE(std::string::npos, out.find(std::string("renamed ") + line)) << out;
  }
  EXPECT_LT(out.find("Sub\\NOTE.TXT -> note.txt"), out.find("Sub -> sub")) << out;
  EXPECT_EQ(1u, Names(start).count("sub"));
  EXPECT_EQ((std::set<std::string>{"note.txt"}), Names(start + "/sub"));
  EXPECT_EQ(1u, Names(start).count("pkbx.usr"));
  // The post office reads as before on the lower-case drive.
  out = zvtest::RunTool(Lower() + "-C 'F:\\po\\start' user list", status);
  EXPECT_EQ(0, status) << out;
  out = zvtest::RunTool(Lower() + "-C 'F:\\po\\start' lower-case", status);
  EXPECT_EQ(0, status) << out;
  EXPECT_EQ("", out);
  out = zvtest::RunTool(Lower() + "-C 'F:\\po\\start' lower-case 'F:\\po\\none'", status);
  EXPECT_EQ(3, status) << out;
}

// A writer holds PKBX.USR and replaces it by that name, as a program that
// names files exactly does. The rename waits for its turn and renames the
// writer's new file: the change is not left beside the renamed old one.
TEST_F(LowerCaseNames, AWriterHoldingAFileIsWaitedFor) {
  fs::rename(start + "/pkbx.usr", start + "/PKBX.USR");
  zvtest::MappedDrives drives{"F=" + root + ";Z=/"};
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    int h = zv::platform::Open("F:\\po\\start\\PKBX.USR", zv::platform::kOpenReadWrite | zv::platform::kOpenBinary);
    bool locked = h >= 0 && zv::frame::LockRegion("F:\\po\\start\\PKBX.USR", h, 0, zv::frame::kLockToTheEnd);
    char c = locked ? 'L' : 'X';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    usleep(700 * 1000);
    const std::string temp = start + "/~writer.tmp";
    zvtest::WriteHostFile(temp, "the writer's change");
    _exit(std::rename(temp.c_str(), (start + "/PKBX.USR").c_str()) == 0 ? 0 : 1);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  close(ready[0]);
  ASSERT_EQ('L', c);
  int status = 0;
  const std::string out = zvtest::RunTool(Lower() + "-C 'F:\\po\\start' lower-case", status);
  int child_status = 0;
  waitpid(child, &child_status, 0);
  EXPECT_EQ(0, child_status);
  EXPECT_EQ(0, status) << out;
  const std::set<std::string> names = Names(start);
  EXPECT_EQ(0u, names.count("PKBX.USR")) << out;
  ASSERT_EQ(1u, names.count("pkbx.usr")) << out;
  EXPECT_EQ("the writer's change", zvtest::ReadHostFile(start + "/pkbx.usr"));
}

}  // namespace
