// The post office a command works on: its start-up folder, named once for
// every command by the global option -C DIR (--office-root), the current
// folder when not given. DIR is a path in the library's Windows form
// ("P:\start") or a host path ("/srv/mail/start") on a mapped drive.
#pragma once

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

}  // namespace zvtool
