// The post office a command works on: its start-up folder, named once for
// every command by the global option -C DIR (--office-root), the current
// folder when not given. DIR is a path in the library's Windows form
// ("P:\start") or a host path ("/srv/mail/start") on a mapped drive.
//
// Every command asks here: for the folder in Windows form (checked or not),
// for the library's start-up folder (SpousteciPath) set to it, and for the
// configuration read from it.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

namespace zvtool {

// Adds -C DIR, --office-root DIR to the application.
void AddOfficeRootOption(CLI::App& app);
// True when -C was given.
bool OfficeRootGiven();
// The start-up folder in Windows form with a final backslash, unchecked;
// false with the reason when it has no Windows form.
bool OfficeRootForm(std::string& folder, std::string& why);
// The start-up folder in Windows form with a final backslash, checked to be
// an existing folder. False, with a message naming the host path and the
// cause on standard error, when it is not.
bool OfficeRoot(std::string& folder);
// `folder` with a final backslash (a final slash also counts).
std::string WithBackslash(std::string folder);

// Sets the library's start-up folder (SpousteciPath) to `folder`, or, when
// it is empty, to the office root (checked as OfficeRoot does); `installed`,
// when given, receives the folder set. False with a message when the office
// root is no folder.
bool InstallStartFolder(const std::string& folder, std::string* installed = nullptr);

// An extended GEM record loaded from a start-up folder and installed as the
// session's record; released (and uninstalled) with the object.
struct LoadedExt {
  std::uint8_t* ext = nullptr;
  std::uint8_t* table = nullptr;
  ~LoadedExt();
};
// Loads the record of `start` (the office root, -C, when empty), with its
// folders, as a program of the post office does at start; false with a
// message when there is no EMI file.
bool LoadExt(const std::string& start, LoadedExt& loaded);

}  // namespace zvtool
