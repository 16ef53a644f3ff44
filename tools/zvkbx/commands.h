// The command groups of the zvkbx tool. Each group lives in its own file and
// adds its subcommands to the application.
#pragma once

#include <CLI/CLI.hpp>

namespace zvtool {

void AddPathCommands(CLI::App& app);   // path, crc32, drives
void AddCodedCommands(CLI::App& app);  // decode, encode
void AddMimeCommands(CLI::App& app);   // mime show
void AddUsersCommands(CLI::App& app);  // user, address, internet-config
void AddConfigCommands(CLI::App& app); // emi, folders, gateway, charset
void AddConsignCommands(CLI::App& app);  // zas, adr, queue, id, changes
void AddImplodeCommands(CLI::App& app);  // implode, explode
void AddSampleCommands(CLI::App& app);   // sample
void AddSiteCommands(CLI::App& app);     // site
void AddDeliveryCommands(CLI::App& app); // letter, notice, receipt, listing
void AddArchiveCommands(CLI::App& app);  // archive ls, verify, extract, find
void AddVersionCommand(CLI::App& app);   // --version, version
void AddCheckCommands(CLI::App& app);    // check
void AddReportCommand(CLI::App& app);    // report
void AddLowerCaseCommand(CLI::App& app); // lower-case
void AddCompletionCommand(CLI::App& app);  // completion bash (hidden)

// The command groups, in the order they appear in --help.
inline void AddAllCommands(CLI::App& app) {
  AddPathCommands(app);
  AddCodedCommands(app);
  AddMimeCommands(app);
  AddUsersCommands(app);
  AddConfigCommands(app);
  AddConsignCommands(app);
  AddDeliveryCommands(app);
  AddImplodeCommands(app);
  AddArchiveCommands(app);
  AddCheckCommands(app);
  AddReportCommand(app);
  AddLowerCaseCommand(app);
  AddSampleCommands(app);
  AddSiteCommands(app);
  AddVersionCommand(app);
  AddCompletionCommand(app);
}

// Exit statuses of every command: 0 done, 1 a negative answer (not found,
// not registered, problems found), 2 bad usage (the argument parser's own
// errors too), 3 the operation failed (I/O, damaged file, lock not granted).
inline constexpr int kExitNegative = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailed = 3;
// The statuses as --help and the manual state them.
inline constexpr const char* kExitStatusText =
    "Exit status: 0 done, 1 a negative answer (not found, not registered, problems found), "
    "2 bad usage, 3 the operation failed (I/O, damaged file, lock not granted).";

}  // namespace zvtool
