// Paths on Win32: the mail system's paths are the host's own. There is no
// drive map and no walk in letter case (the file system finds a name in
// any case); a folder snapshot holds nothing.
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/win32/syscalls.h"
#include "platform/win32/win32_util.h"

namespace zv::platform {

struct FolderSnapshot::Listing {};

FolderSnapshot::FolderSnapshot(const char* win_folder, const char* given_prefix)
    : host(win_folder ? win_folder : ""), prefix(given_prefix ? given_prefix : ""), covers(true) {}
FolderSnapshot::~FolderSnapshot() = default;

bool HostPath(const char* win_path, std::string& host) {
  if (std::strlen(win_path) > 259) {
    SetError(kErrNoEnt);
    return false;
  }
  host = win_path;
  return true;
}

bool CurrentDirectory(char* out, std::size_t size) {
  char dir[MAX_PATH + 1];
  DWORD n = HostCalls().get_current_directory(sizeof dir, dir);
  if (n == 0 || n >= sizeof dir) {
    if (n != 0) SetError(kErrNoEnt);
    else FailHost();
    return false;
  }
  // Without a final backslash unless it is a root (C:\, \\SRV\SHARE\).
  std::string text(dir, n);
  bool share_root = text.size() > 2 && text[0] == '\\' && text[1] == '\\' &&
                    text.find('\\', text.find('\\', 2) + 1) == text.size() - 1;
  if (text.size() > 3 && text.back() == '\\' && !share_root) text.pop_back();
  if (text.size() + 1 > size) {
    SetError(kErrNoEnt);
    return false;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

bool DriveRemoteName(const char* drive, char* out, std::size_t size) {
  char remote[MAX_PATH];
  DWORD length = sizeof remote;
  if (HostCalls().wnet_get_connection(drive, remote, &length) != NO_ERROR) return false;
  std::size_t n = strnlen(remote, sizeof remote);
  if (n == 0 || n >= sizeof remote || n + 1 > size) return false;
  std::memcpy(out, remote, n + 1);
  return true;
}

}  // namespace zv::platform
