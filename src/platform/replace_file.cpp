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
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/beneath.h"
#include "platform/platform.h"
#include "platform/syscalls.h"

namespace zv::platform {
namespace {

std::atomic<std::uint32_t> g_temp_counter{0};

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
  if (HostCalls().rename_over(host_from.path.c_str(), host_to.path.c_str()) != 0) {
    SetError(MapHostError(errno));
    return -1;
  }
  return 0;
}

bool TempNameBeside(const char* win_path, char* out, std::size_t size) {
  std::size_t folder = 0;
  for (std::size_t i = 0; win_path[i] != '\0'; ++i)
    if (win_path[i] == '\\' || win_path[i] == '/' || win_path[i] == ':') folder = i + 1;
  std::uint32_t n = g_temp_counter.fetch_add(1) & 0xFFFFFF;
  char name[32];
  std::snprintf(name, sizeof name, "~zv%08x%06x.tmp", static_cast<unsigned>(ProcessId()),
                static_cast<unsigned>(n));
  std::size_t name_len = std::strlen(name);
  if (size == 0 || folder + name_len + 1 > size || folder + name_len + 1 > 260) {
    SetError(kErrNoEnt);
    return false;
  }
  std::memcpy(out, win_path, folder);
  std::memcpy(out + folder, name, name_len + 1);
  return true;
}

int ReplaceFile(const char* win_path, const void* data, std::size_t size, std::time_t mtime) {
  char temp[260];
  if (!TempNameBeside(win_path, temp, sizeof temp)) return -1;
  int mode = 0x1FF;
  {
    BeneathPath host_target;
    struct stat old_status;
    if (ResolveBeneath(win_path, Final::kTarget, host_target) &&
        HostCalls().stat(host_target.path.c_str(), &old_status) == 0 && (old_status.st_mode & 0222) == 0)
      mode = 0x100;
  }
  // The permission applies to the new name only; the handle still writes.
  int fd = Open(temp, kOpenWrite | kOpenCreate | kOpenExclusive | kOpenBinary, mode);
  if (fd < 0) return -1;
  const auto* p = static_cast<const char*>(data);
  std::size_t left = size;
  bool ok = true;
  while (ok && left > 0) {
    std::uint32_t chunk = left > 0x40000000u ? 0x40000000u : static_cast<std::uint32_t>(left);
    int w = Write(fd, p, chunk);
    if (w <= 0 || static_cast<std::uint32_t>(w) != chunk) {
      if (w >= 0 && Error() == 0) SetError(kErrNoSpc);
      ok = false;
      break;
    }
    p += chunk;
    left -= chunk;
  }
  int err = 0;
  if (ok && Flush(fd) != 0) ok = false;
  if (!ok) err = Error();
  if (Close(fd) != 0 && ok) {
    ok = false;
    err = Error();
  }
  if (ok && mtime != -1 && SetTimes(temp, mtime, mtime) != 0) {
    ok = false;
    err = Error();
  }
  if (ok && RenameOver(temp, win_path) != 0) {
    ok = false;
    err = Error();
  }
  if (!ok) {
    RemoveFile(temp);
    SetError(err != 0 ? err : kErrAccess);
    return -1;
  }
  return 0;
}

}  // namespace zv::platform
