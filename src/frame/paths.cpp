#include "frame/paths.h"

#include <cstring>
#include <string>

#include "frame/strings.h"
#include "platform/platform.h"

namespace zv::frame {

char* NormalizePath(char* out, const char* in) {
  std::string s(in);
  bool network = s.find("\\\\") != std::string::npos;
  if (!(s.size() >= 2 && s[1] == ':')) {
    std::size_t colon = s.find(':');
    if (colon != std::string::npos) {
      // SRV/SYS:MAIL -> \\SRV\SYS\MAIL
      s[colon] = '\\';
      std::size_t slash = s.find('/');
      if (slash != std::string::npos) s[slash] = '\\';
      if (!network) s = "\\\\" + s;
    } else if (!network) {
      // A host absolute path of a Linux caller (/srv/mail/x) is a
      // root-relative path like \srv\mail\x.
      if (s.size() >= 1 && s[0] == '/' && (s.size() < 2 || s[1] != '/'))
        for (char& c : s)
          if (c == '/') c = '\\';
      char cwd[kPathSize] = {};
      if (!platform::CurrentDirectory(cwd, sizeof cwd)) cwd[0] = '\0';
      std::string base(cwd);
      if (!base.empty() && base.back() != '\\') base += '\\';
      if (!s.empty() && s[0] == '\\' && base.size() >= 2 && base[1] == ':') {
        // A root-relative path takes the current drive.
        s = base.substr(0, 2) + s;
      } else {
        s = base + s;
      }
    }
  }
  bool bare_drive = s.size() == 2 && s[1] == ':';
  bool added = false;
  if (s.empty() || s.back() != '\\') {
    s += '\\';
    added = true;
  }
  for (std::size_t p; (p = s.find("\\.\\")) != std::string::npos;) s.erase(p, 2);
  for (std::size_t p; (p = s.find("\\..\\")) != std::string::npos;) {
    std::size_t prev = p == 0 ? std::string::npos : s.rfind('\\', p - 1);
    // A step above the root is dropped: the root (drive, or \\SERVER\SHARE)
    // stays.
    std::size_t root_end = std::string::npos;
    if (s.size() >= 3 && s[1] == ':' && s[2] == '\\') {
      root_end = 2;
    } else if (s.compare(0, 2, "\\\\") == 0) {
      std::size_t server_end = s.find('\\', 2);
      if (server_end != std::string::npos) root_end = s.find('\\', server_end + 1);
    }
    if (root_end != std::string::npos && p <= root_end) {
      s.erase(p, 3);
      continue;
    }
    if (prev == std::string::npos || (root_end != std::string::npos && prev < root_end)) prev = root_end;
    if (prev == std::string::npos && s.size() >= 2 && s[1] == ':')
      s.erase(2, p + 4 - 2);  // drive-relative F:A\..\B: the drive stays, F:B
    else if (prev == std::string::npos)
      s.erase(0, p + 3);
    else
      s.erase(prev, p + 3 - prev);
  }
  // The added backslash goes again, except where steps led up to a drive's
  // root: "C:\A\.." is the root "C:\", not the drive-relative "C:" (a bare
  // "C:" given as it is stays drive-relative).
  bool drive_root = s.size() == 3 && s[1] == ':' && !bare_drive;
  if (added && !s.empty() && s.back() == '\\' && !drive_root) s.pop_back();
  CopyText(out, s.c_str(), kPathSize);
  return out;
}

void SplitPath(const char* path, char* dir, char* name) {
  const char* cut = std::strrchr(path, '\\');
  if (!cut) {
    std::string n(path);
    CopyText(dir, ".\\", kPathSize);
    CopyText(name, n.c_str(), kPathSize);
    return;
  }
  std::string d(path, static_cast<std::size_t>(cut - path + 1));
  std::string n(cut + 1);
  CopyText(dir, d.c_str(), kPathSize);
  CopyText(name, n.c_str(), kPathSize);
}

char* FileNameOf(char* name, const char* path) {
  const char* cut = std::strrchr(path, '\\');
  std::string n(cut ? cut + 1 : path);
  CopyText(name, n.c_str(), kPathSize);
  return name;
}

char* BaseNameOf(char* out, const char* path) {
  FileNameOf(out, path);
  char* dot = std::strrchr(out, '.');
  if (dot) *dot = '\0';
  return out;
}

int FileExists(const char* path) {
  platform::FileStatus st;
  return platform::Stat(path, st) == 0 && !st.is_dir ? 1 : 0;
}

int FilePresence(const char* path) {
  platform::FileStatus st;
  if (platform::Stat(path, st) == 0) return st.is_dir ? 0 : 1;
  return platform::Error() == platform::kErrNoEnt ? 0 : -1;
}

int DirExists(const char* path) {
  char work[kPathSize];
  CopyText(work, path);
  StripDirBackslash(work);
  platform::FileStatus st;
  return platform::Stat(work, st) == 0 && st.is_dir ? 1 : 0;
}

namespace {
// "\\SRV" or "\\SRV\SHARE": a server or a share, which no folder creation
// makes (Wine would make one under its own UNC folder).
bool IsServerOrShare(const char* p) {
  if (p[0] != '\\' || p[1] != '\\') return false;
  const char* sep = std::strchr(p + 2, '\\');
  return !sep || !std::strchr(sep + 1, '\\');
}
}  // namespace

int CreateDirPath(const char* path) {
  char work[kPathSize];
  NormalizePath(work, path);
  if (DirExists(work)) return 0;
  if (std::strlen(work) == 3) return -1;
  StripBackslash(work);
  if (IsServerOrShare(work)) return -1;
  char parent[kPathSize], name[kPathSize];
  SplitPath(work, parent, name);
  if (name[0] == '\0') return -1;
  std::size_t plen = std::strlen(parent);
  // The parent must be shorter than the path, or a path that does not
  // reduce (a relative "." without a current folder) would recurse forever.
  if (plen > 0 && plen < std::strlen(work) && !DirExists(parent)) {
    // A parent that is a bare drive or share root cannot be made; the final
    // creation reports the failure.
    if (!(plen == 3 && parent[1] == ':')) CreateDirPath(parent);
  }
  return platform::MakeDir(work) == 0 ? 0 : -1;
}

std::int64_t FileLength(int handle) { return platform::Size(handle); }

void NetPath(const char* in, char* out) {
  char work[kPathSize];
  CopyText(work, in);
  if (work[0] == '\\' && work[1] == '\\') {
    CopyText(out, work, kPathSize);
    return;
  }
  char norm[kPathSize];
  NormalizePath(norm, work);
  if (norm[0] == '\0' || norm[1] != ':') {
    CopyText(out, norm, kPathSize);
    return;
  }
  char drive[3] = {UpperChar(norm[0]), ':', '\0'};
  char remote[kPathSize];
  if (!platform::DriveRemoteName(drive, remote, sizeof remote)) {
    CopyText(out, work, kPathSize);
    return;
  }
  StripBackslash(remote);
  std::string rest = norm + 2;
  if (rest.empty() || rest[0] != '\\') {
    // A drive-relative path (F:MAIL) is relative to the current folder when
    // that is on the drive, else to the drive's root; appended as it stands
    // it would name another share (\\SRV\SYSMAIL).
    char cwd[kPathSize];
    std::string absolute = std::string(drive) + "\\";
    if (platform::CurrentDirectory(cwd, sizeof cwd) && UpperChar(cwd[0]) == drive[0]) absolute = cwd;
    if (!rest.empty()) {
      if (absolute.back() != '\\') absolute += '\\';
      absolute += rest;
    }
    if (absolute.size() >= kPathSize) absolute.resize(kPathSize - 1);
    NormalizePath(norm, absolute.c_str());
    rest = norm + 2;
  }
  std::string result = std::string(remote) + rest;
  CopyText(out, result.c_str(), kPathSize);
}

}  // namespace zv::frame
