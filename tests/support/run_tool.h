// Runs the zvkbx tool (the program named by ZVKBX_TOOL, set by the test
// build) as a separate process, the way an administrator runs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// Runs the tool with `args` (no shell) as a child whose files may grow to
// `max_file_bytes` at most (RLIMIT_FSIZE): a write past the limit fails
// with EFBIG, as when the disk fills up.
ToolRun RunToolWithFileLimit(const std::vector<std::string>& args, std::uint64_t max_file_bytes);
// Runs the tool with `args` (no shell) as a child that SIGALRM ends after
// `seconds` (status -1, the output then says "[ended by signal 14]"), so
// that a tool that would block for ever fails the test instead of hanging
// it. With `address_space` > 0 the child's address space is limited to so
// many bytes (RLIMIT_AS): an allocation past it fails.
ToolRun RunToolGuarded(const std::vector<std::string>& args, unsigned seconds, std::uint64_t address_space = 0);

// ZV_ADDRESS_LIMITS: whether a tool run may go under a limit of its address
// space (RLIMIT_AS). The sanitizers reserve more address space than any
// limit leaves, so not in their builds.
#if defined(__SANITIZE_ADDRESS__)
#define ZV_ADDRESS_LIMITS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_ADDRESS_LIMITS 0
#endif
#endif
#ifndef ZV_ADDRESS_LIMITS
#define ZV_ADDRESS_LIMITS 1
#endif
// True when ZVKBX_TOOL names the tool; tests skip without it.
bool HaveTool();
// The host path of the sample's own consignment header in a host folder of
// a post office `zvkbx sample` wrote: the first identifier drawn, the lowest
// numbered header (the lifecycle the sample plays adds later ones, and
// listings whose names are no identifiers); empty when there is none.
std::string SampleConsignmentIn(const std::string& host_folder);

}  // namespace zvtest
