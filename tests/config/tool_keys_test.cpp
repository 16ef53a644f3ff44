// The show commands of the tool read a coded file with the key of the place
// it lies in, as the programs of the post office do, and a header that
// cannot be right is "cannot be decoded with this key" (exit 3), never
// garbage shown as a header. The post office's own coding string serves
// decode, and a sample written again over a post office keeps it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config_env.h"
#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

struct ToolKeys : ::testing::Test {
  zvtest::ScratchDir dir;
  std::string mailbox_header;  // Petr Svoboda's, Windows form
  std::string queue_header;    // in the Internet gateway's queue

  zvtest::ToolRun Run(std::vector<std::string> args) { return zvtest::RunToolOnF(dir, std::move(args)); }
  // The sample's own header in a host folder under the sample, in Windows form.
  std::string HeaderIn(const std::string& sub, const std::string& win_sub) {
    const std::string host = zvtest::SampleConsignmentIn(dir.host + "/po/" + sub);
    return host.empty() ? host : "F:\\po\\" + win_sub + "\\" + fs::path(host).filename().string();
  }
  void SetUp() override {
    if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
    zvtest::ToolRun r = Run({"sample", dir.host + "/po"});
    ASSERT_EQ(r.status, 0) << r.out;
    mailbox_header = HeaderIn("post/00000007", "post\\00000007");
    queue_header = HeaderIn("gate/vystupni/internet.1", "gate\\vystupni\\internet.1");
    ASSERT_FALSE(mailbox_header.empty());
    ASSERT_FALSE(queue_header.empty());
  }
};

TEST_F(ToolKeys, TheKeyComesFromWhereTheFileLiesAndAWrongOneIsSaid) {
  const std::string start = "F:\\po\\start";
  const std::string wrong = "cannot be decoded with this key";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string says;
    std::size_t shown;  // headers shown
  } rows[] = {
      {"mailbox header, its owner's key by the folder", {"zas", "show", mailbox_header}, 0, "\"Meeting on Monday\"", 1},
      {"mailbox header, the owner's key given", {"zas", "show", "--user", "00000007", mailbox_header}, 0,
       "\"Meeting on Monday\"", 1},
      {"mailbox header, the common key", {"zas", "show", "--common", mailbox_header}, 3, wrong, 0},
      {"mailbox header, another user's key", {"zas", "show", "--user", "0000002A", mailbox_header}, 3, wrong, 0},
      {"queue header, the common key by the folder", {"zas", "show", queue_header}, 0, "\"Price list\"", 1},
      {"queue header, the common key given", {"zas", "show", "--common", queue_header}, 0, "\"Price list\"", 1},
      {"queue header, a user's key", {"zas", "show", "--user", "00000007", queue_header}, 3, wrong, 0},
      {"both headers, one with a wrong key", {"zas", "show", "--common", queue_header, mailbox_header}, 3, wrong, 1},
      {"queue find, the key by the folder", {"queue", "find", queue_header}, 0, "found: F:\\po\\gate\\vystupni\\", 0},
      {"queue find, a user's key", {"queue", "find", "--user", "00000007", queue_header}, 3, wrong, 0},
      {"decode, the configuration's coding string and the owner's key",
       {"decode", "-t", "0", mailbox_header, "-"}, 0, "Meeting on Monday", 0},
  };
  for (Row& row : rows) {
    row.args.insert(row.args.begin() + (row.args[0] == "decode" ? 1 : 2), {"-C", start});
    zvtest::ToolRun r = Run(row.args);
    EXPECT_EQ(r.status, row.status) << row.name << ": " << r.out;
    EXPECT_NE(r.out.find(row.says), std::string::npos) << row.name << ": " << r.out;
    std::size_t shown = 0;
    for (std::size_t at = r.out.find("base name "); at != std::string::npos; at = r.out.find("base name ", at + 1))
      ++shown;
    EXPECT_EQ(shown, row.shown) << row.name << ": " << r.out;
  }
  // A host path relative to the current folder lies where it leads.
  const std::string name = fs::path(zvtest::SampleConsignmentIn(dir.host + "/po/post/00000007")).filename().string();
  zvtest::ToolRun relative = zvtest::RunTool("--drives 'F=" + dir.host + ";Z=/' -C . zas show ../post/00000007/" + name,
                                             "cd '" + dir.host + "/po/start' &&");
  EXPECT_EQ(relative.status, 0) << relative.out;
  EXPECT_NE(relative.out.find("\"Meeting on Monday\""), std::string::npos) << relative.out;
  // The key given outright wins over the folder's.
  zvtest::ToolRun r = Run({"decode", "-t", "0", "-C", start, "-k", "0", mailbox_header, "-"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Meeting on Monday"), std::string::npos) << r.out;
}

// The sample written again over a post office keeps its coding string: the
// headers coded before still read.
TEST_F(ToolKeys, TheSampleWrittenAgainKeepsTheCodingString) {
  const std::string emi = zvtest::ReadHostFile(dir.host + "/po/start/pkbx.emi");
  zvtest::ToolRun r = Run({"sample", "--force", dir.host + "/po"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(emi, zvtest::ReadHostFile(dir.host + "/po/start/pkbx.emi")) << "written again";
  for (const std::string& header : {mailbox_header, queue_header}) {
    r = Run({"zas", "show", "-C", "F:\\po\\start", header});
    EXPECT_EQ(r.status, 0) << header << ": " << r.out;
    EXPECT_NE(r.out.find("Predmet"), std::string::npos) << r.out;
  }
  // A configuration that cannot be read is not replaced by a new coding
  // string.
  zvtest::WriteHostFile(dir.host + "/po/start/pkbx.emi", "PKBX.EMI2.00 damaged");
  r = Run({"sample", "--force", dir.host + "/po"});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("cannot be read"), std::string::npos) << r.out;
  EXPECT_EQ("PKBX.EMI2.00 damaged", zvtest::ReadHostFile(dir.host + "/po/start/pkbx.emi"));
}

}  // namespace
