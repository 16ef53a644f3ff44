// The host system calls of the platform layer, through one table.
//
// Every call the layer makes to the host goes through HostCalls(), so that a
// test can replace one entry: make the Nth write come up short, a rename
// fail, or the disk fill up. The table starts with the real calls.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#else
// Kernel headers older than openat2 (5.6): its argument as the kernel takes
// it; the call then fails with ENOSYS on such kernels anyway.
#include <cstdint>
struct open_how {
  std::uint64_t flags;
  std::uint64_t mode;
  std::uint64_t resolve;
};
#define RESOLVE_NO_MAGICLINKS 0x02
#define RESOLVE_BENEATH 0x08
#endif
#include <sys/stat.h>
#include <sys/types.h>
#include <cstddef>
#include <ctime>

// File offsets and sizes past 4 GiB and times past 2038 need the 64-bit
// forms on 32-bit hosts too (-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64, which
// the build sets).
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits wide");
static_assert(sizeof(std::time_t) == 8, "time_t must be 64 bits wide");

namespace zv::platform {

// `open` and `stat` also take the path resolver's form "/proc/self/fd/N//rest"
// (beneath.h): `rest` is resolved from the folder of descriptor N inside
// that folder, in the kernel (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS), in one call and without /proc; on a kernel
// without openat2 the call fails with ENOSYS. The host read as the path
// itself names the same file whenever nothing leads out of the folder.
struct HostCallTable {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t length);
  int (*fcntl_lock)(int fd, int cmd, struct flock* lock);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*utimens)(const char* path, const struct timespec times[2]);
  int (*mkdir)(const char* path, mode_t mode);
  int (*rmdir)(const char* path);
  int (*unlink)(const char* path);
  // Renames without replacing an existing `to` (EEXIST then).
  int (*rename)(const char* from, const char* to);
  // Renames over an existing `to`, replacing it in one step.
  int (*rename_over)(const char* from, const char* to);
  int (*fsync)(int fd);
  DIR* (*opendir)(const char* path);
  struct dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  char* (*getcwd)(char* buf, size_t size);
  // The path resolver's calls (beneath.h): descriptors of folders and
  // files it walks through, never the file handles of the layer.
  // openat2 fails with ENOSYS on kernels that lack it.
  int (*openat2)(int dirfd, const char* path, const struct open_how* how, size_t size);
  int (*openat)(int dirfd, const char* path, int flags, mode_t mode);
  ssize_t (*readlinkat)(int dirfd, const char* path, char* buf, size_t size);
  int (*fstatat)(int dirfd, const char* path, struct stat* st, int flags);
  int (*close_path)(int fd);
};

// The table in force; tests may overwrite entries and restore them with
// ResetHostCalls().
HostCallTable& HostCalls();
void ResetHostCalls();

// Writes all `n` bytes through the table, again after an interruption.
// False with errno set (ENOSPC when the host writes nothing).
bool WriteAllToHost(int fd, const char* p, std::size_t n);

}  // namespace zv::platform
