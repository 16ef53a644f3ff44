/*
 * Runs the tool as a separate process and collects its exit code and its two output streams as one
 * text. RunTool hands a command line to the shell through popen, while the limited and guarded
 * forms share RunToolChild, which forks, sets the limits in the child and executes the tool with
 * an argument vector. Both ways read the output to its end before they wait for the process.
 */
#include "support/run_tool.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace zvtest {

ToolRun RunTool(const std::string& args, const std::string& env) {
  const char* tool = std::getenv("ZVKBX_TOOL");
  EXPECT_NE(tool, nullptr) << "ZVKBX_TOOL is not set";
  // With `env` "A=1" and `args` "list" the command is: A=1 '<tool>' list 2>&1. An unset ZVKBX_TOOL
  // fails the test but does not end it, so the shell then looks for zvkbx on its path.
  std::string cmd = env + " '" + (tool ? tool : "zvkbx") + "' " + args + " 2>&1";
  ToolRun r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string RunTool(const std::string& args, int& status) {
  ToolRun r = RunTool(args);
  status = r.status;
  return r.out;
}

namespace {

// Runs the tool with `args` (no shell) as a child; `limit` runs in the
// child before the tool starts (limits, timers: both survive the exec).
ToolRun RunToolChild(const std::vector<std::string>& args, const std::function<void()>& limit) {
  const char* tool = std::getenv("ZVKBX_TOOL");
  EXPECT_NE(tool, nullptr) << "ZVKBX_TOOL is not set";
  ToolRun r{-1, ""};
  if (!tool) return r;
  std::vector<char*> argv{const_cast<char*>(tool)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    // Comes last before execv, so the limits do not get in the way of setting up the streams.
    limit();
    execv(tool, argv.data());
    // Reached only when execv fails; 127 is also what a shell gives for a command it cannot find.
    _exit(127);
  }
  // The parent's write end must go, or the read loop below would never see the end of the output.
  close(out[1]);
  char buf[4096];
  // Reading comes before waitpid because a child that fills the pipe blocks until someone reads
  // it.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int st = 0;
  if (pid > 0 && waitpid(pid, &st, 0) == pid) {
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (WIFSIGNALED(st)) r.out += "[ended by signal " + std::to_string(WTERMSIG(st)) + "]";
  }
  return r;
}

}  // namespace

ToolRun RunToolWithFileLimit(const std::vector<std::string>& args, std::uint64_t max_file_bytes) {
  return RunToolChild(args, [max_file_bytes] {
    // An ignored signal stays ignored across execv, so the setting for SIGXFSZ reaches the tool as
    // the limit does.
    const struct rlimit limit = {max_file_bytes, max_file_bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The write then fails instead of the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
  });
}

ToolRun RunToolGuarded(const std::vector<std::string>& args, unsigned seconds, std::uint64_t address_space) {
  return RunToolChild(args, [seconds, address_space] {
    if (address_space > 0) {
      const struct rlimit limit = {address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    alarm(seconds);
  });
}

bool HaveTool() { return std::getenv("ZVKBX_TOOL") != nullptr; }

std::string SampleConsignmentIn(const std::string& host_folder) {
  std::string first;
  for (const auto& e : std::filesystem::directory_iterator(host_folder)) {
    const std::string stem = e.path().stem().string();
    // Eight hexadecimal digits: "0000001A" passes, "listing" does not.
    const bool numbered = stem.size() == 8 && stem.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    // Directory order is unspecified, so the smallest path is searched for.
    if (e.path().extension() == ".zas" && numbered && (first.empty() || e.path().string() < first))
      first = e.path().string();
  }
  return first;
}

}  // namespace zvtest
