// Operating-system services of the library, in the library's own terms.
//
// The library keeps every path in the mail system's Windows form
// (backslashes, drive letters, \\SERVER\SHARE). Only this layer turns such a
// path into a host path: on POSIX hosts through the drive map
// (posix/drive_map.h), on Windows the paths are the host's own. The build
// takes the layer of its host from posix/ or win32/; what both share is
// in this folder. Nothing outside
// platform/ calls the operating system; error numbers reported here are the
// run-time library's numbers the mail system knows (2 missing, 13 access
// denied or locked, ...), stored in the library's error variable (Error()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "zvkbx/common.h"

namespace zv::platform {

// ---- error numbers -------------------------------------------------------
// The run-time library's error numbers as the mail system's programs know
// them. They coincide with the Linux values for the numbers listed here.
inline constexpr int kErrNoEnt = 2;     // file or folder missing
inline constexpr int kErrBadF = 9;      // bad handle
inline constexpr int kErrNoMem = 12;
inline constexpr int kErrAccess = 13;   // access denied, or region locked
inline constexpr int kErrExist = 17;
inline constexpr int kErrInval = 22;
inline constexpr int kErrMFile = 24;
inline constexpr int kErrNoSpc = 28;

int Error();                 // error number of the last failed service
void SetError(int err);      // also the C errno, for callers that read it
// Maps a host error code (errno on POSIX hosts, GetLastError() on Windows)
// to the run-time number above; an unknown code is reported as 13 and
// handed to the reporter, when one is installed.
int MapHostError(int host_error);
// The layer above learns of host errors the map does not know through this
// reporter (the frame traces them); the OS layer writes no trace itself.
using UnknownErrorReporter = void (*)(int host_error);
void SetUnknownErrorReporter(UnknownErrorReporter reporter);

// ---- paths ---------------------------------------------------------------
// Host form of a Windows-form path. Each component takes the exact name when
// it exists, else an existing variant in another letter case, else the name
// as given (so a new file takes the case given). "." and ".." are resolved
// on the text, never above the root. Returns false (Error() 2) when the path
// names an unmapped drive or share, or is longer than 259 characters.
// The text only: the calls below resolve their paths so that a symbolic
// link leading out of the mapped folder is "not found" (2), and a caller
// that hands a host path to the host itself does not get that check.
bool HostPath(const char* win_path, std::string& host);
// Current directory in Windows form ("Z:\work"), without a final backslash
// unless it is a root. Returns false when no mapped drive covers it.
bool CurrentDirectory(char* out, std::size_t size);
// Remote name of a mapped drive ("F:" -> "\\SRV\SYS"), as the network
// connection query gives it. Returns false for a drive without a remote name.
bool DriveRemoteName(const char* drive, char* out, std::size_t size);

// A listing of one folder held for the length of one operation on it
// (folder_snapshot.cpp). While it lives, a name in that folder that is not
// there as given is sought in other letter case in a listing read once, at
// the first such look-up, rather than by reading the folder again; the name
// as given is still asked of the disk first, every time. The listing is
// read again after this process creates, renames or removes any name
// through this layer. With a `prefix`, only names that begin with it
// (ignoring case) are kept and looked up so; other names are sought in the
// folder itself. Snapshots nest and belong to the thread that opens them;
// outside every snapshot nothing is kept.
struct FolderSnapshot {
  explicit FolderSnapshot(const char* win_folder, const char* prefix = "");
  ~FolderSnapshot();
  FolderSnapshot(const FolderSnapshot&) = delete;
  FolderSnapshot& operator=(const FolderSnapshot&) = delete;
  struct Listing;
  std::string host;                  // the folder's host path ("" for the host root)
  std::string prefix;                // upper case
  bool covers = false;               // false when the folder names no mapped drive
  std::unique_ptr<Listing> listing;  // null until the first look-up
  FolderSnapshot* outer = nullptr;   // the snapshot this one is nested in
};

// ---- files ---------------------------------------------------------------
// Open flags of the run-time library.
inline constexpr int kOpenRead = 0x0000;
inline constexpr int kOpenWrite = 0x0001;
inline constexpr int kOpenReadWrite = 0x0002;
inline constexpr int kOpenAppend = 0x0008;
inline constexpr int kOpenCreate = 0x0100;
inline constexpr int kOpenTruncate = 0x0200;
inline constexpr int kOpenExclusive = 0x0400;
// Text mode only with kOpenText: a handle opened with neither flag is
// binary (the library's callers always name one of them).
inline constexpr int kOpenText = 0x4000;
inline constexpr int kOpenBinary = 0x8000;

inline constexpr int kSeekSet = 0;
inline constexpr int kSeekCur = 1;
inline constexpr int kSeekEnd = 2;

// Opens a file; a handle >= 0, or -1 with Error() set. `mode` is the
// permission of a created file (0x1FF when the create flag is given).
int Open(const char* win_path, int flags, int mode = 0x1FF);
int Close(int handle);                                     // 0 or -1
// Number of bytes read (0 at the end), or -1. Text handles turn CR LF into LF.
int Read(int handle, void* buf, std::uint32_t count);
// Number of bytes written, or -1. A short count (disk full) leaves the
// reason in Error(). Text handles write every LF as CR LF; the count then is
// the caller's bytes.
int Write(int handle, const void* buf, std::uint32_t count);
std::int64_t Seek(int handle, std::int64_t offset, int whence);  // new position or -1
std::int64_t Tell(int handle);
std::int64_t Size(int handle);                             // -1 on failure
int ChangeSize(int handle, std::int64_t size);             // 0 or -1

// Byte-range locking of [start, start + length), one attempt without
// waiting; the handle's position stays as it is. A lock belongs to the
// handle: a second handle, even in the same process, conflicts, and closing
// one handle releases only its own locks. A conflict reports 13. Returns 0
// or -1.
int LockRangeAt(int handle, std::int64_t start, std::int64_t length);
int UnlockRangeAt(int handle, std::int64_t start, std::int64_t length);
// Asks, without locking anything, whether another handle holds a lock
// overlapping [start, start + length). The start of the first such region,
// -1 when there is none, -2 (Error() set) when the question fails. For
// readers that must not stop a writer.
std::int64_t LockedFrom(int handle, std::int64_t start, std::int64_t length);

// ---- file status ---------------------------------------------------------
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrSystem = 0x04;
inline constexpr std::uint32_t kAttrSubdir = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;

struct FileStatus {
  bool is_dir = false;
  std::int64_t size = 0;
  std::time_t mtime = 0;
  std::time_t atime = 0;
  std::time_t ctime = 0;
  // Which file it is: two statuses with the same device and file number
  // are of the same file, whatever names lead to it.
  std::uint64_t device = 0;
  std::uint64_t file_number = 0;
};
int Stat(const char* win_path, FileStatus& status);        // 0 or -1
int FStat(int handle, FileStatus& status);                 // 0 or -1
int SetTimes(const char* win_path, std::time_t atime, std::time_t mtime);
int MakeDir(const char* win_path);                         // 0 or -1
int RemoveDir(const char* win_path);
int RemoveFile(const char* win_path);
// 0 or -1; an existing `to` is never replaced (13).
int Rename(const char* from, const char* to);

// ---- writing whole files -------------------------------------------------
// Writes the handle's data through to the disk. 0 or -1.
int Flush(int handle);
// Renames `from` over `to`, replacing an existing `to` in one step: a reader
// of `to` sees the old file or the new one, never a mix. 0 or -1.
int RenameOver(const char* from, const char* to);
// Name of a scratch file in the folder of `win_path`, different for every
// call of every process: "~zv" with eight hexadecimal digits of the process
// and six of a counter, extension ".tmp". No mask the mail programs scan for
// matches it. False (Error() 2) when the name does not fit in 260 bytes.
bool TempNameBeside(const char* win_path, char* out, std::size_t size);
// Replaces the file `win_path` with `size` bytes of `data`: written to a
// scratch file beside it (TempNameBeside), flushed, given the modification
// time `mtime` unless it is -1, and renamed over `win_path`. The new file
// keeps the write permission of the old one (a new one is writable). 0 or
// -1 with Error(); on failure `win_path` is untouched and the scratch file
// is gone. A target that is there but is not a file (a folder, a device) is
// refused (13).
int ReplaceWholeFile(const char* win_path, const void* data, std::size_t size,
                std::time_t mtime = -1);
// The same for a host path (files the tool writes for its user): the
// scratch file goes into the folder of `host_path`.
int ReplaceHostFile(const char* host_path, const void* data, std::size_t size,
                    std::time_t mtime = -1);

// ---- directory search ----------------------------------------------------
// The run-time library's search data.
struct FindData {
  std::uint32_t attrib = 0;
  std::time_t time_create = 0;
  std::time_t time_access = 0;
  std::time_t time_write = 0;
  std::uint32_t size = 0;
  char name[260] = {};
};
// Starts a search for a mask with Windows wildcards (* and ?, letter case
// ignored, "x.*" also matching "x"); "." and ".." are yielded for folders.
// Returns a search handle > 0 and the first entry, or -1 with Error() 2.
std::intptr_t FindFirst(const char* win_mask, FindData& data);
int FindNext(std::intptr_t search, FindData& data);        // 0, or -1 at the end
int FindClose(std::intptr_t search);                       // 0 or -1
// The matcher behind the search: Windows wildcard rules on one name.
bool WildcardMatch(const char* pattern, const char* name);

// ---- profile (INI) reading -----------------------------------------------
// The private profile reading: sections and keys case-insensitive,
// surrounding blanks trimmed, one pair of surrounding quotes removed, the
// result cut to `size` - 1 characters; `def` when the file, section or key is
// missing. Returns the number of characters stored.
std::uint32_t ReadProfileString(const char* section, const char* key, const char* def, char* out,
                               std::uint32_t size, const char* win_file);

// ---- time ----------------------------------------------------------------
std::time_t Now();
bool LocalTime(std::time_t t, std::tm& out);               // honours TZ
std::time_t MakeLocalTime(std::tm& parts);                 // -1 when it does not convert
std::uint32_t TickCount();                                 // ms, monotonic, wrapping
void SleepMs(std::uint32_t ms);
void YieldSlice();
std::uint32_t ProcessId();

// ---- message pump --------------------------------------------------------
// There are no window messages here. A caller with an event loop installs a
// pump callback; PumpMessages sleeps 1 ms and calls it.
using PumpCallback = void(ZVKBX_CALL*)(void* context);  // the convention of the exports
void SetPumpCallback(PumpCallback callback, void* context);
void PumpMessages();

// ---- libraries of the host -------------------------------------------------
// A library of the host loaded by name (null, Error() set, when there is
// none), and its function of an ordinal (null when it has none). The
// library stays loaded.
using HostFunction = void (*)();
void* LoadHostLibrary(const char* name);
HostFunction LibraryFunction(void* library, std::uint16_t ordinal);

// ---- environment ---------------------------------------------------------
const char* GetEnv(const char* name);                      // null when unset
// Reads a whole file given by its host path (site files, tool inputs).
bool ReadHostFile(const char* host_path, std::string& out);

}  // namespace zv::platform
