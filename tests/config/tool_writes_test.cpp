// Every file the zvkbx tool writes appears whole or not at all. Each
// writing command runs with a limit on the size of the files it may write,
// so that its writes fail as on a full disk; it must then fail (with
// a message), leave every file of the post office as it was and leave no
// scratch file behind. Run again without the limit, it completes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config_env.h"
#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;  // path under the folder -> bytes

// Builds n characters that depend on nothing but n and seed, so a test can call it again with the
// same pair to get the expected contents of a file instead of keeping a copy.
std::string Text(std::size_t n, unsigned seed) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The upper bits pick the letter because the low bits of such a generator repeat after a few
    // steps; 18 is the number of characters in the literal, so its closing NUL is never picked.
    s += "abcdefgh ijklmnop\n"[(seed >> 16) % 18];
  }
  return s;
}

struct ToolWrites : ::testing::Test {
  zvtest::ScratchDir dir;

  // Without a limit argument the tool runs unhindered; the preparation steps and the second run of
  // each row rely on that default.
  zvtest::ToolRun Run(std::vector<std::string> args, rlim_t limit = RLIM_INFINITY) {
    return zvtest::RunToolOnF(dir, std::move(args), limit);
  }
  std::string Host(const std::string& name) { return dir.host + "/" + name; }

  // A skip or a failed ASSERT here keeps the test body from running, so the tests can count on the
  // finished post office and data files.
  void SetUp() override {
    if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
    for (const char* d : {"start", "new1", "new2", "data"}) fs::create_directories(Host(d));
    zvtest::WriteHostFile(Host("data/plain"), Text(20000, 1));
    zvtest::WriteHostFile(Host("data/plain2"), Text(30000, 2));
    // Known contents in the output file make a command that truncates it before failing show up in
    // the comparison of the trees.
    zvtest::WriteHostFile(Host("data/out.bin"), "the user's earlier output\n");
    // The order matters: the post office exists before its user, and the user before its
    // addresses. coded.dat and plain.imp are made here because later rows overwrite the one and
    // explode the other.
    const std::vector<std::vector<std::string>> steps = {
        {"-C", "F:\\start", "emi", "init"},
        {"encode", "-t", "2", "-s", "Sixteen-chars-ok", Host("data/plain"), "F:\\data\\coded.dat"},
        {"implode", Host("data/plain"), Host("data/plain.imp")},
        {"user", "add", "0001002A", "--text", "alice", "--mailbox", "ALICE", "--full-name", "Alice", "-C",
         "F:\\start"},
        {"address", "set", "internet", "0001002A", "--address", "alice@example.org", "-C", "F:\\start"},
        {"address", "set", "mhs", "0001002A", "--name", "ALICE", "-C", "F:\\start"},
        {"address", "set", "mhs-name", "PRAHA", "-C", "F:\\start"},
    };
    for (const auto& step : steps) {
      zvtest::ToolRun r = Run(step);
      ASSERT_EQ(r.status, 0) << step[0] << " " << step[1] << ": " << r.out;
    }
  }
};

TEST_F(ToolWrites, AFailedWriteLeavesEveryFileAsItWas) {
  const std::string coding = "Sixteen-chars-ok";
  // The limit is in bytes and 0 lets nothing be written. The rows share one post office and build
  // on each other: the address rows name user 00010030, whom the unlimited run of the "user add"
  // row creates.
  struct Row {
    const char* name;
    std::vector<std::string> args;
    rlim_t limit;
    std::vector<std::string> may_appear;  // new files a partly done command may leave; a final / takes a folder
  } rows[] = {
      {"emi init, pskbx.ini fails", {"-C", "F:\\new1", "emi", "init"}, 0, {}},
      {"emi init, pkbx.emi fails", {"-C", "F:\\new2", "emi", "init"}, 4096, {"new2/pskbx.ini"}},
      {"emi init --force", {"-C", "F:\\start", "emi", "init", "--force"}, 4096, {}},
      {"encode over a coded file", {"encode", "-t", "2", "-s", coding, Host("data/plain2"), "F:\\data\\coded.dat"},
       4096, {}},
      {"encode, type 0", {"encode", "-t", "0", "-s", coding, Host("data/plain2"), "F:\\data\\coded.dat"}, 4096, {}},
      {"decode into a file", {"decode", "-t", "2", "-s", coding, "F:\\data\\coded.dat", Host("data/out.bin")}, 4096,
       {}},
      {"implode", {"implode", Host("data/plain2"), Host("data/out.bin")}, 1024, {}},
      {"explode", {"explode", Host("data/plain.imp"), Host("data/out.bin")}, 4096, {}},
      {"user add",
       {"user", "add", "00010030", "--text", "bob", "--mailbox", "BOB", "--full-name", "Bob", "-C", "F:\\start"},
       300, {}},
      {"address set internet",
       {"address", "set", "internet", "00010030", "--address", "bob@example.org", "-C", "F:\\start"}, 100, {}},
      {"address set x400", {"address", "set", "x400", "00010030", "--item", "3=CZ", "-C", "F:\\start"}, 1000, {}},
      {"address set mhs", {"address", "set", "mhs", "00010030", "--name", "BOB", "-C", "F:\\start"}, 100, {}},
      {"address set mhs-name", {"address", "set", "mhs-name", "BRNO", "-C", "F:\\start"}, 0, {}},
      {"sample", {"sample", Host("sample"), "--force"}, 0, {"sample/"}},
  };
  for (const Row& row : rows) {
    // Taken anew for each row, since the unlimited run of the row before has changed the files.
    const Tree before = zvtest::ReadTree(dir.host);
    zvtest::ToolRun r = Run(row.args, row.limit);
    EXPECT_EQ(r.status, 3) << row.name << ": " << r.out;
    EXPECT_NE(r.out.find("zvkbx: "), std::string::npos) << row.name << " says nothing: " << r.out;
    const Tree after = zvtest::ReadTree(dir.host);
    for (const auto& [path, bytes] : before) {
      auto it = after.find(path);
      EXPECT_TRUE(it != after.end() && it->second == bytes) << row.name << ": " << path << " changed";
    }
    for (const auto& [path, bytes] : after) {
      // This stands before the skip of known paths, so a scratch file that was already there when
      // the row began is reported as well.
      EXPECT_NE(fs::path(path).filename().string().rfind("~zv", 0), 0u) << row.name << ": scratch file " << path;
      if (before.count(path)) continue;
      bool allowed = false;
      // "new2/pskbx.ini" admits that one path, while "sample/" admits whatever lies below the
      // folder.
      for (const std::string& a : row.may_appear)
        allowed = allowed || path == a || (a.back() == '/' && path.rfind(a, 0) == 0);
      EXPECT_TRUE(allowed) << row.name << ": " << path << " appeared";
    }
    // Success now shows that the command itself was valid, so the failure above came from the
    // limit, and that the failed run left nothing that blocks a second try.
    r = Run(row.args);
    EXPECT_EQ(r.status, 0) << row.name << " without the limit: " << r.out;
  }
  EXPECT_EQ(zvtest::ReadHostFile(Host("data/out.bin")), Text(20000, 1)) << "the last run, explode, wrote it whole";
}

// An output given as a link replaces the file the link leads to; a device
// is written, never replaced by a file.
TEST_F(ToolWrites, OutputsThroughALinkAndToADevice) {
  // The link target is relative and so resolves inside the data folder, to data/out.bin.
  fs::create_symlink("out.bin", Host("data/link"));
  zvtest::ToolRun r = Run({"explode", Host("data/plain.imp"), Host("data/link")});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::is_symlink(Host("data/link")));
  EXPECT_EQ(zvtest::ReadHostFile(Host("data/out.bin")), Text(20000, 1));
  r = Run({"implode", Host("data/plain"), "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.out;
  // This would be false if the tool had renamed a finished scratch file over the device.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  r = Run({"encode", "-t", "255", Host("data/plain"), "Z:\\dev\\null"});
  EXPECT_EQ(r.status, 3) << "a coded file is a file: " << r.out;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
