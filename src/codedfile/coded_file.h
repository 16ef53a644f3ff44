// Coded file handles: every data file of the mail system is read and
// written through these, coded on disk with the type and keys current when
// it was opened. Handles are run-time handles; a handle without a record is
// used plainly. Counts of one read or write are at most 65535.
#pragma once

#include <cstdint>

namespace zv::codedfile {

inline constexpr std::uint8_t kTypeScramble = 0;       // built coding string
inline constexpr std::uint8_t kTypeScrambleMixed = 1;  // mixed coding string
inline constexpr std::uint8_t kTypeDes = 2;
inline constexpr std::uint8_t kTypeDes2 = 3;
inline constexpr std::uint8_t kTypePlain = 255;

constexpr bool IsBlockType(std::uint8_t type) { return type == kTypeDes || type == kTypeDes2; }
constexpr bool IsStreamType(std::uint8_t type) { return type == kTypeScramble || type == kTypeScrambleMixed; }
// Files of every other type transfer nothing.
constexpr bool IsUsableType(std::uint8_t type) {
  return IsBlockType(type) || IsStreamType(type) || type == kTypePlain;
}

// Open flags the callers use.
inline constexpr int kFlagsRead = 0x8000;
inline constexpr int kFlagsReadWrite = 0x8002;
inline constexpr int kFlagsWriteCreate = 0x8101;
inline constexpr int kFlagsReadWriteCreate = 0x8102;
inline constexpr int kFlagsWriteCreateTruncate = 0x8301;
inline constexpr int kFlagsReadWriteCreateTruncate = 0x8302;

// forWriting 1 takes the coding set, 0 the de-coding set. -1 on failure
// with the open's error number kept. Block types (2, 3) open a write-only
// request read-write when the file allows it, since partial blocks are read
// back to be patched.
int CodedOpen(int for_writing, std::uint8_t type, const char* path, int flags);
int CodedOpenForWrite(std::uint8_t type, const char* path, int flags);
// Logical bytes read (0 at the end, -1 when the read fails).
std::int32_t CodedRead(int handle, void* buf, std::uint32_t count);
// Bytes written. Writing past the end first fills the gap with zero bytes.
// Leaves the caller's buffer coded (block files: the part written as whole
// blocks).
std::int32_t CodedWrite(int handle, void* buf, std::uint32_t count);
// Leaves the caller's buffer as it was.
std::int32_t CodedWriteKeep(int handle, const void* buf, std::uint32_t count);
std::int32_t CodedSeek(int handle, std::int32_t pos);  // -1 (error 22) for pos < 0
std::int32_t CodedTell(int handle);
std::int32_t CodedSize(int handle);
int CodedEof(int handle);
// Cuts at the position (0 or -1); a position past the end lengthens the
// file with zero bytes. Unusable types: nothing happens, 0.
int CodedTruncate(int handle);
// Writes the final block of a changed block file, then closes: the close's
// result, or -1 when the final block could not be written.
int CodedClose(int handle);
int CodedReadShortString(int handle, std::uint8_t* buf);       // 1 when complete
// Codes `data` in place into the bytes a file of `type` holds when `data`
// is written to it from offset 0 with the coding set (for a whole-file
// replacement). True for the byte-stream and plain types; false, `data`
// untouched, for the block types and unusable types.
bool CodeImage(std::uint8_t type, std::uint8_t* data, std::uint32_t size);
int CodedWriteShortString(int handle, const std::uint8_t* s);  // 1 when complete

}  // namespace zv::codedfile
