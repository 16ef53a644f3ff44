// Commands that work in a folder fail when it is missing or is not a
// folder, naming the host path and the cause; a counter of identifiers is
// started only when asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config_env.h"
#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// Runs id next and changes show on folders that are missing, are really files, or lack a counter,
// and compares exit status and message with a table. A sample post office and an empty folder are
// made first, and the rows then share them in order. The checks after the loop look at the disk,
// because a refused command must also leave nothing behind.
TEST(ToolFolders, MissingFoldersAndFoldersOfTheWrongKindAreErrors) {
  if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  auto run = [&](std::vector<std::string> args) { return zvtest::RunToolOnF(dir, std::move(args)); };
  ASSERT_EQ(run({"sample", dir.host + "/po"}).status, 0);
  fs::create_directories(dir.host + "/empty");
  const std::string host = dir.host;
  // An empty `says` is found in any output, so such a row checks the status alone.
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string says;
  } rows[] = {
      {"id next, missing folder", {"id", "next", "F:\\gone"}, 3, "F:\\gone (" + host + "/gone): no such folder"},
      {"id next, a file", {"id", "next", "F:\\po\\start\\pkbx.emi"}, 3, "/po/start/pkbx.emi): not a folder"},
      {"id next, a folder without a counter",
       {"id", "next", "F:\\po\\start"}, 3, "no counter F:\\po\\start\\pkbx.lzs (" + host + "/po/start/pkbx.lzs)"},
      {"id next, the post office", {"id", "next", "F:\\po\\post", "--count", "2"}, 0, ""},
      {"id next --create, missing folder", {"id", "next", "F:\\gone", "--create"}, 3, "no such folder"},
      {"changes show, missing folder", {"changes", "show", "F:\\gone"}, 3, "F:\\gone (" + host + "/gone): no such folder"},
      {"changes show, a file", {"changes", "show", "F:\\po\\start\\pkbx.emi"}, 3, "not a folder"},
      {"changes show, a mailbox", {"changes", "show", "F:\\po\\post\\00000007"}, 0, "changes.loc: last change "},
      {"id next --create, a folder without a counter", {"id", "next", "F:\\empty", "--create"}, 0, ""},
  };
  for (const Row& row : rows) {
    zvtest::ToolRun r = run(row.args);
    EXPECT_EQ(r.status, row.status) << row.name << ": " << r.out;
    EXPECT_NE(r.out.find(row.says), std::string::npos) << row.name << ": " << r.out;
    // An identifier is printed only when it was drawn from a counter.
    if (row.status != 0) {
      // The first and last newline coincide only when there is at most one, so the error message
      // cannot be accompanied by a line with an identifier.
      EXPECT_EQ(r.out.find("\n"), r.out.rfind("\n")) << row.name << ": " << r.out;
    }
  }
  EXPECT_FALSE(fs::exists(host + "/po/start/pkbx.lzs")) << "a second counter in the start-up folder";
  // One of the rows asked for --create here: that option starts a counter but does not make the
  // folder for it.
  EXPECT_FALSE(fs::exists(host + "/gone"));
  // The last row created this counter, whose whole content is four bytes.
  EXPECT_EQ(4u, fs::file_size(host + "/empty/pkbx.lzs"));
}

}  // namespace
