// File handles, byte-range locks and file status.
//
// Handles are host file descriptors; a small table beside them keeps what
// the run-time library's handle carries and the host's does not: text mode
// and the regions locked through the handle.
//
// Pitfall: classic POSIX record locks (F_SETLK) belong to the process, not
// to the handle. A second descriptor of the same file in the same process
// does not conflict with them, and closing ANY descriptor of the file drops
// every lock the process holds on it. The mail system's programs rely on the
// Windows rule that a lock belongs to the handle that took it: a second
// handle conflicts, even in the same process, and closing one handle leaves
// the others' locks alone. Open-file-description locks (F_OFD_SETLK) give
// exactly that, since every Open() makes its own open file description.
//
// Each handle's position is kept in the table as well, after every call
// that moves it, so that asking for it, seeking to where the handle already
// is and locking at an offset cost no host call. The handles are the
// library's own; a position moved with host calls on the descriptor behind
// the library's back is not seen.
//
// Two further Windows rules are kept by the table of locked regions: a
// handle cannot lock a region overlapping one it already holds (OFD locks
// would merge them silently), and unlocking succeeds only for a region that
// was locked with the same offset and length (OFD unlocking of an unlocked
// range succeeds silently).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/beneath.h"
#include "platform/posix/folder_snapshot.h"
#include "platform/platform.h"
#include "platform/scratch_name.h"
#include "platform/posix/syscalls.h"
#include "platform/text_mode.h"

namespace zv::platform {
namespace {

struct LockedRegion {
  std::int64_t start;
  std::int64_t length;
};

struct HandleState {
  bool open = false;
  bool text = false;
  bool append = false;  // every write goes to the end
  std::int64_t pos = -1;  // the host position, -1 when not known
  std::vector<LockedRegion> locks;
};

std::vector<HandleState> g_handles;

HandleState* State(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= g_handles.size() ||
      !g_handles[handle].open)
    return nullptr;
  return &g_handles[handle];
}

int Fail(int host_errno) {
  SetError(MapHostError(host_errno));
  return -1;
}

int BadHandle() {
  SetError(kErrBadF);
  return -1;
}


bool Overlaps(const LockedRegion& a, std::int64_t start, std::int64_t length) {
  return start < a.start + a.length && a.start < start + length;
}

struct flock Region(short type, std::int64_t start, std::int64_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;  // required by the open-file-description commands
  return fl;
}

int LockCall(int handle, std::int64_t pos, std::int64_t length, short type) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  if (length <= 0 || pos < 0) {
    SetError(kErrInval);
    return -1;
  }
  if (type == F_WRLCK) {
    for (const LockedRegion& r : st->locks)
      if (Overlaps(r, pos, length)) {
        SetError(kErrAccess);
        return -1;
      }
  } else {
    bool found = false;
    for (const LockedRegion& r : st->locks)
      if (r.start == pos && r.length == length) found = true;
    if (!found) {
      SetError(kErrAccess);
      return -1;
    }
  }
  struct flock fl = Region(type, pos, length);
  if (HostCalls().fcntl_lock(handle, F_OFD_SETLK, &fl) != 0) return Fail(errno);
  if (type == F_WRLCK) {
    st->locks.push_back({pos, length});
  } else {
    for (std::size_t i = 0; i < st->locks.size(); ++i)
      if (st->locks[i].start == pos && st->locks[i].length == length) {
        st->locks.erase(st->locks.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  return 0;
}

}  // namespace

bool WriteAllToHost(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = HostCalls().write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

int Open(const char* win_path, int flags, int mode) {
  // Without blocking: opening a FIFO waits for its other end, a device may
  // wait for its unit. What is not a regular file is refused below.
  // O_NOCTTY: a terminal never becomes the program's own.
  int host_flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (flags & 3) {
    case kOpenRead: host_flags |= O_RDONLY; break;
    case kOpenWrite: host_flags |= O_WRONLY; break;
    default: host_flags |= O_RDWR; break;
  }
  if (flags & kOpenCreate) host_flags |= O_CREAT;
  if (flags & kOpenTruncate) host_flags |= O_TRUNC;
  if (flags & kOpenExclusive) host_flags |= O_EXCL;
  if (flags & kOpenAppend) host_flags |= O_APPEND;
  // Windows permission bits say only whether the file may be written.
  mode_t host_mode = (mode & 0x80) ? 0666 : 0444;
  // A creation resolves its folder first and makes the name in that
  // folder, so it takes the long way at once.
  int fd = -1;
  if (!(host_flags & O_CREAT)) {
    BeneathPath given;
    if (ResolveAsGiven(win_path, given)) {
      fd = HostCalls().open(given.path.c_str(), host_flags, host_mode);
      if (fd < 0 && given.exact && errno == ENOENT) return Fail(ENOENT);
    }
  }
  if (fd < 0) {
    BeneathPath host;
    if (!ResolveBeneath(win_path, Final::kOpen, host)) return -1;
    fd = HostCalls().open(host.path.c_str(), host_flags | (host.nofollow ? O_NOFOLLOW : 0), host_mode);
  }
  if (flags & kOpenCreate) NamesChanged();
  // ELOOP: a link put under the name after it was resolved.
  if (fd < 0) return Fail(errno);
  // A data file of the mail system is a regular file. A folder cannot be
  // opened as a file on Windows, and a file server shares no FIFOs, sockets
  // or devices; here they are names a program or an intruder put into a
  // mapped folder (or, with the default map Z=/, the host's own /dev), and
  // reading one would block for ever or never end. All of them are refused
  // as a folder is: access denied. The descriptor was opened without
  // blocking for that reason; a regular file gets its blocking reads back.
  // A status query that fails says nothing against the file (and a
  // creating open has made it by then): it is used as it is, and so is a
  // regular file that keeps O_NONBLOCK, which regular files ignore.
  struct stat sb;
  if (HostCalls().fstat(fd, &sb) == 0) {
    if (!S_ISREG(sb.st_mode)) {
      HostCalls().close(fd);
      SetError(kErrAccess);
      return -1;
    }
    HostCalls().set_status_flags(fd, host_flags & O_APPEND);
  }
  if (static_cast<std::size_t>(fd) >= g_handles.size()) g_handles.resize(fd + 16);
  g_handles[fd] = HandleState{};
  g_handles[fd].open = true;
  g_handles[fd].text = (flags & kOpenText) != 0 && (flags & kOpenBinary) == 0;
  g_handles[fd].append = (flags & kOpenAppend) != 0;
  g_handles[fd].pos = 0;
  return fd;
}

int Close(int handle) {
  if (!State(handle)) return BadHandle();
  g_handles[handle] = HandleState{};
  if (HostCalls().close(handle) != 0) return Fail(errno);
  return 0;
}

int Read(int handle, void* buf, std::uint32_t count) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  ssize_t n;
  do {
    n = HostCalls().read(handle, buf, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    st->pos = -1;
    return Fail(errno);
  }
  if (st->pos >= 0) st->pos += n;
  if (!st->text || n == 0) return static_cast<int>(n);
  // Text mode: CR LF becomes LF.
  auto read_next = [&](char& next) {
    ssize_t m = HostCalls().read(handle, &next, 1);
    if (m == 1 && st->pos >= 0) ++st->pos;
    if (m < 0) st->pos = -1;
    return m == 1;
  };
  auto put_back = [&] {
    off_t back = HostCalls().lseek(handle, -1, SEEK_CUR);
    st->pos = back < 0 ? -1 : back;
  };
  std::size_t out = JoinCrLf(static_cast<char*>(buf), static_cast<std::size_t>(n), read_next, put_back);
  return static_cast<int>(out);
}

int Write(int handle, const void* buf, std::uint32_t count) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  const char* p = static_cast<const char*>(buf);
  // Appending moves the handle to the end first; a failed write may have
  // written part of its bytes.
  struct Moved {
    HandleState& st;
    std::int64_t by = 0;
    bool known = true;
    ~Moved() { st.pos = known && !st.append && st.pos >= 0 ? st.pos + by : -1; }
  } moved{*st};
  if (!st->text) {
    std::size_t done = 0;
    while (done < count) {
      ssize_t w = HostCalls().write(handle, p + done, count - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        moved.known = false;
        if (done == 0) return Fail(errno);
        // A short count is the caller's sign; the reason stays in Error().
        SetError(MapHostError(errno));
        break;
      }
      if (w == 0) {
        if (done == 0) return Fail(ENOSPC);
        SetError(kErrNoSpc);
        break;
      }
      done += static_cast<std::size_t>(w);
      moved.by = static_cast<std::int64_t>(done);
    }
    return static_cast<int>(done);
  }
  const std::string expanded = ExpandLf(p, count);
  if (!WriteAllToHost(handle, expanded.data(), expanded.size())) {
    moved.known = false;
    return Fail(errno);
  }
  moved.by = static_cast<std::int64_t>(expanded.size());
  return static_cast<int>(count);
}

std::int64_t Seek(int handle, std::int64_t offset, int whence) {
  HandleState* st = State(handle);
  if (!st) return BadHandle();
  if (st->pos >= 0 && ((whence == kSeekSet && offset == st->pos) || (whence == kSeekCur && offset == 0)))
    return st->pos;
  int host_whence = whence == kSeekCur ? SEEK_CUR : whence == kSeekEnd ? SEEK_END : SEEK_SET;
  off_t r = HostCalls().lseek(handle, offset, host_whence);
  st->pos = r;
  if (r < 0) return Fail(errno);
  return r;
}

std::int64_t Tell(int handle) { return Seek(handle, 0, kSeekCur); }

std::int64_t Size(int handle) {
  if (!State(handle)) return BadHandle();
  struct stat sb;
  if (HostCalls().fstat(handle, &sb) != 0) return Fail(errno);
  return sb.st_size;
}

int ChangeSize(int handle, std::int64_t size) {
  if (!State(handle)) return BadHandle();
  if (size < 0) {
    SetError(kErrInval);
    return -1;
  }
  if (HostCalls().ftruncate(handle, size) != 0) return Fail(errno);
  return 0;
}

int LockRangeAt(int handle, std::int64_t start, std::int64_t length) { return LockCall(handle, start, length, F_WRLCK); }
int UnlockRangeAt(int handle, std::int64_t start, std::int64_t length) {
  return LockCall(handle, start, length, F_UNLCK);
}

std::int64_t LockedFrom(int handle, std::int64_t start, std::int64_t length) {
  if (!State(handle)) return BadHandle() - 1;
  if (start < 0 || length <= 0) {
    SetError(kErrInval);
    return -2;
  }
  struct flock fl = Region(F_WRLCK, start, length);
  if (HostCalls().fcntl_lock(handle, F_OFD_GETLK, &fl) != 0) return Fail(errno) - 1;
  return fl.l_type == F_UNLCK ? -1 : static_cast<std::int64_t>(fl.l_start);
}

namespace {
void FillStatus(const struct stat& sb, FileStatus& status) {
  status.is_dir = S_ISDIR(sb.st_mode);
  status.size = sb.st_size;
  status.mtime = sb.st_mtime;
  status.atime = sb.st_atime;
  status.ctime = sb.st_ctime;
  status.device = static_cast<std::uint64_t>(sb.st_dev);
  status.file_number = static_cast<std::uint64_t>(sb.st_ino);
}
}  // namespace

int Stat(const char* win_path, FileStatus& status) {
  struct stat sb;
  BeneathPath given;
  if (!ResolveAsGiven(win_path, given) || HostCalls().stat(given.path.c_str(), &sb) != 0) {
    if (given.exact && errno == ENOENT) return Fail(ENOENT);
    BeneathPath host;
    if (!ResolveBeneath(win_path, Final::kTarget, host)) return -1;
    if (HostCalls().stat(host.path.c_str(), &sb) != 0) return Fail(errno);
  }
  FillStatus(sb, status);
  return 0;
}

int FStat(int handle, FileStatus& status) {
  if (!State(handle)) return BadHandle();
  struct stat sb;
  if (HostCalls().fstat(handle, &sb) != 0) return Fail(errno);
  FillStatus(sb, status);
  return 0;
}

int SetTimes(const char* win_path, std::time_t atime, std::time_t mtime) {
  BeneathPath host;
  if (!ResolveBeneath(win_path, Final::kTarget, host)) return -1;
  struct timespec times[2] = {{atime, 0}, {mtime, 0}};
  if (HostCalls().utimens(host.path.c_str(), times) != 0) return Fail(errno);
  return 0;
}

int MakeDir(const char* win_path) {
  BeneathPath host;
  if (!ResolveBeneath(win_path, Final::kName, host)) return -1;
  int r = HostCalls().mkdir(host.path.c_str(), 0777);
  NamesChanged();
  if (r != 0) return Fail(errno);
  return 0;
}

int RemoveDir(const char* win_path) {
  BeneathPath host;
  if (!ResolveBeneath(win_path, Final::kName, host)) return -1;
  int r = HostCalls().rmdir(host.path.c_str());
  NamesChanged();
  if (r != 0) return Fail(errno);
  return 0;
}

int RemoveFile(const char* win_path) {
  BeneathPath host;
  if (!ResolveBeneath(win_path, Final::kName, host)) return -1;
  struct stat sb;
  if (HostCalls().stat(host.path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) {
    SetError(kErrAccess);
    return -1;
  }
  int r = HostCalls().unlink(host.path.c_str());
  NamesChanged();
  if (r != 0) return Fail(errno);
  return 0;
}

int Rename(const char* from, const char* to) {
  BeneathPath host_from, host_to;
  if (!ResolveBeneath(from, Final::kName, host_from) || !ResolveBeneath(to, Final::kName, host_to)) return -1;
  // Windows does not replace an existing file on rename: access denied.
  int r = HostCalls().rename(host_from.path.c_str(), host_to.path.c_str());
  NamesChanged();
  if (r != 0) return Fail(errno == EEXIST ? EACCES : errno);
  return 0;
}

int RenameInPlace(const char* win_path, const char* new_name) {
  if (!IsEntryName(new_name)) {
    SetError(kErrInval);
    return -1;
  }
  BeneathPath host;
  if (!ResolveBeneath(win_path, Final::kName, host)) return -1;
  // kName hands the final name over in its folder: ".../name".
  const std::string to = host.path.substr(0, host.path.rfind('/') + 1) + new_name;
  int r = HostCalls().rename(host.path.c_str(), to.c_str());
  NamesChanged();
  if (r != 0) return Fail(errno == EEXIST ? EACCES : errno);
  return 0;
}

bool ReadHostFile(const char* host_path, std::string& out) {
  int fd = HostCalls().open(host_path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    SetError(MapHostError(errno));
    return false;
  }
  out.clear();
  char buf[8192];
  for (;;) {
    ssize_t n = HostCalls().read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // What was read so far is not the file.
      int err = errno;
      HostCalls().close(fd);
      out.clear();
      SetError(MapHostError(err));
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  HostCalls().close(fd);
  return true;
}

}  // namespace zv::platform
