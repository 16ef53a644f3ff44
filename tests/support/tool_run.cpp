/*
 * Runs the tool through popen for tests that want the raw wait status; RunTool builds its command
 * from ZVKBX_TOOL, so HaveTool has to be asked first.
 */
#include "support/tool_run.h"

#include <cstdio>
#include <cstdlib>

namespace zvtest {

bool HaveTool() { return std::getenv("ZVKBX_TOOL") != nullptr; }

std::string RunTool(const std::string& args, int& status) {
  std::string out;
  FILE* p = popen((std::string(std::getenv("ZVKBX_TOOL")) + " " + args + " 2>&1").c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  status = pclose(p);
  return out;
}

}  // namespace zvtest
