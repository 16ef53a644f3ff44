// Paths in the mail system's Windows form: zero-terminated, at most 260
// bytes with the terminator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/short_string.h"

namespace zv::frame {

inline constexpr std::size_t kPathSize = 260;

// Makes `in` an absolute path with "\.\" and "\..\" steps removed; the
// server/volume:path form of NetWare becomes \\server\volume\path. A final
// backslash is kept when present. `out` may be `in`; the result is cut to
// 259 characters. "\..\" steps above the root are dropped. A path with
// neither drive nor server is taken from the current folder; one beginning
// with a backslash (or a slash: a host absolute path) is on the current drive.
char* NormalizePath(char* out, const char* in);
// `dir` gets the path up to its last backslash (".\" when it has none),
// `name` the rest; both are buffers of kPathSize.
void SplitPath(const char* path, char* dir, char* name);
char* FileNameOf(char* name, const char* path);
char* BaseNameOf(char* out, const char* path);
int FileExists(const char* path);   // 1 when it exists and is not a folder
// Whether a file is there: 1 a file, 0 missing (or a folder), -1 its status
// cannot be had for another reason. An I/O error is not a missing file:
// callers that would make the file afresh, or leave it out, must not take it
// for one.
int FilePresence(const char* path);
int DirExists(const char* path);    // 1 when it is a folder
int CreateDirPath(const char* path);  // 0, or -1
std::int64_t FileLength(int handle);
// The network form of a path: a mapped drive becomes \\SERVER\SHARE.
// Writes a zero-terminated path of at most 259 characters into `out`.
void NetPath(const char* in, char* out);

}  // namespace zv::frame
