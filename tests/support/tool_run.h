// Running the zvkbx tool from a test: the program named by ZVKBX_TOOL
// (set by the test registration to the tool of the same build).
#pragma once

#include <string>

namespace zvtest {

// True when ZVKBX_TOOL names the tool; tests skip without it.
bool HaveTool();
// Runs the tool with `args` (a shell command line's arguments, quoted as
// the shell wants them) and gives its standard output and standard error
// together; `status` receives the wait status of the shell.
std::string RunTool(const std::string& args, int& status);

}  // namespace zvtest
