// Whole-file replacement and scratch names beside a target.
//
// A reader on another machine must find a replaced file whole: the old
// bytes or the new ones. The new bytes go to a scratch file in the same
// folder (a rename is only atomic within one file system, and the folder
// of the target is on the target's), are flushed to the disk before the
// rename, so that a crash after the rename cannot leave a renamed but empty
// file, and the rename replaces the target in one step.
//
// Pitfall: a byte-range lock taken on the old file protects nothing once the
// rename has put another file under its name. Writers that must exclude
// each other around a replacement lock something that the rename leaves
// alone (a lock file, or a region of another file).
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/beneath.h"
#include "platform/posix/folder_snapshot.h"
#include "platform/platform.h"
#include "platform/posix/syscalls.h"
#include "platform/scratch_name.h"

namespace zv::platform {
namespace {

// The one way a whole file is replaced, on host paths: `host_temp` (a new
// name in the folder of `host_target`) is created, written, flushed, given
// the time and renamed over the target. Anything that fails removes the
// scratch file and leaves the target as it was. `host_status` is where the
// old file's kind and permission are asked (the target itself, or what a
// checked resolution of it leads to).
int ReplaceOnHost(const std::string& host_status, const std::string& host_target, const std::string& host_temp,
                  const void* data, std::size_t size, std::time_t mtime) {
  struct stat old_status;
  mode_t mode = 0666;
  if (!host_status.empty() && HostCalls().stat(host_status.c_str(), &old_status) == 0) {
    // A rename would put a file in place of a folder or a device.
    if (!S_ISREG(old_status.st_mode)) {
      SetError(kErrAccess);
      return -1;
    }
    // The permission applies to the new name only; the handle still writes.
    if ((old_status.st_mode & 0222) == 0) mode = 0444;
  }
  int fd = HostCalls().open(host_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    SetError(MapHostError(errno));
    return -1;
  }
  int err = 0;
  if (!WriteAllToHost(fd, static_cast<const char*>(data), size) || HostCalls().fsync(fd) != 0) err = errno;
  if (HostCalls().close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && mtime != -1) {
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (HostCalls().utimens(host_temp.c_str(), times) != 0) err = errno;
  }
  if (err == 0 && HostCalls().rename_over(host_temp.c_str(), host_target.c_str()) != 0) err = errno;
  if (err == 0) {
    NamesChanged();
    return 0;
  }
  HostCalls().unlink(host_temp.c_str());
  NamesChanged();
  SetError(MapHostError(err));
  return -1;
}

}  // namespace

int Flush(int handle) {
  if (HostCalls().fsync(handle) != 0) {
    SetError(MapHostError(errno));
    return -1;
  }
  return 0;
}

int RenameOver(const char* from, const char* to) {
  BeneathPath host_from, host_to;
  if (!ResolveBeneath(from, Final::kName, host_from) || !ResolveBeneath(to, Final::kName, host_to)) return -1;
  int r = HostCalls().rename_over(host_from.path.c_str(), host_to.path.c_str());
  NamesChanged();
  if (r != 0) {
    SetError(MapHostError(errno));
    return -1;
  }
  return 0;
}

int ReplaceWholeFile(const char* win_path, const void* data, std::size_t size, std::time_t mtime) {
  char temp[260];
  if (!TempNameBeside(win_path, temp, sizeof temp)) return -1;
  BeneathPath host_target, host_temp;
  if (!ResolveBeneath(win_path, Final::kName, host_target)) return -1;
  // The scratch file goes by its name into the folder the target was
  // resolved in: no other program makes this process's scratch names, so
  // they are not sought in other letter case (a read of the whole folder).
  std::string temp_path;
  if (host_target.nofollow) {
    temp_path = host_target.path.substr(0, host_target.path.rfind('/') + 1) + (temp + FolderLength(temp));
  } else {
    if (!ResolveBeneath(temp, Final::kName, host_temp)) return -1;
    temp_path = host_temp.path;
  }
  // The old file is asked through its final link only while the link stays
  // inside the mapped folder; a missing file is no obstacle.
  BeneathPath host_status;
  const bool known = ResolveBeneath(win_path, Final::kTarget, host_status);
  return ReplaceOnHost(known ? host_status.path : std::string(), host_target.path, temp_path, data, size, mtime);
}

int ReplaceHostFile(const char* host_path, const void* data, std::size_t size, std::time_t mtime) {
  const std::string target = host_path;
  if (target.empty() || target.back() == '/') {
    SetError(kErrNoEnt);
    return -1;
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  return ReplaceOnHost(target, target, folder + ScratchName(), data, size, mtime);
}

}  // namespace zv::platform
