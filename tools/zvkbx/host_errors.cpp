#include "host_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/drive_map.h"
#include "platform/platform.h"

namespace zvtool {

// `folder` changes the wording for ENOENT alone.
std::string HostReason(int error_number, bool folder) {
  switch (error_number) {
    case ENOENT: return folder ? "no such folder" : "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOTDIR: return "not a folder";
    case EISDIR: return "is a folder";
    case ENOSPC: return "no space left on the device";
    case EROFS: return "read-only file system";
  }
  std::string text = std::strerror(error_number);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string PathText(const std::string& win_path) {
  std::string host;
  if (!zv::platform::HostPath(win_path.c_str(), host)) {
    // A host path is read as a path on Z:, the current drive.
    if (!win_path.empty() && win_path[0] == '/' && !zv::platform::CurrentDriveMap().drives['Z' - 'A'].mapped)
      return win_path + " (a host path, but the drive map has no Z:; see zvkbx drives)";
    return win_path + " (on no mapped drive; see zvkbx drives)";
  }
  // A host path given on the command line is named in the library's form
  // first, as every other path is.
  std::string shown = win_path;
  // If no drive holds the path, `shown` keeps the host path as given.
  if (!win_path.empty() && win_path[0] == '/') WindowsFormOfHost(host.empty() ? "/" : host, shown);
  return shown + " (" + (host.empty() ? "/" : host) + ")";
}

bool WindowsFormOfHost(const std::string& host_path, std::string& win_path) {
  const zv::platform::DriveMap& map = zv::platform::CurrentDriveMap();
  int best = -1;
  std::size_t best_length = 0;
  for (int i = 0; i < 26; ++i) {
    const zv::platform::MappedDrive& d = map.drives[static_cast<std::size_t>(i)];
    if (!d.mapped) continue;
    const std::string& h = d.host;
    // The next character must be a slash or the end, so /srv/mail holds /srv/mail/a but not
    // /srv/mailbox.
    bool holds = host_path.compare(0, h.size(), h) == 0 &&
                 (host_path.size() == h.size() || host_path[h.size()] == '/');
    // `best < 0` lets a drive with an empty host folder win, which the length test alone would
    // refuse (0 > 0). On equal lengths the earlier letter stays.
    if (holds && (best < 0 || h.size() > best_length)) {
      best = i;
      best_length = h.size();
    }
  }
  if (best < 0) return false;
  std::string rest = host_path.substr(best_length);
  for (char& c : rest)
    if (c == '/') c = '\\';
  // The drive's own folder leaves an empty rest and becomes "F:\".
  if (rest.empty() || rest[0] != '\\') rest.insert(rest.begin(), '\\');
  win_path = std::string(1, static_cast<char>('A' + best)) + ":" + rest;
  return true;
}

bool CheckFolder(const std::string& win_path, std::string& why) {
  std::string host;
  if (!zv::platform::HostPath(win_path.c_str(), host)) {
    why = PathText(win_path) + ": no folder";
    return false;
  }
  struct stat st {};
  if (::stat(host.empty() ? "/" : host.c_str(), &st) != 0) {
    why = PathText(win_path) + ": " + HostReason(errno, true);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = PathText(win_path) + ": not a folder";
    return false;
  }
  return true;
}

}  // namespace zvtool
