// Folders a command works in: one that is missing, or is not a folder, is
// an error named with the host path it leads to and the system's reason.
#pragma once

#include <string>

namespace zvtool {

// The reason for a run-time error number in words ("no such file or
// folder", "permission denied", ...).
std::string ReasonText(int error_number);
// `win_path` (Windows form) with the host path it leads to:
// "F:\post\ (/srv/mail/post/)".
std::string WithHostPath(const std::string& win_path);
// True when `win_folder` is an existing folder; else false with `why`
// naming the folder, its host path and the cause.
bool NeedFolder(const std::string& win_folder, std::string& why);

}  // namespace zvtool
