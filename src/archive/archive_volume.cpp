#include "archive/archive_volume.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "config/folders.h"
#include "config/gem_record.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/paths.h"
#include "frame/crc32.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "frame/trace.h"
#include "frame/wait_lock.h"
#include "platform/platform.h"

namespace zv::archive {
namespace {

constexpr std::uint8_t kVolumeTextLength = 8;
// OpenArchive's creation step found the volume made by another program
// meanwhile: look again.
constexpr int kCreatedElsewhere = -1;
// Rounds of looking and creating before the open gives up.
constexpr int kCreateRounds = 4;

VolumeState g_volume;

void VolumeHeader(std::uint8_t* out, const char* text, std::uint16_t date) {
  out[0] = kVolumeTextLength;
  std::memcpy(out + 1, text, kVolumeTextLength);
  out[9] = 0;
  frame::PutLE16(out + 10, date);
}

// The header is read directly, without the coding of the rest of the file.
bool HeaderMatches(int handle, const char* text, std::uint16_t date) {
  std::uint8_t header[kVolumeHeaderSize];
  if (platform::Seek(handle, 0, platform::kSeekSet) != 0) return false;
  if (platform::Read(handle, header, kVolumeHeaderSize) != static_cast<int>(kVolumeHeaderSize)) return false;
  std::uint8_t n = header[0];
  if (n > kVolumeTextLength || std::memcmp(header + 1, text, n) != 0) return false;
  return frame::GetLE16(header + 10) == date;
}

bool WriteHeader(int handle, const char* text, std::uint16_t date) {
  std::uint8_t header[kVolumeHeaderSize];
  VolumeHeader(header, text, date);
  return platform::Seek(handle, 0, platform::kSeekSet) == 0 &&
         platform::Write(handle, header, kVolumeHeaderSize) == static_cast<int>(kVolumeHeaderSize);
}

// Key sets and coding types of the volume files: the GEM coding string with
// the number 0, coding type 0.
void VolumeKeys(bool coding) {
  if (coding) {
    consign::SetGemCodingKey(0);
    frame::Session().CodingType = codedfile::kTypeScramble;
  } else {
    consign::SetGemDeCodingKey(0);
    frame::Session().DeCodingType = codedfile::kTypeScramble;
  }
}

bool ReadAt(int handle, std::uint32_t offset, void* buf, std::uint32_t count) {
  return codedfile::CodedSeek(handle, static_cast<std::int32_t>(offset)) == static_cast<std::int32_t>(offset) &&
         codedfile::CodedRead(handle, buf, count) == static_cast<std::int32_t>(count);
}

bool WriteAt(int handle, std::uint32_t offset, const void* buf, std::uint32_t count) {
  return codedfile::CodedSeek(handle, static_cast<std::int32_t>(offset)) == static_cast<std::int32_t>(offset) &&
         codedfile::CodedWriteKeep(handle, buf, count) == static_cast<std::int32_t>(count);
}

bool CutAt(int handle, std::uint32_t length) {
  return codedfile::CodedSeek(handle, static_cast<std::int32_t>(length)) == static_cast<std::int32_t>(length) &&
         codedfile::CodedTruncate(handle) == 0;
}

// Creates the volume under a lock of the whole index. The data file is
// written whole under a scratch name and renamed into place, so that no
// reader meets a data file without its header; the index is started afresh
// at its header, since entries left in an orphan index would point into the
// new data file. A lock held by another program (a creator or an appender)
// makes the volume busy.
int CreateVolume(const char* ind, const char* dat, std::uint16_t date) {
  VolumeKeys(true);
  std::uint8_t type = frame::Session().DeCodingType;
  int hi = codedfile::CodedOpen(0, type, ind, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenBinary);
  if (hi < 0) return kArchiveCreateFailed;
  if (!frame::LockRegion(ind, hi, 0, frame::kLockToTheEnd)) {
    codedfile::CodedClose(hi);
    return kArchiveBusy;
  }
  auto release = [&](int result) {
    frame::UnlockRegion(ind, hi, 0, frame::kLockToTheEnd);
    codedfile::CodedClose(hi);
    return result;
  };
  // Only a data file known to be missing lets the index start afresh.
  int there = frame::FilePresence(dat);
  if (there != 0) return release(there > 0 ? kCreatedElsewhere : kArchiveCreateFailed);
  if (!WriteHeader(hi, kIndexText, date) || platform::ChangeSize(hi, kVolumeHeaderSize) != 0)
    return release(kArchiveHeaderShort);

  char scratch[frame::kPathSize];
  if (!platform::TempNameBeside(dat, scratch, sizeof scratch)) return release(kArchiveCreateFailed);
  int hd = codedfile::CodedOpen(0, type, scratch,
                                platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate |
                                    platform::kOpenBinary);
  if (hd < 0) return release(kArchiveCreateFailed);
  bool whole = WriteHeader(hd, kDataText, date) && platform::Flush(hd) == 0;
  if (codedfile::CodedClose(hd) != 0) whole = false;
  if (!whole) {
    platform::RemoveFile(scratch);
    return release(kArchiveHeaderShort);
  }
  if (platform::Rename(scratch, dat) != 0) {
    int err = platform::Error();
    platform::RemoveFile(scratch);
    return release(err == platform::kErrAccess && frame::FilePresence(dat) == 1 ? kCreatedElsewhere : kArchiveCreateFailed);
  }
  return release(kArchiveOpen);
}

// End of the member whose record starts at `offset`, when its header reads
// and the member lies inside the data file; 0 otherwise.
std::uint32_t MemberEnd(std::uint32_t offset, std::uint32_t data_length) {
  std::uint8_t h[kMemberHeaderSize];
  if (offset < kVolumeHeaderSize || offset > data_length || data_length - offset < kMemberHeaderSize) return 0;
  if (!ReadAt(g_volume.DataHandle, offset, h, kMemberHeaderSize) || h[kMemberMark] != kMemberMarkValue) return 0;
  std::uint32_t stored = frame::GetLE32(h + kMemberStored);
  if (stored > data_length - offset - kMemberHeaderSize) return 0;
  return offset + kMemberHeaderSize + stored;
}

bool IsHeaderName(const std::uint8_t* name) {
  static const char kExt[] = ".ZAS";
  if (name[0] != 12) return false;
  for (int i = 0; i < 4; ++i)
    if (frame::UpperChar(static_cast<char>(name[9 + i])) != kExt[i]) return false;
  return true;
}

// The name up to its last dot: the base name every file of one consignment
// shares (upper case, as the archiving names members).
std::string StemOf(const std::uint8_t* name) {
  std::string text(reinterpret_cast<const char*>(name + 1), name[0] < kMemberNameSize ? name[0] : 0);
  std::size_t dot = text.rfind('.');
  text.resize(dot == std::string::npos ? text.size() : dot + 1);
  frame::UpperCase(text.data());
  return text;
}

// The end of the whole entries of an index of `length` bytes, the volume
// header included (`length` at least that): a partial entry after them is
// what a killed appender left.
std::uint32_t WholeEntriesEnd(std::uint32_t length) {
  return kVolumeHeaderSize + (length - kVolumeHeaderSize) / kIndexEntrySize * kIndexEntrySize;
}

bool EntryAt(std::uint32_t pos, IndexEntry& e) { return ReadAt(g_volume.IndexHandle, pos, &e, kIndexEntrySize); }

// The end of the member that the last name entry before index position
// `index_end` names: the end of the volume header when no entry names one,
// 0 when that member does not fit in `data_length` bytes (not one a cut can
// judge). False when the index cannot be read.
bool LastMemberEnd(std::uint32_t index_end, std::uint32_t data_length, std::uint32_t& end) {
  end = kVolumeHeaderSize;
  for (std::uint32_t pos = index_end; pos >= kVolumeHeaderSize + kIndexEntrySize; pos -= kIndexEntrySize) {
    IndexEntry e;
    if (!EntryAt(pos - kIndexEntrySize, e)) return false;
    if (e.Name[0] == 0) continue;
    end = MemberEnd(EntryOffset(e), data_length);
    break;
  }
  return true;
}

// Whether a name entry before index position `end` names a member at data
// offset `bound` or beyond (`named`). Only asked before a cut: the index is
// read once, in blocks. False when it cannot be read.
bool NamedFrom(std::uint32_t end, std::uint32_t bound, bool& named) {
  named = false;
  std::uint8_t block[kIndexCacheSize];
  for (std::uint32_t pos = kVolumeHeaderSize; pos + kIndexEntrySize <= end && !named;) {
    std::uint32_t n = (end - pos) / kIndexEntrySize;
    if (n > kIndexCacheSize / kIndexEntrySize) n = kIndexCacheSize / kIndexEntrySize;
    if (!ReadAt(g_volume.IndexHandle, pos, block, n * kIndexEntrySize)) return false;
    for (std::uint32_t i = 0; i < n && !named; ++i) {
      IndexEntry e;
      std::memcpy(&e, block + i * kIndexEntrySize, kIndexEntrySize);
      named = e.Name[0] != 0 && EntryOffset(e) >= bound;
    }
    pos += n * kIndexEntrySize;
  }
  return true;
}

// What an archiving that did not finish left at the end of the index, found
// under the append lock: the entries after the last identifier entry (the
// mark an archiving writes last). They are taken for the leftover of one
// consignment only when they look like what this archiving writes: name
// entries of one base name, the consignment's header at most as the very
// last, each naming a whole member, back to back after the last member the
// index keeps, and no entry the index keeps naming one of theirs. Anything
// else (the volume of a program that writes no
// identifier entries, or entries of several consignments) is no leftover:
// it stays, and reads as it always has. `index` is where the leftover's
// entries start and `data` where its first member does; both are the
// lengths given when there is none. False when the index cannot be read.
struct Leftover {
  std::uint32_t index = 0;
  std::uint32_t data = 0;
};

bool FindLeftover(std::uint32_t index_length, std::uint32_t data_length, Leftover& out) {
  out = {index_length, data_length};
  // Backwards from the end to the last identifier entry, in blocks.
  std::uint8_t block[kIndexCacheSize];
  std::uint32_t start = index_length;
  std::string stem;
  bool marked = false;
  while (start > kVolumeHeaderSize && !marked) {
    std::uint32_t n = (start - kVolumeHeaderSize) / kIndexEntrySize;
    if (n > kIndexCacheSize / kIndexEntrySize) n = kIndexCacheSize / kIndexEntrySize;
    const std::uint32_t from = start - n * kIndexEntrySize;
    if (!ReadAt(g_volume.IndexHandle, from, block, n * kIndexEntrySize)) return false;
    for (std::uint32_t i = n; i-- > 0;) {
      const std::uint8_t* name = block + i * kIndexEntrySize + kEntryName;
      if (name[0] == 0) {
        marked = true;
        break;
      }
      const std::uint32_t at = from + i * kIndexEntrySize;
      if (name[0] > kMemberNameSize - 1) return true;
      if (IsHeaderName(name)) {
        if (at + kIndexEntrySize != index_length) return true;
      } else if (stem.empty()) {
        stem = StemOf(name);
      } else if (StemOf(name) != stem) {
        return true;
      }
      start = at;
    }
  }
  if (start == index_length) return true;
  // The end of the last member the index keeps: that of the name entry
  // before the mark.
  std::uint32_t kept = 0;
  if (!LastMemberEnd(start, data_length, kept)) return false;
  if (kept == 0) return true;
  std::uint32_t first = 0, end = kept;
  for (std::uint32_t pos = start; pos < index_length; pos += kIndexEntrySize) {
    IndexEntry e;
    if (!EntryAt(pos, e)) return false;
    const std::uint32_t offset = EntryOffset(e);
    const std::uint32_t member_end = offset >= end ? MemberEnd(offset, data_length) : 0;
    if (member_end == 0) return true;
    if (pos == start) first = offset;
    end = member_end;
  }
  // Nothing the index keeps lies among them.
  bool named = false;
  if (!NamedFrom(start, first, named)) return false;
  if (!named) out = {start, first};
  return true;
}

// An appender killed while writing leaves a partial index entry at the end
// of the index, the entries of a consignment not yet marked whole, or
// member bytes past the last member the index names. Left there, the
// partial entry would shift every later entry by its length, the entries
// would stay as a consignment that is never whole (a header without its
// identifier entry, members of no header), and the stray bytes would sit
// between members. Holding the append lock, the open cuts them back, the
// index first: a cut data file never leaves entries pointing past it. The
// lock is taken down to the cut first, so that a reader that leaves the
// region of an appender alone leaves the entries being cut alone too.
// False when a cut that is due cannot be made: then nothing may be
// appended after it.
bool CutLeftovers() {
  VolumeState& v = g_volume;
  if (v.IndexLengthAtOpen < kVolumeHeaderSize || v.DataLengthAtOpen < kVolumeHeaderSize) return true;
  std::uint32_t whole = WholeEntriesEnd(v.IndexLengthAtOpen);
  Leftover left;
  if (!FindLeftover(whole, v.DataLengthAtOpen, left)) return false;
  if (left.index < whole) {
    if (left.index < v.LockStart) {
      // A region of its own below the one held: a handle's locks do not
      // overlap.
      if (!frame::LockRegion(v.IndexPath, v.IndexHandle, left.index, v.LockStart - left.index)) return false;
      v.CutLockStart = left.index;
    }
    whole = left.index;
  }
  if (whole != v.IndexLengthAtOpen) {
    frame::TraceLine(4, "* Archiv %s: index zkracen z %lu na %lu\n", v.IndexPath,
                     static_cast<unsigned long>(v.IndexLengthAtOpen), static_cast<unsigned long>(whole));
    if (!CutAt(v.IndexHandle, whole)) return false;
    v.IndexLengthAtOpen = whole;
  }
  std::uint32_t end = 0;
  if (!LastMemberEnd(v.IndexLengthAtOpen, v.DataLengthAtOpen, end)) return false;
  if (end == 0) return true;  // not a member this open can judge: leave the data as it is
  if (end < v.DataLengthAtOpen) {
    // The last entry need not name the last member (a damaged index, or a
    // volume of another program): bytes that any entry names stay.
    bool named = false;
    if (!NamedFrom(v.IndexLengthAtOpen, end, named)) return false;
    if (named) return true;
    if (!CutAt(v.DataHandle, end)) return false;
    v.DataLengthAtOpen = end;
  }
  return true;
}

// The member header `h` is that of a stored 430-byte member of `entry`'s
// name: checked before the record is read or rewritten, so that a damaged
// entry cannot make a rewrite land in another member.
bool HeaderMemberFields(const std::uint8_t* h, const IndexEntry& entry) {
  return h[kMemberMark] == kMemberMarkValue && h[kMemberMethod] == kMethodStored &&
         frame::GetLE32(h + kMemberStored) == kZasRecordSize && frame::GetLE32(h + kMemberOriginal) == kZasRecordSize &&
         SameMemberName(h + kMemberName, entry.Name);
}

bool IsHeaderMember(const IndexEntry& entry) {
  std::uint8_t h[kMemberHeaderSize];
  if (g_volume.DataHandle < 0 || !ReadAt(g_volume.DataHandle, EntryOffset(entry), h, kMemberHeaderSize)) return false;
  return HeaderMemberFields(h, entry);
}

// A header is rewritten under the append lock, as every writer of a volume
// works: no appender cuts or appends while it is written. Opened for
// appending, the volume holds the lock already. The wait is bounded: an
// appender holds the volume for one consignment.
constexpr int kRewriteAttempts = 200;
constexpr std::uint32_t kRewriteWaitMs = 50;

struct RewriteLock {
  bool held = false;
  bool own = false;
  std::uint32_t from = 0;
  RewriteLock() {
    VolumeState& v = g_volume;
    if (v.Mode == kModeAppend) {
      held = true;
      return;
    }
    for (int attempt = 0; attempt < kRewriteAttempts && v.IndexHandle >= 0; ++attempt) {
      if (attempt > 0) frame::WaitMs(kRewriteWaitMs);
      // Locked to the end from the length now, this region meets that of
      // every appender, whatever length it started from.
      std::int32_t length = codedfile::CodedSize(v.IndexHandle);
      if (length < 0) return;
      if (frame::LockRegion(v.IndexPath, v.IndexHandle, static_cast<std::uint32_t>(length), frame::kLockToTheEnd)) {
        from = static_cast<std::uint32_t>(length);
        held = own = true;
        return;
      }
    }
  }
  ~RewriteLock() {
    if (own) frame::UnlockRegion(g_volume.IndexPath, g_volume.IndexHandle, from, frame::kLockToTheEnd);
  }
  RewriteLock(const RewriteLock&) = delete;
  RewriteLock& operator=(const RewriteLock&) = delete;
};

}  // namespace

VolumeState& Volume() { return g_volume; }


bool IsPartLetter(std::uint8_t letter) { return letter == '@' || letter == 0 || (letter >= 'A' && letter <= 'Z'); }

std::uint8_t NextPartLetter(std::uint8_t letter) {
  if (letter == '@' || letter == 0) return 'A';
  if (letter >= 'A' && letter < 'Z') return static_cast<std::uint8_t>(letter + 1);
  return 0;
}

char PartLetterShown(std::uint8_t letter) { return letter == 0 ? '@' : static_cast<char>(letter); }

bool VolumeNames(const char* folder, std::uint16_t date, std::uint8_t part, char* month, char* base) {
  int year = 1980 + (date >> 9), mon = (date >> 5) & 0x0F, day = date & 0x1F;
  int n = std::snprintf(month, frame::kPathSize, "%s%04d%c%02d", folder, year, '\\', mon);
  if (n < 0 || n >= static_cast<int>(frame::kPathSize)) return false;
  char letter[2] = {};
  if (IsPartLetter(part) && part != '@' && part != 0) letter[0] = frame::LowerChar(static_cast<char>(part));
  // Room for the extension after the dot.
  n = std::snprintf(base, frame::kPathSize, "%s%c%02d%s.", month, '\\', day, letter);
  return n >= 0 && n + 3 < static_cast<int>(frame::kPathSize);
}

int OpenArchive(std::uint16_t date, std::uint8_t part, int mode, void* work) {
  VolumeKeys(false);
  VolumeState& v = g_volume;
  v.DataHandle = v.IndexHandle = -1;
  v.Mode = mode;
  v.LockStart = v.CutLockStart = 0;
  v.WorkArea = work;
  v.DictSize = 4096;
  v.LiteralMode = 1;
  v.CacheValid = false;

  const std::uint8_t* ext = frame::Session().extGEM;
  char folder[frame::kPathSize] = {};
  if (ext) frame::CopyText(folder, config::FolderText(ext, config::Folder::kArchive).c_str());
  if (folder[0] == 0) return kArchiveNoFolder;
  config::NormalizeFolder(folder);
  char month[frame::kPathSize], base[frame::kPathSize];
  if (!VolumeNames(folder, date, part, month, base)) return kArchiveNoMonth;
  bool month_there = frame::DirExists(month);
  if (!month_there && mode == kModeAppend) {
    frame::CreateDirPath(month);
    month_there = frame::DirExists(month);
  }
  if (!month_there) return kArchiveNoMonth;

  std::string dat = std::string(base) + "dat", ind = std::string(base) + "ind";
  for (int round = 0;; ++round) {
    int dat_there = frame::FilePresence(dat.c_str()), ind_there = frame::FilePresence(ind.c_str());
    // A status that cannot be read is neither a volume nor its absence.
    if (dat_there < 0) return kArchiveDataFailed;
    if (ind_there < 0) return kArchiveBusy;
    bool has_dat = dat_there == 1, has_ind = ind_there == 1;
    if (has_dat && has_ind) break;
    if (has_dat) return kArchiveUnusable;
    if (mode != kModeAppend) return kArchiveMissing;
    if (round == kCreateRounds) return kArchiveCreateFailed;
    int made = CreateVolume(ind.c_str(), dat.c_str(), date);
    if (made > 0) return made;
  }

  VolumeKeys(true);
  frame::CopyText(v.IndexPath, ind.c_str());
  int hi = codedfile::CodedOpen(1, codedfile::kTypeScramble, ind.c_str(), codedfile::kFlagsReadWrite);
  if (hi < 0) return kArchiveBusy;
  // Every length below is a roll-back point or a place to cut: one that
  // cannot be measured makes the volume unusable for this open.
  std::int32_t length = codedfile::CodedSize(hi);
  if (length < 0) {
    codedfile::CodedClose(hi);
    return kArchiveBusy;
  }
  v.IndexHandle = hi;
  if (mode == kModeAppend) {
    if (!frame::LockRegion(ind.c_str(), hi, static_cast<std::uint32_t>(length), frame::kLockToTheEnd)) {
      codedfile::CodedClose(hi);
      v.IndexHandle = -1;
      return kArchiveBusy;
    }
    v.LockStart = v.CutLockStart = static_cast<std::uint32_t>(length);
    // The roll-back point is measured with the lock held: another appender
    // may have committed between the first measure and the lock, and a
    // roll-back to the earlier length would cut its entries off.
    length = codedfile::CodedSize(hi);
    if (length < 0) {
      CloseArchive(true);
      return kArchiveBusy;
    }
  }
  v.IndexLengthAtOpen = static_cast<std::uint32_t>(length);
  int hd = codedfile::CodedOpen(1, codedfile::kTypeScramble, dat.c_str(), codedfile::kFlagsReadWrite);
  if (hd < 0) {
    CloseArchive(true);
    return kArchiveDataFailed;
  }
  v.DataHandle = hd;
  std::int32_t data_length = codedfile::CodedSize(hd);
  if (data_length < 0) {
    CloseArchive(true);
    return kArchiveDataFailed;
  }
  v.DataLengthAtOpen = static_cast<std::uint32_t>(data_length);
  if (!HeaderMatches(hi, kIndexText, date) || !HeaderMatches(hd, kDataText, date)) {
    CloseArchive(true);
    return kArchiveUnusable;
  }
  if (mode == kModeAppend && !CutLeftovers()) {
    CloseArchive(true);
    return kArchiveBusy;
  }
  v.CacheValid = false;
  return kArchiveOpen;
}

void CloseArchive(bool commit) {
  VolumeState& v = g_volume;
  if (v.Mode == kModeAppend && !commit) {
    if (v.DataHandle >= 0) CutAt(v.DataHandle, v.DataLengthAtOpen);
    if (v.IndexHandle >= 0) CutAt(v.IndexHandle, v.IndexLengthAtOpen);
  }
  if (v.DataHandle >= 0) codedfile::CodedClose(v.DataHandle);
  v.DataHandle = -1;
  if (v.IndexHandle >= 0) {
    if (v.Mode == kModeAppend) {
      frame::UnlockRegion(v.IndexPath, v.IndexHandle, v.LockStart, frame::kLockToTheEnd);
      if (v.CutLockStart < v.LockStart)
        frame::UnlockRegion(v.IndexPath, v.IndexHandle, v.CutLockStart, v.LockStart - v.CutLockStart);
    }
    codedfile::CodedClose(v.IndexHandle);
  }
  v.IndexHandle = -1;
  v.Mode = 0;
  v.CacheValid = false;
}

int FirstIndexEntry(IndexCursor& cursor) {
  cursor.Position = kVolumeHeaderSize;
  return NextIndexEntry(cursor);
}

int NextIndexEntry(IndexCursor& cursor) {
  VolumeState& v = g_volume;
  cursor.Entry.Name[0] = 0;
  std::uint32_t pos = cursor.Position;
  const std::uint8_t* from = nullptr;
  if (v.CacheValid && pos >= v.CachePosition && v.CachePosition + v.CacheBytes >= pos + kIndexEntrySize) {
    from = v.Cache + (pos - v.CachePosition);
  } else {
    v.CacheValid = false;
    if (v.IndexHandle < 0 || codedfile::CodedSeek(v.IndexHandle, static_cast<std::int32_t>(pos)) !=
                                 static_cast<std::int32_t>(pos))
      return 1;
    std::int32_t got = codedfile::CodedRead(v.IndexHandle, v.Cache, kIndexCacheSize);
    // Fewer bytes than an entry: the end, or an entry being written or cut
    // short. Its bytes are never handed out.
    if (got < static_cast<std::int32_t>(kIndexEntrySize)) return 1;
    v.CacheValid = true;
    v.CachePosition = pos;
    v.CacheBytes = static_cast<std::uint32_t>(got);
    from = v.Cache;
  }
  std::memcpy(&cursor.Entry, from, kIndexEntrySize);
  cursor.Position = pos + kIndexEntrySize;
  return 0;
}

std::int32_t ReadArchivedHeader(const IndexEntry& entry, ZAS& record) {
  if (!IsHeaderMember(entry)) return 0;
  std::uint32_t at = EntryOffset(entry) + kMemberHeaderSize;
  if (codedfile::CodedSeek(g_volume.DataHandle, static_cast<std::int32_t>(at)) != static_cast<std::int32_t>(at)) return 0;
  std::int32_t got = codedfile::CodedRead(g_volume.DataHandle, &record, kZasRecordSize);
  return got < 0 ? 0 : got;
}

std::int32_t WriteArchivedHeader(const IndexEntry& entry, const ZAS& record) {
  const int hd = g_volume.DataHandle;
  if (hd < 0) return 0;
  RewriteLock lock;
  if (!lock.held) {
    frame::TraceLine(4, "* Archiv %s: obsazen, hlavicka nezapsana\n", g_volume.IndexPath);
    return 0;
  }
  // The member's CRC (at 4) and its record (at 29) go in one write, the
  // member header between them as it is: a process killed between two
  // writes would leave the new record with the old CRC, a member that no
  // longer verifies. A write that fails part of the way puts the old bytes
  // back, so that the member reads as before.
  const std::uint32_t offset = EntryOffset(entry);
  constexpr std::uint32_t kFrom = kMemberCrc;
  constexpr std::uint32_t kRecordAt = kMemberHeaderSize - kFrom;
  std::uint8_t old[kMemberHeaderSize + kZasRecordSize];
  if (!ReadAt(hd, offset, old, sizeof old) || !HeaderMemberFields(old, entry)) return 0;
  // A consignment not marked whole at the end of the index is what the next
  // appender cuts: its header is not there to be marked.
  std::int32_t index_length = codedfile::CodedSize(g_volume.IndexHandle), data_length = codedfile::CodedSize(hd);
  if (index_length < static_cast<std::int32_t>(kVolumeHeaderSize) || data_length < 0) return 0;
  const std::uint32_t whole = WholeEntriesEnd(static_cast<std::uint32_t>(index_length));
  Leftover left;
  if (!FindLeftover(whole, static_cast<std::uint32_t>(data_length), left)) return 0;
  if (offset >= left.data) return kHeaderNotWhole;
  std::uint8_t image[sizeof old - kFrom];
  std::memcpy(image, old + kFrom, sizeof image);
  frame::PutLE32(image, ~frame::CrcUpdate(0xFFFFFFFFu, &record, kZasRecordSize));
  std::memcpy(image + kRecordAt, &record, kZasRecordSize);
  if (!WriteAt(hd, offset + kFrom, image, sizeof image)) {
    WriteAt(hd, offset + kFrom, old + kFrom, sizeof image);
    return 0;
  }
  return static_cast<std::int32_t>(kZasRecordSize);
}

int SameMemberName(const std::uint8_t* a, const std::uint8_t* b) {
  // Names come from files: a length byte beyond the field names nothing.
  if (a[0] > kMemberNameSize - 1 || b[0] > kMemberNameSize - 1) return 0;
  char ta[kMemberNameSize], tb[kMemberNameSize];
  std::memcpy(ta, a + 1, a[0]);
  ta[a[0]] = 0;
  std::memcpy(tb, b + 1, b[0]);
  tb[b[0]] = 0;
  frame::UpperCase(ta);
  frame::UpperCase(tb);
  return std::strcmp(ta, tb) == 0 ? 1 : 0;
}

std::int32_t DataEnd() { return codedfile::CodedSize(g_volume.DataHandle); }

int AppendIndexEntry(const IndexEntry& entry) {
  int hi = g_volume.IndexHandle;
  std::int32_t end = codedfile::CodedSize(hi);
  if (end < 0) return -6;
  if (WriteAt(hi, static_cast<std::uint32_t>(end), &entry, kIndexEntrySize)) return 0;
  // A part of an entry would misalign every entry after it.
  CutAt(hi, static_cast<std::uint32_t>(end));
  return -6;
}

int CutData(std::uint32_t length) { return CutAt(g_volume.DataHandle, length) ? 0 : -1; }

}  // namespace zv::archive
