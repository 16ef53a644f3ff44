// File handles, byte-range locks and file status on Win32.
//
// Handles are small numbers, as the run-time library's are: a table beside
// them keeps the Win32 handle and what the run-time handle carries and the
// Win32 one does not (text mode, appending). Files are opened with full
// sharing (read, write and delete), as the mail system's programs open
// them: several programs on several machines keep the same files open.
//
// Locks are Win32's own: a lock belongs to the handle that took it, a
// second handle conflicts even in the same process, a handle cannot lock a
// region overlapping one it holds, and only a region locked with the same
// offset and length can be unlocked. Unlike the POSIX advisory locks they
// are mandatory: another handle's read or write of a locked region fails
// (access denied).
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/scratch_name.h"
#include "platform/text_mode.h"
#include "platform/win32/syscalls.h"
#include "platform/win32/win32_util.h"

namespace zv::platform {
namespace {

struct HandleState {
  HANDLE h = INVALID_HANDLE_VALUE;
  bool text = false;
  bool append = false;
};

// Handles 0 to 2 stay unused: a handle of 0 reads as a failed open to the
// mail system's callers, and the run-time library's standard handles are
// 0 to 2.
constexpr int kFirstHandle = 3;
std::vector<HandleState> g_handles;

HandleState* State(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= g_handles.size() ||
      g_handles[handle].h == INVALID_HANDLE_VALUE)
    return nullptr;
  return &g_handles[handle];
}

int BadHandle() {
  SetError(kErrBadF);
  return -1;
}

int NewHandle(HANDLE h, bool text, bool append) {
  std::size_t i = kFirstHandle;
  while (i < g_handles.size() && g_handles[i].h != INVALID_HANDLE_VALUE) ++i;
  if (i >= g_handles.size()) g_handles.resize(i + 16);
  g_handles[i] = HandleState{h, text, append};
  return static_cast<int>(i);
}

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED ov = {};
  ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return ov;
}

bool MoveTo(HANDLE h, std::int64_t offset, DWORD method, std::int64_t* now = nullptr) {
  LARGE_INTEGER to, at;
  to.QuadPart = offset;
  if (!HostCalls().set_file_pointer_ex(h, to, &at, method)) return false;
  if (now) *now = at.QuadPart;
  return true;
}

}  // namespace

int Open(const char* win_path, int flags, int mode) {
  const bool append = (flags & kOpenAppend) != 0;
  DWORD access = 0;
  switch (flags & 3) {
    case kOpenRead: access = GENERIC_READ; break;
    case kOpenWrite: access = GENERIC_WRITE; break;
    default: access = GENERIC_READ | GENERIC_WRITE; break;
  }
  // A handle that appends may only append (FILE_APPEND_DATA without the
  // right to write elsewhere): each write goes to the end of the file in one
  // step, also when several programs append to it at once (the trace file).
  if (append && (flags & 3) != kOpenRead && !(flags & kOpenTruncate))
    access = (access & GENERIC_READ) | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
  DWORD disposition = OPEN_EXISTING;
  if (flags & kOpenCreate) {
    if (flags & kOpenExclusive)
      disposition = CREATE_NEW;
    else if (flags & kOpenTruncate)
      disposition = CREATE_ALWAYS;
    else
      disposition = OPEN_ALWAYS;
  } else if (flags & kOpenTruncate) {
    disposition = TRUNCATE_EXISTING;
  }
  // Windows permission bits say only whether the file may be written.
  DWORD attributes = (mode & 0x80) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  HANDLE h = HostCalls().create_file(win_path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, disposition, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailHost();
  const bool created = disposition == CREATE_NEW ||
                       ((disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS) &&
                        ::GetLastError() != ERROR_ALREADY_EXISTS);
  // A data file is a file on a disk: a device (NUL, COM1, CON), a pipe or a
  // folder is refused, so that a read never waits on something that is
  // not there. Folders cannot be opened without backup semantics anyway.
  BY_HANDLE_FILE_INFORMATION info;
  const DWORD type = HostCalls().get_file_type(h);
  const bool query_failed = type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR;
  if (type != FILE_TYPE_DISK ||
      (HostCalls().get_file_information_by_handle(h, &info) &&
       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
    HostCalls().close_handle(h);
    // A file this open made is not left behind by the open that failed.
    if (created && query_failed) HostCalls().delete_file(win_path);
    SetError(kErrAccess);
    return -1;
  }
  return NewHandle(h, (flags & kOpenText) != 0 && (flags & kOpenBinary) == 0, append);
}

int Close(int handle) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  HANDLE h = st->h;
  *st = HandleState{};
  if (!HostCalls().close_handle(h)) return FailHost();
  return 0;
}

int Read(int handle, void* buf, std::uint32_t count) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  DWORD n = 0;
  if (!HostCalls().read_file(st->h, buf, count, &n, nullptr)) return FailHost();
  if (!st->text || n == 0) return static_cast<int>(n);
  // Text mode: CR LF becomes LF.
  auto read_next = [&](char& next) {
    DWORD m = 0;
    return HostCalls().read_file(st->h, &next, 1, &m, nullptr) && m == 1;
  };
  auto put_back = [&] { MoveTo(st->h, -1, FILE_CURRENT); };
  std::size_t out = JoinCrLf(static_cast<char*>(buf), n, read_next, put_back);
  return static_cast<int>(out);
}

int Write(int handle, const void* buf, std::uint32_t count) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  // Appending moves the handle to the end first, so that the position
  // follows what is written.
  if (st->append && !MoveTo(st->h, 0, FILE_END)) return FailHost();
  const char* p = static_cast<const char*>(buf);
  if (st->text) {
    const std::string expanded = ExpandLf(p, count);
    if (!WriteAllToHost(st->h, expanded.data(), expanded.size())) return FailHost();
    return static_cast<int>(count);
  }
  std::uint32_t done = 0;
  while (done < count) {
    DWORD written = 0;
    if (!HostCalls().write_file(st->h, p + done, count - done, &written, nullptr)) {
      if (done == 0) return FailHost();
      // A short count is the caller's sign; the reason stays in Error().
      SetError(MapHostError(static_cast<int>(::GetLastError())));
      break;
    }
    if (written == 0) {
      SetError(kErrNoSpc);
      if (done == 0) return -1;
      break;
    }
    done += written;
  }
  return static_cast<int>(done);
}

std::int64_t Seek(int handle, std::int64_t offset, int whence) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  DWORD method = whence == kSeekCur ? FILE_CURRENT : whence == kSeekEnd ? FILE_END : FILE_BEGIN;
  std::int64_t now = -1;
  if (!MoveTo(st->h, offset, method, &now)) return FailHost();
  return now;
}

std::int64_t Tell(int handle) { return Seek(handle, 0, kSeekCur); }

std::int64_t Size(int handle) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  LARGE_INTEGER size;
  if (!HostCalls().get_file_size_ex(st->h, &size)) return FailHost();
  return size.QuadPart;
}

int ChangeSize(int handle, std::int64_t size) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  if (size < 0) {
    SetError(kErrInval);
    return -1;
  }
  // The end of the file is set at the handle's position: the position
  // is moved there and back.
  std::int64_t was = 0;
  if (!MoveTo(st->h, 0, FILE_CURRENT, &was) || !MoveTo(st->h, size, FILE_BEGIN)) return FailHost();
  bool ok = HostCalls().set_end_of_file(st->h) != 0;
  DWORD err = ::GetLastError();
  MoveTo(st->h, was, FILE_BEGIN);
  if (!ok) return FailHost(err);
  return 0;
}

namespace {

// One fail-immediately attempt on [start, start + length); exclusive, as
// the POSIX side takes write locks.
bool TryLock(HANDLE h, std::int64_t start, std::int64_t length) {
  OVERLAPPED ov = At(start);
  return HostCalls().lock_file_ex(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                  static_cast<DWORD>(length & 0xFFFFFFFF),
                                  static_cast<DWORD>(static_cast<std::uint64_t>(length) >> 32), &ov) != 0;
}

bool Unlock(HANDLE h, std::int64_t start, std::int64_t length) {
  OVERLAPPED ov = At(start);
  return HostCalls().unlock_file_ex(h, 0, static_cast<DWORD>(length & 0xFFFFFFFF),
                                    static_cast<DWORD>(static_cast<std::uint64_t>(length) >> 32), &ov) != 0;
}

}  // namespace

int LockRangeAt(int handle, std::int64_t start, std::int64_t length) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  if (length <= 0 || start < 0) {
    SetError(kErrInval);
    return -1;
  }
  if (!TryLock(st->h, start, length)) return FailHost();
  return 0;
}

int UnlockRangeAt(int handle, std::int64_t start, std::int64_t length) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  if (length <= 0 || start < 0) {
    SetError(kErrInval);
    return -1;
  }
  if (!Unlock(st->h, start, length)) return FailHost();
  return 0;
}

// Pitfall: Win32 has no question "who holds a lock here". The answer comes
// from probe locks, each taken without waiting and released at once: a
// probe that is refused tells that a lock overlaps it, and halving the
// probed range finds where the first locked byte is. A writer whose own
// attempt meets a probe is refused as by any busy lock and tries again
// (every writer of the library retries), so the question stops nobody for
// longer than one attempt. A probe also meets the locks of `handle` itself,
// which the POSIX question does not see; callers ask with handles that
// hold no lock.
std::int64_t LockedFrom(int handle, std::int64_t start, std::int64_t length) {
  HandleState* st = State(handle);
  if (!st) return BadHandle() - 1;
  if (start < 0 || length <= 0) {
    SetError(kErrInval);
    return -2;
  }
  auto locked_below = [&](std::int64_t end, bool& failed) {
    if (TryLock(st->h, start, end - start)) {
      Unlock(st->h, start, end - start);
      return false;
    }
    DWORD err = ::GetLastError();
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_SHARING_VIOLATION) {
      failed = true;
      SetError(MapHostError(static_cast<int>(err)));
    }
    return true;
  };
  bool failed = false;
  if (!locked_below(start + length, failed)) return -1;
  if (failed) return -2;
  // The first locked byte is below `hi` and not below `lo`.
  std::int64_t lo = start, hi = start + length;
  while (hi - lo > 1) {
    std::int64_t mid = lo + (hi - lo) / 2;
    if (locked_below(mid, failed)) {
      if (failed) return -2;
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return lo;
}

namespace {

void FillStatus(const BY_HANDLE_FILE_INFORMATION& info, FileStatus& status) {
  status.is_dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  status.mtime = FromFileTime(info.ftLastWriteTime);
  status.atime = FromFileTime(info.ftLastAccessTime);
  status.ctime = FromFileTime(info.ftCreationTime);
  status.device = info.dwVolumeSerialNumber;
  status.file_number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// A handle that only asks or sets a file's attributes and times; folders
// too (backup semantics).
HANDLE OpenForAttributes(const char* win_path, DWORD access) {
  return HostCalls().create_file(win_path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

int Stat(const char* win_path, FileStatus& status) {
  // The file's identity (volume and file index) needs a handle; when none
  // can be had, the status comes from the attributes alone.
  HANDLE h = OpenForAttributes(win_path, FILE_READ_ATTRIBUTES);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = HostCalls().get_file_information_by_handle(h, &info) != 0;
    DWORD err = ::GetLastError();
    HostCalls().close_handle(h);
    if (!ok) return FailHost(err);
    FillStatus(info, status);
    return 0;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!HostCalls().get_file_attributes_ex(win_path, GetFileExInfoStandard, &data)) return FailHost();
  BY_HANDLE_FILE_INFORMATION info = {};
  info.dwFileAttributes = data.dwFileAttributes;
  info.ftCreationTime = data.ftCreationTime;
  info.ftLastAccessTime = data.ftLastAccessTime;
  info.ftLastWriteTime = data.ftLastWriteTime;
  info.nFileSizeHigh = data.nFileSizeHigh;
  info.nFileSizeLow = data.nFileSizeLow;
  FillStatus(info, status);
  return 0;
}

int FStat(int handle, FileStatus& status) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  BY_HANDLE_FILE_INFORMATION info;
  if (!HostCalls().get_file_information_by_handle(st->h, &info)) return FailHost();
  FillStatus(info, status);
  return 0;
}

int SetTimes(const char* win_path, std::time_t atime, std::time_t mtime) {
  HANDLE h = OpenForAttributes(win_path, FILE_WRITE_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return FailHost();
  FILETIME a = ToFileTime(atime), m = ToFileTime(mtime);
  bool ok = HostCalls().set_file_time(h, nullptr, &a, &m) != 0;
  DWORD err = ::GetLastError();
  HostCalls().close_handle(h);
  if (!ok) return FailHost(err);
  return 0;
}

int MakeDir(const char* win_path) {
  if (!HostCalls().create_directory(win_path, nullptr)) return FailHost();
  return 0;
}

int RemoveDir(const char* win_path) {
  if (!HostCalls().remove_directory(win_path)) return FailHost();
  return 0;
}

int RemoveFile(const char* win_path) {
  if (!HostCalls().delete_file(win_path)) return FailHost();
  return 0;
}

int Rename(const char* from, const char* to) {
  // An existing `to` is never replaced: access denied, as the run-time
  // library's rename says.
  if (!HostCalls().move_file_ex(from, to, 0)) {
    DWORD err = ::GetLastError();
    return FailHost(err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS ? ERROR_ACCESS_DENIED : err);
  }
  return 0;
}

int RenameInPlace(const char* win_path, const char* new_name) {
  if (!IsEntryName(new_name)) {
    SetError(kErrInval);
    return -1;
  }
  // The new name goes into the folder of the old one. MoveFileExA without
  // MOVEFILE_REPLACE_EXISTING also changes only the letter case of a name:
  // Windows sees the target as the source itself, not as a name in the way.
  const std::string to = std::string(win_path, FolderLength(win_path)) + new_name;
  return Rename(win_path, to.c_str());
}

int Flush(int handle) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  if (!HostCalls().flush_file_buffers(st->h)) return FailHost();
  return 0;
}

int RenameOver(const char* from, const char* to) {
  if (!HostCalls().move_file_ex(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return FailHost();
  return 0;
}

bool ReadHostFile(const char* host_path, std::string& out) {
  HANDLE h = HostCalls().create_file(host_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    FailHost();
    return false;
  }
  out.clear();
  char buf[8192];
  for (;;) {
    DWORD n = 0;
    if (!HostCalls().read_file(h, buf, sizeof buf, &n, nullptr)) {
      // A file read in part is no file read: nothing of it is handed out.
      const DWORD err = ::GetLastError();
      HostCalls().close_handle(h);
      out.clear();
      FailHost(err);
      return false;
    }
    if (n == 0) break;
    out.append(buf, n);
  }
  HostCalls().close_handle(h);
  return true;
}

}  // namespace zv::platform
