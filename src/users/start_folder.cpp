/*
 * Finds and reads files under the session's SpousteciPath. StartFile owns one open handle and
 * serves small reads from a buffer, so the host's file position may be ahead of the bytes handed
 * out.
 */
#include "users/start_folder.h"

#include <cstdio>
#include <cstring>

#include "frame/session.h"
#include "frame/strings.h"
#include "frame/traced_io.h"
#include "platform/platform.h"

namespace zv::users {

// No separator is added between folder and name. At most 259 characters fit beside the zero; a
// longer path returns false with `out` cut short.
bool StartFolderPath(char (&out)[260], const char* file) {
  int n = std::snprintf(out, sizeof out, "%s%s", frame::Session().SpousteciPath, file);
  return n >= 0 && static_cast<std::size_t>(n) < sizeof out;
}

// Only a "no entry" error counts as missing, so ReadInternetConfig does not use its defaults when
// the look-up failed for another reason.
StartEntry LookAtStartFile(const char* file) {
  char path[260];
  platform::FileStatus st;
  if (!StartFolderPath(path, file)) return StartEntry::kUnknown;
  if (platform::Stat(path, st) == 0) return st.is_dir ? StartEntry::kFolder : StartEntry::kFile;
  return platform::Error() == platform::kErrNoEnt ? StartEntry::kMissing : StartEntry::kUnknown;
}

StartFile::StartFile(const char* file) {
  char path[260];
  if (!StartFolderPath(path, file)) {
    platform::SetError(platform::kErrNoEnt);
    return;
  }
  handle = frame::TracedOpen(path, platform::kOpenRead | platform::kOpenBinary);
}

StartFile::~StartFile() {
  if (handle >= 0) frame::TracedClose(handle);
}

// Returns fewer than `count` at the end of the file, and -1 on a read error even when some bytes
// were already copied.
int StartFile::ReadFull(void* buf, std::uint32_t count) {
  auto* p = static_cast<std::uint8_t*>(buf);
  std::uint32_t done = 0;
  while (done < count) {
    if (ahead_pos_ == ahead_len_) {
      int n = platform::Read(handle, ahead_, kReadAhead);
      if (n < 0) return -1;
      if (n == 0) break;
      ahead_pos_ = 0;
      ahead_len_ = static_cast<std::uint32_t>(n);
    }
    std::uint32_t take = ahead_len_ - ahead_pos_;
    if (take > count - done) take = count - done;
    std::memcpy(p + done, ahead_ + ahead_pos_, take);
    ahead_pos_ += take;
    done += take;
  }
  return static_cast<int>(done);
}

// Buffered bytes belong to the old position and must be dropped, or the next ReadFull would return
// them.
bool StartFile::SeekTo(std::uint32_t offset) {
  ahead_pos_ = ahead_len_ = 0;
  return platform::Seek(handle, offset, platform::kSeekSet) == static_cast<std::int64_t>(offset);
}

// A 9-byte field holds at most 8 characters; a length byte of 9 or more never matches, which keeps
// the comparison inside the field.
bool FieldEquals(const std::uint8_t* record, config::ShortField f, const frame::ShortString* key) {
  return record[f.offset] < f.width && frame::SameShortText(record + f.offset, key) == 0;
}

void CopyShortField(frame::ShortString* out, const std::uint8_t* record, config::ShortField f) {
  std::size_t n = config::Length(record, f);
  out[0] = static_cast<std::uint8_t>(n);
  std::memcpy(out + 1, record + f.offset + 1, n);
}

}  // namespace zv::users
