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
  std::shared_ptr<const void> root;  // the mapped folder's descriptor, when `path` names it
};

// Resolves `win_path` inside its mapped folder. False with Error() 2 when
// it leads out of the folder, names an unmapped drive, or a folder on the
// way (or, for kTarget, the target) is missing; other host errors mapped.
// A target whose every component exists as given is resolved in one call.
bool ResolveBeneath(const char* win_path, Final final, BeneathPath& out);

// The folder of `win_path` with every component as given, resolved inside
// the mapped folder in one call, and the final name in it: `out.path` is
// "/proc/self/fd/N/name" (whether /proc is there is not asked: without it
// the name is missing), `folder` the folder's host path. False, with
// nothing to report, when the path has no final name or its folder is not
// there as given: ResolveBeneath then decides.
bool FolderAsGiven(const char* win_path, BeneathPath& out, std::string& folder, std::string& name);
// Whether /proc/self/fd is there (one status query).
bool ProcAvailable();
// Lets go of the descriptors of the mapped folders (the drive map changed).
void ForgetMappedFolders();

}  // namespace zv::platform
