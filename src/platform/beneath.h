// Host paths that cannot lead out of their mapped folder.
//
// A mapped drive or share is a host folder; the mail system's files in it
// may hold symbolic links. Links that stay inside the folder work; a link
// that leads out of it (to "/elsewhere", or "root -> /") is "not found",
// as a file server keeps a share's links inside the share.
#pragma once

#include <string>
#include <vector>

namespace zv::platform {

// The mapped host folder of a Windows path ("" for the host root) and the
// path's components below it, each in the letter case found on disk
// (host_path.cpp). False (Error() 2) as HostPath.
bool HostPathParts(const char* win_path, std::string& base, std::vector<std::string>& parts);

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
};

// Resolves `win_path` inside its mapped folder. False with Error() 2 when
// it leads out of the folder, names an unmapped drive, or a folder on the
// way (or, for kTarget, the target) is missing; other host errors mapped.
bool ResolveBeneath(const char* win_path, Final final, BeneathPath& out);

}  // namespace zv::platform
