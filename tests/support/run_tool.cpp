#include "support/run_tool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace zvtest {

ToolRun RunTool(const std::string& args, const std::string& env) {
  const char* tool = std::getenv("ZVKBX_TOOL");
  EXPECT_NE(tool, nullptr) << "ZVKBX_TOOL is not set";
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

bool HaveTool() { return std::getenv("ZVKBX_TOOL") != nullptr; }

}  // namespace zvtest
