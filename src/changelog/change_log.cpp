#include "changelog/change_log.h"

#include <cstring>

#include "consign/identifiers.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/paths.h"
#include "frame/trace.h"
#include "frame/traced_io.h"
#include "frame/wait_lock.h"
#include "platform/platform.h"

namespace zv::changelog {
namespace {

constexpr std::uint32_t kRecordBytes = kRecordSize * kMaxRecords;  // 512

// The last ChangeID from the locked index; an empty or short index counts as
// 0 for the missing bytes. Leaves the handle at offset 0. False when the
// index cannot be read: counting from 0 then would give ChangeIDs again.
bool ReadIndex(int h, std::uint32_t& last) {
  std::uint8_t bytes[4] = {};
  if (platform::Seek(h, 0, platform::kSeekSet) != 0 || platform::Read(h, bytes, 4) < 0 ||
      platform::Seek(h, 0, platform::kSeekSet) != 0)
    return false;
  last = frame::GetLE32(bytes);
  return true;
}

// Stores `value` as the index. An index that was empty (a new one) is
// written as empty again for the value 0, so that a failed first change
// leaves it as it was.
bool WriteIndex(int h, std::uint32_t value) {
  if (platform::Seek(h, 0, platform::kSeekSet) != 0) return false;
  if (value == 0) return platform::ChangeSize(h, 0) == 0;
  std::uint8_t bytes[4];
  frame::PutLE32(bytes, value);
  return platform::Write(h, bytes, 4) == 4;
}

}  // namespace

void EncodeRecord(std::uint8_t* out, const ChangeRecord& r) {
  frame::PutLE32(out, r.ChangeID);
  frame::PutLE32(out + 4, r.DateTime);
  frame::PutLE32(out + 8, r.MessageID);
  frame::PutLE16(out + 12, r.Change);
  frame::PutLE16(out + 14, r.Extra);
}

ChangeRecord DecodeRecord(const std::uint8_t* in) {
  return ChangeRecord{frame::GetLE32(in), frame::GetLE32(in + 4), frame::GetLE32(in + 8),
                      frame::GetLE16(in + 12), frame::GetLE16(in + 14)};
}

int OpenChangeIndex(const char* path, int& handle, std::uint32_t& last) {
  last = 0;
  handle = -1;
  int budget = kAttempts;
  bool locked = false;
  bool created = false;  // a new index locked at once: no line for it
  bool missing = false;
  int h = frame::TracedOpenExisting(path, platform::kOpenReadWrite | platform::kOpenBinary, missing);
  if (missing) {
    h = frame::TracedOpen(path, platform::kOpenReadWrite | platform::kOpenCreate | platform::kOpenBinary);
    if (h < 0) {
      frame::TraceLine(1, "LogMailboxChange - error creating new changes.loc file %s\n", path);
      return kIndexNotCreated;
    }
    // Another writer may have created the index at the same moment and
    // written its first change already: what it holds is read below.
    if (frame::LockRegion(path, h, 0, frame::kLockToTheEnd)) {
      locked = created = true;
    } else if (platform::Error() != platform::kErrAccess) {
      frame::TracedClose(h);
      frame::TraceLine(1, "LogMailboxChange - error locking new changes.loc file %s\n", path);
      return kNewIndexNotLocked;
    } else if (!frame::NextAttempt(budget)) {
      // Locked by another writer that created or found it at the same
      // moment: it is waited for as an existing index.
      frame::TracedClose(h);
      frame::TraceLine(1, "LogMailboxChange - error locking changes.loc file %s\n", path);
      return kIndexNotLocked;
    }
  }
  for (;;) {
    while (h < 0) {
      h = frame::TracedOpen(path, platform::kOpenReadWrite | platform::kOpenBinary);
      if (h >= 0) break;
      if (!frame::NextAttempt(budget)) {
        frame::TraceLine(1, "LogMailboxChange - error opening changes.loc file %s\n", path);
        return kIndexNotOpened;
      }
    }
    while (!locked && !frame::LockRegion(path, h, 0, frame::kLockToTheEnd)) {
      if (!frame::NextAttempt(budget)) {
        frame::TracedClose(h);
        frame::TraceLine(1, "LogMailboxChange - error locking changes.loc file %s\n", path);
        return kIndexNotLocked;
      }
    }
    locked = true;
    if (ReadIndex(h, last)) break;
    // An index that cannot be read takes an attempt, as one that cannot be
    // opened.
    frame::UnlockRegion(path, h, 0, frame::kLockToTheEnd);
    frame::TracedClose(h);
    h = -1;
    locked = created = false;
    if (!frame::NextAttempt(budget)) {
      frame::TraceLine(1, "LogMailboxChange - error opening changes.loc file %s\n", path);
      return kIndexNotOpened;
    }
  }
  if (!created)
    frame::TraceLine(1, "LogMailboxChange - %s locked, last change=%lx\n", path, static_cast<unsigned long>(last));
  handle = h;
  return kDone;
}

// The record file is replaced whole (a scratch file beside it, flushed and
// renamed over it) while changes.loc is locked: a client reading it without
// a lock sees the records before the change or after it, and a writer
// killed in the middle leaves the old file. The lock is on the index, which
// is never renamed, so it still serialises the writers.
//
// The index is written last, so that it never names a record that is not
// there. When it cannot be written the change has failed: the record file
// is put back to the records the index names, and the index to its old
// bytes. Records past the one the index names (left by a writer that died
// between the two writes, or whose putting back failed too) are dropped by
// the next writer, so no ChangeID is ever given to two records.
int LogMailboxChange(const char* folder, std::uint32_t messageID, std::uint16_t change,
                     std::uint16_t extra) {
  char index_path[frame::kPathSize];
  char record_path[frame::kPathSize];
  if (!consign::FolderFile(index_path, folder, kIndexFileName, "") ||
      !consign::FolderFile(record_path, folder, kRecordFileName, "")) {
    frame::TraceLine(1, "LogMailboxChange - error creating new changes.loc file %s\n", folder);
    return kIndexNotCreated;
  }
  int index = -1;
  std::uint32_t last = 0;
  int result = OpenChangeIndex(index_path, index, last);
  if (result != kDone) return result;

  std::uint8_t buf[kRecordBytes + kRecordSize] = {};
  std::uint8_t old_records[kRecordBytes];  // what the record file is put back to on failure
  std::uint32_t kept = 0;  // bytes of buf that stay as they are, and of old_records
  std::uint32_t slot = 0;  // offset of the new record in buf
  int there = frame::FilePresence(record_path);
  bool exists = there == 1;
  if (there < 0) {
    frame::TraceLine(1, "LogMailboxChange - error opening logging file %s\n", record_path);
    result = kRecordsNotOpened;
  } else if (last != 0 && exists) {
    int records = frame::TracedOpen(record_path, platform::kOpenReadWrite | platform::kOpenBinary);
    if (records < 0) {
      frame::TraceLine(1, "LogMailboxChange - error opening logging file %s\n", record_path);
      result = kRecordsNotOpened;
    } else {
      std::int64_t n = platform::Size(records);
      if (n > kRecordBytes) {
        platform::Seek(records, n - kRecordBytes, platform::kSeekSet);
        n = kRecordBytes;
      }
      if (n < 0 || platform::Read(records, buf, static_cast<std::uint32_t>(n)) != n) {
        frame::TracedClose(records);
        frame::TraceLine(1, "LogMailboxChange - error reading logging file %s\n", record_path);
        result = kRecordsNotRead;
      } else {
        frame::TracedClose(records);
        std::uint32_t count = static_cast<std::uint32_t>(n) / kRecordSize;
        for (std::uint32_t i = count > 5 ? count - 5 : 0; i < count; ++i) {
          ChangeRecord r = DecodeRecord(buf + i * kRecordSize);
          frame::TraceLine(1, "LogMailboxChange (%d) ChangeID=%lX, DateTime=%lX, MessageID=%lX, Change=%hX\n",
                           static_cast<int>(i), static_cast<unsigned long>(r.ChangeID),
                           static_cast<unsigned long>(r.DateTime), static_cast<unsigned long>(r.MessageID),
                           r.Change);
        }
        // Without a complete record there is no last ChangeID: 0 is shown.
        std::uint32_t last_record = count ? DecodeRecord(buf + (count - 1) * kRecordSize).ChangeID : 0;
        if (last_record != last)
          frame::TraceLine(1, "LogMailboxChange - last change index %lX does not correspond to the records\n",
                           static_cast<unsigned long>(last_record));
        while (count > 0) {
          std::uint32_t ahead = DecodeRecord(buf + (count - 1) * kRecordSize).ChangeID - last;
          if (ahead == 0 || ahead > kMaxRecords) break;
          --count;
        }
        // The new record follows the complete records (a broken trailing
        // record is overwritten); a full log drops its oldest.
        kept = count * kRecordSize;
        slot = kept;
        std::memcpy(old_records, buf, kept);
        if (count == kMaxRecords) {
          std::memmove(buf, buf + kRecordSize, kRecordBytes - kRecordSize);
          slot = kRecordBytes - kRecordSize;
        }
      }
    }
  } else {
    if (!exists) frame::TraceLine(1, "LogMailboxChange - logging file %s neexistuje\n", record_path);
    // Only the first record is written; the bytes after it stay.
    int records = exists ? frame::TracedOpen(record_path, platform::kOpenReadWrite | platform::kOpenBinary) : -1;
    int got = records >= 0 ? platform::Read(records, buf, kRecordBytes) : 0;
    if (records >= 0) frame::TracedClose(records);
    if ((exists && records < 0) || got < 0) {
      frame::TraceLine(1, "LogMailboxChange - error writing logging file %s\n", record_path);
      result = kRecordsNotWritten;
    } else {
      kept = static_cast<std::uint32_t>(got);
      std::memcpy(old_records, buf, kept);
    }
  }

  if (result == kDone) {
    ChangeRecord r{last + 1, consign::PackedNow(), messageID, change, extra};
    EncodeRecord(buf + slot, r);
    std::uint32_t size = slot + kRecordSize;
    if (size < kept) size = kept;
    if (platform::ReplaceWholeFile(record_path, buf, size) != 0) {
      frame::TraceLine(1, "LogMailboxChange - error writing logging file %s\n", record_path);
      result = kRecordsNotWritten;
    } else if (!WriteIndex(index, r.ChangeID)) {
      frame::TraceLine(1, "LogMailboxChange - error writing logging file %s\n", index_path);
      result = kRecordsNotWritten;
      int err = platform::Error();
      WriteIndex(index, last);
      if (kept == 0 && !exists)
        platform::RemoveFile(record_path);
      else
        platform::ReplaceWholeFile(record_path, old_records, kept);
      platform::SetError(err);
    }
  }
  frame::UnlockRegion(index_path, index, 0, frame::kLockToTheEnd);
  frame::TracedClose(index);
  return result;
}

}  // namespace zv::changelog
