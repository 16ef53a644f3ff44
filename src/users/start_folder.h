// The plain files of the start-up folder (the session's SpousteciPath):
// the user registry and the gateway address directories. They are read
// plainly (not through the coded file store), read-only and binary, one
// open and close per call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/gem_record.h"
#include "frame/short_string.h"

namespace zv::users {

// SpousteciPath followed directly by `file` (no separator is added: the
// folder text ends with a backslash). False when the path would not fit.
bool StartFolderPath(char (&out)[260], const char* file);
enum class StartEntry { kMissing, kFile, kFolder, kUnknown };
// What the start folder holds under the name: nothing (error 2), a file, a
// folder, or something that cannot be looked at (too long a path, no
// access).
StartEntry LookAtStartFile(const char* file);
inline bool StartFileExists(const char* file) { return LookAtStartFile(file) == StartEntry::kFile; }

// A traced read-only binary open of a start-folder file, closed with the
// object. `handle` is -1 when the file could not be opened.
//
// The registry and the directories are read record by record; on a file
// server every read is a round trip, so the records come out of a buffer
// filled by reads of kReadAhead bytes (held in the object, so no heap
// block appears in the trace).
struct StartFile {
  static constexpr std::uint32_t kReadAhead = 8192;

  explicit StartFile(const char* file);
  ~StartFile();
  StartFile(const StartFile&) = delete;
  StartFile& operator=(const StartFile&) = delete;
  bool ok() const { return handle >= 0; }
  // Reads up to `count` bytes; the number read (less at the end of the
  // file), or -1 when the host read fails.
  int ReadFull(void* buf, std::uint32_t count);
  // Positions the next read at `offset`; false when the seek fails.
  bool SeekTo(std::uint32_t offset);
  int handle = -1;

 private:
  std::uint8_t ahead_[kReadAhead];
  std::uint32_t ahead_pos_ = 0;
  std::uint32_t ahead_len_ = 0;
};

// Short-string fields of the records of these files. Their length bytes
// are not trusted: a field whose length byte claims more than its width
// never equals a key, and is cut to its width when copied.
// True when the field has the key's length and characters, letter case
// ignored.
bool FieldEquals(const std::uint8_t* record, config::ShortField f, const frame::ShortString* key);
// Copies the field into a short-string buffer.
void CopyShortField(frame::ShortString* out, const std::uint8_t* record, config::ShortField f);

}  // namespace zv::users
