// Runs the zvkbx tool (the program named by ZVKBX_TOOL, set by the test
// build) as a separate process, the way an administrator runs it.
#pragma once

#include <string>

namespace zvtest {

struct ToolRun {
  int status;       // exit code; -1 when the tool did not exit normally
  std::string out;  // standard output and standard error together
};

// `args` are shell words, quoted by the caller; `env` assignments such as
// "ZVKBX_DRIVES='Z=/'" go in front of the command.
ToolRun RunTool(const std::string& args, const std::string& env = "");
// The same, giving the output and putting the exit code in `status`.
std::string RunTool(const std::string& args, int& status);
// True when ZVKBX_TOOL names the tool; tests skip without it.
bool HaveTool();

}  // namespace zvtest
