// Whole-file replacement on Win32.
//
// The new bytes go to a scratch file in the target's folder, are flushed to
// the disk (FlushFileBuffers) and the scratch file is moved over the target
// in one step (MoveFileExA with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH): a reader sees the old file or the new one.
//
// Pitfall: a read-only target cannot be replaced by a move (access
// denied). Its read-only attribute is taken off for the move and the new
// file is created read-only, so that it keeps the old file's write
// permission; a failed move puts the attribute back.
//
// Pitfall: a byte-range lock taken on the old file protects nothing once the
// move has put another file under its name. Writers that must exclude each
// other around a replacement lock something that the move leaves alone.
#include <string>

#include "platform/platform.h"
#include "platform/scratch_name.h"
#include "platform/win32/syscalls.h"
#include "platform/win32/win32_util.h"

namespace zv::platform {
namespace {

int ReplaceAt(const char* target, const std::string& temp, const void* data, std::size_t size, std::time_t mtime) {
  WIN32_FILE_ATTRIBUTE_DATA old;
  bool exists = HostCalls().get_file_attributes_ex(target, GetFileExInfoStandard, &old) != 0;
  // A move would put a file in place of a folder.
  if (exists && (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetError(kErrAccess);
    return -1;
  }
  const bool read_only = exists && (old.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  HANDLE h = HostCalls().create_file(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, CREATE_NEW, read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailHost();
  DWORD err = NO_ERROR;
  if (HostCalls().get_file_type(h) != FILE_TYPE_DISK) err = ERROR_ACCESS_DENIED;
  if (err == NO_ERROR && (!WriteAllToHost(h, static_cast<const char*>(data), size) || !HostCalls().flush_file_buffers(h)))
    err = ::GetLastError();
  if (err == NO_ERROR && mtime != -1) {
    FILETIME t = ToFileTime(mtime);
    if (!HostCalls().set_file_time(h, nullptr, &t, &t)) err = ::GetLastError();
  }
  if (!HostCalls().close_handle(h) && err == NO_ERROR) err = ::GetLastError();
  if (err == NO_ERROR) {
    if (read_only) HostCalls().set_file_attributes(target, old.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
    if (HostCalls().move_file_ex(temp.c_str(), target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    err = ::GetLastError();
    if (read_only) HostCalls().set_file_attributes(target, old.dwFileAttributes);
  }
  if (read_only) HostCalls().set_file_attributes(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  HostCalls().delete_file(temp.c_str());
  return FailHost(err);
}

}  // namespace

int ReplaceWholeFile(const char* win_path, const void* data, std::size_t size, std::time_t mtime) {
  char temp[260];
  if (!TempNameBeside(win_path, temp, sizeof temp)) return -1;
  return ReplaceAt(win_path, temp, data, size, mtime);
}

// Host paths are Windows paths here.
int ReplaceHostFile(const char* host_path, const void* data, std::size_t size, std::time_t mtime) {
  return ReplaceWholeFile(host_path, data, size, mtime);
}

}  // namespace zv::platform
