// Windows-form paths to host paths.
//
// Pitfall: the programs of a post office write their files in any letter
// case (PKBX.EMI, pkbx.emi, Pkbx.Emi), and Windows file servers find them
// whatever case the reader asks for. Linux file systems do not. Each
// component is therefore looked up as given first and, only when that name
// does not exist, by scanning its folder for a name equal ignoring ASCII
// case. A component that does not exist at all keeps the case given, so a
// new file is created with the caller's name unless a variant already
// exists (then the variant is reused rather than creating a second file
// that Windows programs could not tell apart). The scan is answered from a
// held listing while a FolderSnapshot of the folder is open
// (folder_snapshot.cpp).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/beneath.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/folder_snapshot.h"
#include "platform/platform.h"
#include "platform/posix/syscalls.h"

namespace zv::platform {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool Exists(const std::string& host) {
  struct stat st;
  return HostCalls().stat(host.empty() ? "/" : host.c_str(), &st) == 0;
}

// The name of `component` inside host folder `dir` as it exists there;
// `there` when that name was just found by its status.
std::string ResolveComponent(const std::string& dir, const std::string& component, bool& there) {
  there = Exists(dir + "/" + component);
  if (there) return component;
  return CaseVariant(dir, component);
}

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  return parts;
}

bool HostCwd(std::string& out) {
  char buf[4096];
  if (!HostCalls().getcwd(buf, sizeof buf)) return false;
  out = buf;
  return true;
}

// Base host folder and the remainder (backslash form) of a Windows path.
bool SplitRoot(const std::string& win, std::string& base, std::string& rest) {
  const DriveMap& map = CurrentDriveMap();
  if (win.size() >= 2 && win[0] == '\\' && win[1] == '\\') {
    std::size_t server_end = win.find('\\', 2);
    if (server_end == std::string::npos || server_end == 2) return false;
    std::size_t share_end = win.find('\\', server_end + 1);
    if (share_end == std::string::npos) share_end = win.size();
    if (share_end == server_end + 1) return false;
    std::string prefix = win.substr(0, share_end);
    for (const MappedShare& share : map.shares) {
      if (SameIgnoringCase(share.name, prefix)) {
        base = share.host;
        rest = win.substr(share_end);
        return true;
      }
    }
    return false;
  }
  if (win.size() >= 2 && win[1] == ':') {
    char letter = Upper(win[0]);
    if (letter < 'A' || letter > 'Z') return false;
    const MappedDrive& drive = map.drives[letter - 'A'];
    if (!drive.mapped) return false;
    base = drive.host;
    rest = win.substr(2);
    if (rest.empty() || rest[0] != '\\') {
      // Drive-relative: relative to the current folder when it is on this
      // drive, else to the drive's root.
      char cwd[260];
      if (CurrentDirectory(cwd, sizeof cwd) && Upper(cwd[0]) == letter)
        rest = std::string(cwd + 2) + "\\" + rest;
    }
    return true;
  }
  char cwd[260];
  if (!CurrentDirectory(cwd, sizeof cwd)) {
    // No mapped drive covers the host's current folder: resolve relative
    // paths against it directly; a root-relative path has no drive.
    if (!win.empty() && win[0] == '\\') return false;
    if (!HostCwd(base)) return false;
    if (base == "/") base.clear();
    rest = win;
    return true;
  }
  std::string joined = (!win.empty() && win[0] == '\\') ? std::string(cwd, 2) + win
                                                        : std::string(cwd) + "\\" + win;
  return SplitRoot(joined, base, rest);
}

}  // namespace

bool HostPathAsGiven(const char* win_path, std::string& base, std::vector<std::string>& parts) {
  std::size_t len = std::strlen(win_path);
  if (len == 0 || len > 259) {
    SetError(kErrNoEnt);
    return false;
  }
  std::string win(win_path, len);
  for (char& c : win)
    if (c == '/') c = '\\';
  std::string rest;
  if (!SplitRoot(win, base, rest)) {
    SetError(kErrNoEnt);
    return false;
  }
  parts = SplitComponents(rest);
  return true;
}

bool HostPathParts(const char* win_path, std::string& base, std::vector<std::string>& parts) {
  std::vector<std::string> components;
  if (!HostPathAsGiven(win_path, base, components)) return false;
  parts.clear();
  std::string host = base;
  bool resolving = true;
  for (std::size_t i = 0; i < components.size(); ++i) {
    bool there = false;
    std::string name = resolving ? ResolveComponent(host, components[i], there) : components[i];
    // A variant from a listing is asked of the disk before the path goes on
    // through it; the name as given was asked just now, and nothing goes on
    // through the last component.
    if (resolving && !there && i + 1 < components.size() && !Exists(host + "/" + name)) resolving = false;
    host += "/" + name;
    parts.push_back(name);
  }
  return true;
}

bool HostPath(const char* win_path, std::string& host) {
  std::vector<std::string> parts;
  if (!HostPathParts(win_path, host, parts)) return false;
  for (const std::string& part : parts) host += "/" + part;
  if (host.empty()) host = "/";
  return true;
}

bool CurrentDirectory(char* out, std::size_t size) {
  std::string cwd;
  if (!HostCwd(cwd)) return false;
  if (cwd == "/") cwd.clear();
  const DriveMap& map = CurrentDriveMap();
  int best = -1;
  std::size_t best_len = 0;
  for (int i = 0; i < 26; ++i) {
    const MappedDrive& d = map.drives[i];
    if (!d.mapped) continue;
    bool covers = cwd.compare(0, d.host.size(), d.host) == 0 &&
                  (cwd.size() == d.host.size() || cwd[d.host.size()] == '/');
    if (covers && (best < 0 || d.host.size() > best_len)) {
      best = i;
      best_len = d.host.size();
    }
  }
  if (best < 0) return false;
  std::string win;
  win += static_cast<char>('A' + best);
  win += ":";
  std::string tail = cwd.substr(best_len);
  for (char& c : tail)
    if (c == '/') c = '\\';
  win += tail.empty() ? "\\" : tail;
  if (win.size() + 1 > size) return false;
  std::memcpy(out, win.c_str(), win.size() + 1);
  return true;
}

bool DriveRemoteName(const char* drive, char* out, std::size_t size) {
  if (!drive || !drive[0]) return false;
  char letter = Upper(drive[0]);
  if (letter < 'A' || letter > 'Z') return false;
  const MappedDrive& d = CurrentDriveMap().drives[letter - 'A'];
  if (!d.mapped || d.remote.empty() || d.remote.size() + 1 > size) return false;
  std::memcpy(out, d.remote.c_str(), d.remote.size() + 1);
  return true;
}

}  // namespace zv::platform
