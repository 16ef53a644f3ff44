/*
 * Checks that a Windows-form folder leads to an existing folder on the host, and words the failure
 * for the user. NeedFolder tests the drive mapping first, so an unmapped drive is told apart from
 * a missing folder.
 */
#include "folder_check.h"

#include <cstring>

#include "platform/platform.h"

namespace zvtool {

namespace platform = zv::platform;

std::string ReasonText(int error_number) {
  switch (error_number) {
    case platform::kErrNoEnt: return "no such file or folder";
    case platform::kErrAccess: return "permission denied";
    default: return std::strerror(error_number);
  }
}

std::string WithHostPath(const std::string& win_path) {
  std::string host;
  if (!platform::HostPath(win_path.c_str(), host)) return win_path + " (on no mapped drive)";
  return win_path + " (" + host + ")";
}

bool NeedFolder(const std::string& win_folder, std::string& why) {
  std::string host;
  if (!platform::HostPath(win_folder.c_str(), host)) {
    why = win_folder + " is on no mapped drive (see zvkbx drives)";
    return false;
  }
  platform::FileStatus st;
  if (platform::Stat(win_folder.c_str(), st) != 0) {
    // Taken at once, since WithHostPath makes further platform calls that could change it. A
    // missing path is worded here as a folder; other errors go through ReasonText.
    const int err = platform::Error();
    why = WithHostPath(win_folder) + ": " + (err == platform::kErrNoEnt ? "no such folder" : ReasonText(err));
    return false;
  }
  if (!st.is_dir) {
    why = WithHostPath(win_folder) + ": not a folder";
    return false;
  }
  return true;
}

}  // namespace zvtool
