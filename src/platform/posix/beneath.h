// Host paths that cannot lead out of their mapped folder.
//
// A mapped drive or share is a host folder; the mail system's files in it
// may hold symbolic links. Links that stay inside the folder work; a link
// that leads out of it (to "/elsewhere", or "root -> /") is "not found",
// as a file server keeps a share's links inside the share.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zv::platform {

// The mapped host folder of a Windows path ("" for the host root) and the
// path's components below it, each in the letter case found on disk
// (host_path.cpp). False (Error() 2) as HostPath.
bool HostPathParts(const char* win_path, std::string& base, std::vector<std::string>& parts);
// The same on the text alone: the components as given, nothing looked up.
bool HostPathAsGiven(const char* win_path, std::string& base, std::vector<std::string>& parts);

enum class Final {
  kTarget,  // what the path leads to, through a final link that stays inside
  kName,    // the final component itself, in its folder (create, remove, rename)
  kOpen,    // kName, or kTarget when the final component is a link
};

// A path for one host call. It holds the resolver's descriptor of the file
// or of its folder until it goes; the call must be made while it lives.
struct BeneathPath {
  BeneathPath() = default;
  ~BeneathPath();
  BeneathPath(const BeneathPath&) = delete;
  BeneathPath& operator=(const BeneathPath&) = delete;
  std::string path;       // what to hand the host call
  bool nofollow = false;  // the final name must be opened without following a link
  int fd = -1;
  std::shared_ptr<const void> held;  // the mapped folder that `path` starts from
};

// Resolves `win_path` inside its mapped folder. False with Error() 2 when
// it leads out of the folder, names an unmapped drive, or a folder on the
// way (or, for kTarget, the target) is missing; other host errors mapped.
bool ResolveBeneath(const char* win_path, Final final, BeneathPath& out);

// The name as given, for one open or status call: `out.path` is
// "/proc/self/fd/N//rest", the components as given below the held
// descriptor N of the mapped folder, which the host open and status calls
// resolve inside that folder in the kernel, in one call (syscalls.h).
// When that call finds nothing, for whatever reason, ResolveBeneath
// decides (the letter case, links the kernel refuses, a kernel without
// openat2, and the error to report). False when the path names the mapped
// folder itself or the folder cannot be opened.
bool ResolveAsGiven(const char* win_path, BeneathPath& out);
// Lets go of the descriptors of the mapped folders (the drive map changed).
void ForgetMappedFolders();

}  // namespace zv::platform
