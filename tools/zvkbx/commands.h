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
  AddSampleCommands(app);
  AddSiteCommands(app);
  AddVersionCommand(app);
}

// Exit codes: 0 done, 1 the operation failed, 2 bad arguments (CLI11).
inline constexpr int kExitFailed = 1;
// The operation failed: I/O, a damaged file, a lock not granted, a file that
// cannot be decoded with the key.
inline constexpr int kExitNotDone = 3;

}  // namespace zvtool
