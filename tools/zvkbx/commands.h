// The command groups of the zvkbx tool. Each group lives in its own file and
// adds its subcommands to the application.
#pragma once

#include <CLI/CLI.hpp>

namespace zvtool {

void AddPathCommands(CLI::App& app);   // path, crc32, drives
void AddImplodeCommands(CLI::App& app);  // implode, explode

// The command groups, in the order they appear in --help.
inline void AddAllCommands(CLI::App& app) {
  AddPathCommands(app);
  AddImplodeCommands(app);
}

// Exit codes: 0 done, 1 the operation failed, 2 bad arguments (CLI11).
inline constexpr int kExitFailed = 1;

}  // namespace zvtool
