// Scratch files of killed writers: writers of the tool are killed in a loop
// (real processes, SIGKILL at random moments), the check reports what they
// left once it is an hour old, zvkbx clean removes exactly those files
// (never a link, never a young file), and afterwards every file reads and
// the check is clean.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// Starts the tool with `args` under the drive map `drives` and kills it
// with SIGKILL after `delay_us` microseconds (it may have ended by then);
// a negative delay waits for its end. The microseconds it ran.
long RunAndKill(const std::string& drives, const std::vector<std::string>& args, long delay_us) {
  const char* tool = std::getenv("ZVKBX_TOOL");
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    setenv("ZVKBX_DRIVES", drives.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(tool)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(tool, argv.data());
    _exit(127);
  }
  if (delay_us >= 0) {
    usleep(static_cast<useconds_t>(delay_us));
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

// The scratch files under `host` (host paths).
std::set<std::string> ScratchFilesUnder(const std::string& host) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(host))
    if (e.path().filename().string().rfind("~zv", 0) == 0 && !e.is_symlink()) out.insert(e.path().string());
  return out;
}

void SetAge(const std::string& host, int seconds) {
  const std::time_t t = std::time(nullptr) - seconds;
  struct timeval tv[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(0, lutimes(host.c_str(), tv)) << host;
}

// The host path of a file named in Windows form under P:.
std::string HostOf(const std::string& host_root, std::string win) {
  win = win.substr(2);
  for (char& c : win)
    if (c == '\\') c = '/';
  return host_root + win;
}

TEST(ScratchFiles, KilledWritersLeaveThemCheckReportsThemCleanRemovesThem) {
  if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  const std::string drives = "P=" + dir.host + ";Z=/";
  const std::string env = "ZVKBX_DRIVES='" + drives + "'";
  zvtest::ToolRun r = zvtest::RunTool("sample '" + dir.host + "/s'", env);
  ASSERT_EQ(0, r.status) << r.out;
  const std::string start = "P:\\s\\start";
  // Two contents of a large coded file: what is there is always one of them.
  std::string a(4 << 20, 'a'), b(4 << 20, 'b');
  for (std::size_t i = 0; i < a.size(); i += 4096) a[i] = b[i] = static_cast<char>(i >> 12);
  zvtest::WriteHostFile(dir.host + "/a", a);
  zvtest::WriteHostFile(dir.host + "/b", b);
  const std::string coded = "P:\\s\\post\\00000007\\big.dat";
  r = zvtest::RunTool("-C '" + start + "' encode -t 2 '" + dir.host + "/a' '" + coded + "'", env);
  ASSERT_EQ(0, r.status) << r.out;

  // The kills fall anywhere in a writer's run: its length measured once
  // (a sanitizer build runs several times longer).
  const std::vector<std::string> encode = {"-C", start, "encode", "-t", "2", dir.host + "/b", coded};
  const long encode_us = RunAndKill(drives, encode, -1) + 1;
  const long address_us =
      RunAndKill(drives, {"-C", start, "address", "set", "internet", "2A", "--address", "jana@praha.example"}, -1) + 1;
  std::mt19937 random(25);
  std::set<std::string> left;
  for (int round = 0; round < 200 && left.size() < 6; ++round) {
    RunAndKill(drives, {"-C", start, "encode", "-t", "2", dir.host + (round % 2 ? "/b" : "/a"), coded},
               static_cast<long>(random() % static_cast<unsigned long>(encode_us)));
    RunAndKill(drives,
               {"-C", start, "address", "set", "internet", "2A", "--address",
                "jana" + std::to_string(round) + "@praha.example"},
               static_cast<long>(random() % static_cast<unsigned long>(address_us)));
    left = ScratchFilesUnder(dir.host + "/s");
  }
  ASSERT_FALSE(left.empty()) << "no writer was killed between its scratch file and its rename";

  // Young, they are a writer's at work: no finding, and clean leaves them.
  r = zvtest::RunTool("-C '" + start + "' check --json", env);
  EXPECT_EQ(std::string::npos, r.out.find("scratch file")) << r.out;
  r = zvtest::RunTool("-C '" + start + "' clean", env);
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(left, ScratchFilesUnder(dir.host + "/s"));

  // An hour old and more: each is named by the check.
  for (const std::string& f : left) SetAge(f, 2 * 3600);
  // Beside them: a link of a scratch file's name to an old file inside the
  // post office, and a young scratch file.
  const std::string link = dir.host + "/s/start/~zv00000001000001.tmp";
  fs::create_symlink(dir.host + "/s/start/pkbx.emi", link);
  SetAge(dir.host + "/s/start/pkbx.emi", 3 * 3600);
  SetAge(link, 3 * 3600);
  const std::string young = dir.host + "/s/post/~zv00000001000002.tmp";
  zvtest::WriteHostFile(young, "being written");
  r = zvtest::RunTool("-C '" + start + "' check --json 2>/dev/null", env);
  EXPECT_EQ(1, r.status) << r.out;
  std::set<std::string> reported;
  const nlohmann::json found = nlohmann::json::parse(r.out);
  for (const nlohmann::json& f : found["findings"]) {
    if (f["what"].get<std::string>().find("scratch file") == std::string::npos) continue;
    EXPECT_EQ("suspicious", f["kind"]) << f;
    reported.insert(HostOf(dir.host, f["file"]));
  }
  EXPECT_EQ(left, reported) << r.out;

  r = zvtest::RunTool("-C '" + start + "' clean --dry-run", env);
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("would remove ")) << r.out;
  EXPECT_EQ(left.size() + 1, ScratchFilesUnder(dir.host + "/s").size()) << "a dry run removes nothing";

  r = zvtest::RunTool("-C '" + start + "' clean --older-than 1 --json 2>/dev/null", env);
  ASSERT_EQ(0, r.status) << r.out;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(left.size(), doc["removed"].get<std::size_t>()) << r.out;
  std::set<std::string> removed;
  for (const nlohmann::json& f : doc["files"]) {
    EXPECT_TRUE(f["removed"].get<bool>()) << f;
    removed.insert(HostOf(dir.host, f["file"]));
  }
  EXPECT_EQ(left, removed);
  EXPECT_EQ(std::set<std::string>{young}, ScratchFilesUnder(dir.host + "/s")) << "only the young one stays";
  EXPECT_TRUE(fs::is_symlink(link)) << "a link is never taken";
  EXPECT_TRUE(fs::exists(dir.host + "/s/start/pkbx.emi"));

  // Every file reads: the coded file is one content or the other, whole;
  // the address directory and the registry read.
  r = zvtest::RunTool("-C '" + start + "' decode -t 2 '" + coded + "' '" + dir.host + "/back'", env);
  ASSERT_EQ(0, r.status) << r.out;
  const std::string back = zvtest::ReadHostFile(dir.host + "/back");
  EXPECT_TRUE(back == a || back == b) << back.size() << " bytes";
  r = zvtest::RunTool("-C '" + start + "' address internet 2A", env);
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("@praha.example")) << r.out;
  r = zvtest::RunTool("-C '" + start + "' user list", env);
  EXPECT_EQ(0, r.status) << r.out;
  fs::remove(link);
  fs::remove(young);
  r = zvtest::RunTool("-C '" + start + "' check", env);
  EXPECT_EQ(0, r.status) << r.out;
}

// The JSON of check and clean names the files themselves: a folder whose
// host name is UTF-8 ("pošta") is that name, not its bytes escaped or read
// as the post office's set.
TEST(ScratchFiles, JsonNamesTheFilesInUtf8) {
  if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  const std::string env = "ZVKBX_DRIVES='P=" + dir.host + ";Z=/'";
  zvtest::ToolRun r = zvtest::RunTool("sample '" + dir.host + "/pošta'", env);
  ASSERT_EQ(0, r.status) << r.out;
  const std::string scratch = dir.host + "/pošta/post/~zv00000001000003.tmp";
  zvtest::WriteHostFile(scratch, "left");
  SetAge(scratch, 5 * 3600);
  r = zvtest::RunTool("-C 'P:\\pošta\\start' check --json 2>/dev/null", env);
  const nlohmann::json check = nlohmann::json::parse(r.out);
  EXPECT_EQ("P:\\pošta\\start\\", check["start"]) << r.out;
  bool named = false;
  for (const nlohmann::json& f : check["findings"]) named |= f["file"] == "P:\\pošta\\post\\~zv00000001000003.tmp";
  EXPECT_TRUE(named) << r.out;
  r = zvtest::RunTool("-C 'P:\\pošta\\start' clean --json 2>/dev/null", env);
  ASSERT_EQ(0, r.status) << r.out;
  const nlohmann::json clean = nlohmann::json::parse(r.out);
  ASSERT_EQ(1u, clean["files"].size()) << r.out;
  EXPECT_EQ("P:\\pošta\\post\\~zv00000001000003.tmp", clean["files"][0]["file"]) << r.out;
  EXPECT_FALSE(fs::exists(scratch));
}

}  // namespace
