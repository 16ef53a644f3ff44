/*
 * Finds the volumes of an archive by folder and file name, opens them read-only, and walks,
 * decodes and checks what they hold. OpenVolume must come first: it fills the Volume with the
 * handles, sizes, coding string and appender position that the reading functions share. Control
 * then runs from ForEachEntry, which hands over index entries, through ReadMemberHeader to
 * DecodeMember, and both files are read through ReadAt, which also undoes the coding. VerifyVolume
 * drives this whole chain and gathers what it finds in a report. Faults in the volume come back as
 * text and offset, not as exceptions.
 */
#include "archive/archive_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "codedfile/coding_keys.h"
#include "codedfile/scrambler.h"
#include "archive/explode.h"
#include "frame/byte_order.h"
#include "frame/crc32.h"
#include "frame/strings.h"
#include "frame/wait_lock.h"
#include "host_errors.h"
#include "platform/platform.h"
#include "office_root.h"
#include "views.h"

namespace zvtool::archive {

namespace platform = zv::platform;
namespace frame = zv::frame;

namespace {

// HeaderFault compares exactly eight bytes of these texts, so both must keep that length. They
// differ in the last letter alone, which is how an index and a data file that changed places are
// noticed.
constexpr char kIndexText[] = "QUORVANI";
constexpr char kDataText[] = "QUORVANA";
constexpr char kParts[] = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Upper bound of one read call and of the buffer for stored members, so memory use does not follow
// the lengths a header claims.
constexpr std::size_t kPiece = 65536;

// Offsets in the archived 430-byte header of the four participant
// identifiers an identifier entry repeats: addressee, the password block,
// sender, original sender (each a 9-byte short string of hex digits).
constexpr std::size_t kIdFields[4] = {142 + 41, 71 + 41, 0 + 41, 354 + 41};
// Same order as kIdFields and as the four numbers of an identifier entry; VerifyVolume uses one
// subscript for all three.
constexpr const char* kIdLabels[4] = {"addressee", "password block", "sender", "original sender"};

// The date word holds years since 1980 in its top 7 bits, the month in 4 bits and the day in the
// low 5. These getters check nothing: a word from a damaged header can give month 0 or 15, and
// DayText prints it as it is.
int Year(std::uint16_t date) { return 1980 + (date >> 9); }
int Month(std::uint16_t date) { return (date >> 5) & 15; }
int Day(std::uint16_t date) { return date & 31; }

// A failed Stat counts as "not there", whatever its reason, and so does a folder of that name.
bool ExistingFile(const std::string& path) {
  platform::FileStatus st;
  return platform::Stat(path.c_str(), st) == 0 && !st.is_dir;
}

// Guards the std::stoi calls, which throw on text without a number. A string shorter than `n`
// fails at its terminator, so nothing is read past it.
bool Digits(const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The names of one folder matching `mask`, folders or files.
std::vector<std::string> Names(const std::string& folder, const char* mask, bool folders) {
  std::vector<std::string> out;
  platform::FindData fd;
  std::string m = WithBackslash(folder) + mask;
  std::intptr_t h = platform::FindFirst(m.c_str(), fd);
  // A folder that is missing or cannot be searched gives an empty list, not an error.
  if (h < 0) return out;
  do {
    bool dir = (fd.attrib & platform::kAttrSubdir) != 0;
    // The test for a leading dot drops "." and "..", and with them any other name that starts with
    // a dot.
    if (dir == folders && fd.name[0] != '.') out.push_back(fd.name);
  } while (platform::FindNext(h, fd) == 0);
  platform::FindClose(h);
  return out;
}

// The number an identifier entry holds for a participant field: its
// characters (at most 8) read as hexadecimal, as the archive reads them.
std::uint32_t FieldNumber(const std::uint8_t* field) {
  // Ten zeroed bytes take at most eight characters, so the text stays terminated even when a
  // damaged length byte says 255. Eight hex digits fill the 32 bits of the result.
  char text[10] = {};
  std::size_t n = std::min<std::size_t>(field[0], 8);
  std::memcpy(text, field + 1, n);
  return frame::HexToNumber(text);
}

// With a length of 12, characters 9 to 12 are the extension and lie inside the 13-byte name. The
// length test must come first, or bytes after a shorter name would be compared.
bool IsHeaderName(const std::uint8_t* name) {
  return name[0] == 12 && frame::CompareTextN(reinterpret_cast<const char*>(name) + 9, ".ZAS", 4) == 0;
}

}  // namespace

// ---- naming ----------------------------------------------------------------

bool ParseDay(const std::string& text, std::uint16_t& date) {
  // The shape is checked in full before any conversion, and `date` stays untouched when the text
  // is refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text.c_str(), 4) ||
      !Digits(text.c_str() + 5, 2) || !Digits(text.c_str() + 8, 2))
    return false;
  int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)), d = std::stoi(text.substr(8, 2));
  if (y < 1980 || y > 2107 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  // 2024-03-05 becomes (44 << 9) | (3 << 5) | 5 = 22528 + 96 + 5 = 22629. The last year, 2107, is
  // 1980 + 127, the most that seven bits can hold.
  date = static_cast<std::uint16_t>(((y - 1980) << 9) | (m << 5) | d);
  return true;
}

std::string DayText(std::uint16_t date) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", Year(date), Month(date), Day(date));
  return b;
}

// AllVolumes also uses this for the letter in a file name, and has to refuse '@' there itself.
bool ParsePart(const std::string& text, char& part) {
  if (text.size() != 1) return false;
  char c = frame::UpperChar(text[0]);
  if (c != kFirstPart && (c < 'A' || c > 'Z')) return false;
  part = c;
  return true;
}

// Builds names only and does not look at the disk. Date word 22629 with part 'B' gives
// 2024\03\05b.dat and 2024\03\05b.ind under the archive folder; with '@' the letter is left out.
VolumeFiles VolumeOf(const std::string& archive, std::uint16_t date, char part) {
  char base[64];
  if (part == kFirstPart)
    std::snprintf(base, sizeof base, "%04d\\%02d\\%02d.", Year(date), Month(date), Day(date));
  else
    std::snprintf(base, sizeof base, "%04d\\%02d\\%02d%c.", Year(date), Month(date), Day(date), part - 'A' + 'a');
  VolumeFiles f;
  f.date = date;
  f.part = part;
  f.data = WithBackslash(archive) + base + "dat";
  f.index = WithBackslash(archive) + base + "ind";
  return f;
}

std::vector<VolumeFiles> DayVolumes(const std::string& archive, std::uint16_t date) {
  std::vector<VolumeFiles> out;
  for (const char* p = kParts; *p; ++p) {
    VolumeFiles f = VolumeOf(archive, date, *p);
    // One file of the pair is enough, so that a volume which lost its other half is still listed
    // and VerifyVolume can report it.
    if (ExistingFile(f.data) || ExistingFile(f.index)) out.push_back(f);
  }
  return out;
}

std::vector<VolumeFiles> AllVolumes(const std::string& archive) {
  // The key does two jobs: it sorts by day and then part, with 0 putting the first part before the
  // letters, and it merges the .dat and .ind of one volume, since emplace ignores a key that is
  // already there.
  std::map<std::pair<std::uint16_t, int>, VolumeFiles> found;
  for (const std::string& y : Names(archive, "*", true)) {
    if (y.size() != 4 || !Digits(y.c_str(), 4)) continue;
    int year = std::stoi(y);
    if (year < 1980 || year > 2107) continue;
    for (const std::string& m : Names(WithBackslash(archive) + y, "*", true)) {
      if (m.size() != 2 || !Digits(m.c_str(), 2)) continue;
      int month = std::stoi(m);
      if (month < 1 || month > 12) continue;
      for (const std::string& n : Names(WithBackslash(archive) + y + "\\" + m, "*.*", false)) {
        // The dot stands at 2 in "05.dat" and at 3 in "05b.dat". A name without a dot gives npos
        // and is skipped by the same test.
        std::size_t dot = n.find('.');
        if (dot != 2 && dot != 3) continue;
        std::string ext = n.substr(dot + 1);
        // The count of 4 takes in the terminator, so a longer extension such as "data" does not
        // match.
        if (frame::CompareTextN(ext.c_str(), "dat", 4) != 0 && frame::CompareTextN(ext.c_str(), "ind", 4) != 0)
          continue;
        if (!Digits(n.c_str(), 2)) continue;
        int day = std::stoi(n.substr(0, 2));
        char part = kFirstPart;
        if (dot == 3 && !ParsePart(n.substr(2, 1), part)) continue;
        // The first part has no letter in its file name, so "05@.dat" is not a volume although
        // ParsePart accepts '@'.
        if (day < 1 || day > 31 || (dot == 3 && part == kFirstPart)) continue;
        auto date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
        found.emplace(std::pair{date, part == kFirstPart ? 0 : part}, VolumeOf(archive, date, part));
      }
    }
  }
  std::vector<VolumeFiles> out;
  for (auto& [key, f] : found) out.push_back(f);
  return out;
}

// ---- reading ---------------------------------------------------------------

Volume::~Volume() {
  // Handle 0 can be valid, so -1 marks a file that is not open. This also closes the index when
  // OpenVolume opened it and then failed on the data file.
  if (data >= 0) platform::Close(data);
  if (index >= 0) platform::Close(index);
}

namespace {

// Opens one file of a volume: true with the handle and size, or with -1
// when the file does not exist; false when it exists and cannot be read.
bool OpenPart(const std::string& path, int& handle, std::int64_t& size, std::string& why) {
  // A missing file leaves `handle` and `size` at the -1 the Volume started with; OpenVolume
  // decides whether that matters.
  if (!ExistingFile(path)) return true;
  handle = platform::Open(path.c_str(), platform::kOpenRead | platform::kOpenBinary);
  if (handle < 0) {
    why = PathText(path) + ": cannot be opened: " + HostReason(platform::Error(), false);
    return false;
  }
  size = platform::Size(handle);
  return true;
}

}  // namespace

bool OpenVolume(const VolumeFiles& f, Volume& v, std::string& why) {
  v.files = f;
  // The string is copied, so the session's coding string must be set before this call, and
  // changing it later does not affect a volume already open.
  std::memcpy(v.key, zv::codedfile::DeCodingSet().BuiltStr, sizeof zv::codedfile::DeCodingSet().BuiltStr);
  // The index is measured before the data. Appenders write a member first and its entry second, so
  // data measured later holds the members of the entries counted; the other order could make a
  // good entry seem to point past the end.
  if (!OpenPart(f.index, v.index, v.indexSize, why) || !OpenPart(f.data, v.data, v.dataSize, why)) return false;
  if (v.index < 0 && v.data < 0) {
    why = f.data + ": no such volume";
    return false;
  }
  // Any negative answer becomes -1, "no appender". Zero is a different state: the lock starts at
  // the first byte, which VerifyVolume takes as a volume being created.
  if (v.index >= 0) v.appendingFrom = std::max<std::int64_t>(-1, platform::LockedFrom(v.index, 0, frame::kLockToTheEnd));
  return true;
}

// A missing file, a failed seek and a read error all show up as a short count, so callers compare
// the result with what they asked for.
std::size_t ReadAt(const Volume& v, int handle, std::int64_t pos, void* buf, std::size_t count, bool plain) {
  if (handle < 0 || pos < 0 || platform::Seek(handle, pos, platform::kSeekSet) != pos) return 0;
  auto* p = static_cast<std::uint8_t*>(buf);
  std::size_t got = 0;
  // One read may return fewer bytes than asked, so the loop goes on until the count is met or a
  // read gives nothing.
  while (got < count) {
    std::size_t ask = std::min<std::size_t>(count - got, kPiece);
    int n = platform::Read(handle, p + got, static_cast<std::uint32_t>(ask));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // The scrambler works by file position, so `pos` has to be the true offset of the first byte.
  // That is what lets callers read any piece alone and still decode it. The first key byte is the
  // length of the string; 0 means the file is plain.
  if (!plain && v.key[0])
    zv::codedfile::UnscrambleBytes(p, static_cast<std::uint32_t>(got), static_cast<std::int32_t>(pos), v.key);
  return got;
}

std::string HeaderFault(const std::uint8_t* h, std::size_t got, const char* text, std::uint16_t date) {
  // The length is tested first because the bytes after `got` were not read. The later tests stop
  // at the first mismatch, so a header yields one fault at most.
  if (got < kVolumeHeaderSize) return "volume header cut: " + std::to_string(got) + " of 12 bytes";
  if (h[0] != 8 || std::memcmp(h + 1, text, 8) != 0)
    return "volume header text \"" + Shown(h, 9) + "\", not \"" + text + "\"";
  if (h[9] != 0) return "reserved byte of the volume header is " + std::to_string(h[9]) + ", not 0";
  std::uint16_t word = frame::GetLE16(h + 10);
  if (word != date)
    return "volume header date " + DayText(word) + " (word " + std::to_string(word) + "), not the file's day " +
           DayText(date);
  return "";
}

std::int64_t SettledIndexEnd(const Volume& v) {
  // The smaller value counts because the index was measured before the lock was asked for: with a
  // measured length of 46 and a lock starting at 63, the end is 46.
  return v.appendingFrom > 0 ? std::min(v.indexSize, v.appendingFrom) : v.indexSize;
}

std::int64_t AccountedIndexEnd(const Volume& v, std::int64_t limit) {
  // Each name entry names a member record of at least its 29-byte header,
  // each identifier entry an archived header of 29 + 430 bytes.
  const std::int64_t data = std::max<std::int64_t>(0, v.dataSize - kVolumeHeaderSize);
  // This is an upper bound, reached if no member had stored bytes beyond its headers. A data file
  // of 471 bytes has 459 after its header: 459 / 29 = 15 name entries and 459 / 459 = 1 identifier
  // entry, so the index may reach 12 + 16 * 17 = 284.
  const std::int64_t entries = data / kMemberHeaderSize + data / (kMemberHeaderSize + kArchivedHeaderSize);
  return std::min<std::int64_t>(limit, kVolumeHeaderSize + entries * kEntrySize);
}

void ForEachEntry(const Volume& v, std::int64_t limit, const std::function<bool(const Entry&)>& take) {
  limit = AccountedIndexEnd(v, limit);
  // Without room for one entry there is nothing to hand over, and the subtraction below would go
  // negative for a limit under 12 before it is made unsigned.
  if (v.index < 0 || limit < kVolumeHeaderSize + kEntrySize) return;
  // The division drops an incomplete entry at the end; VerifyVolume reports that one itself.
  std::uint64_t count = static_cast<std::uint64_t>(limit - kVolumeHeaderSize) / kEntrySize;
  std::vector<std::uint8_t> block(kEntrySize * 3855);  // about 64 KiB of whole entries
  std::uint64_t done = 0;
  while (done < count) {
    std::uint64_t n = std::min<std::uint64_t>(count - done, block.size() / kEntrySize);
    std::int64_t at = kVolumeHeaderSize + static_cast<std::int64_t>(done * kEntrySize);
    const std::size_t want = static_cast<std::size_t>(n * kEntrySize);
    const std::size_t got = ReadAt(v, v.index, at, block.data(), want);
    n = got / kEntrySize;  // whole entries only: the file may have been cut meanwhile
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint8_t* r = block.data() + i * kEntrySize;
      Entry e;
      e.at = static_cast<std::uint32_t>(at + static_cast<std::int64_t>(i * kEntrySize));
      // Both readings of the 17 bytes are filled in for every entry, and they overlap: `offset`
      // and `ids[3]` come from the same four bytes at 13. The caller must look at `identifier`
      // before it uses either.
      e.identifier = r[0] == 0;
      std::memcpy(e.name, r, kNameWidth);
      e.offset = frame::GetLE32(r + 13);
      for (int k = 0; k < 4; ++k) e.ids[k] = frame::GetLE32(r + 1 + 4 * k);
      if (!take(e)) return;
    }
    done += n;
    // A short read means the file ends here now, so asking for the next block would be pointless.
    if (got < want) break;
  }
}

// Fails only when the 29 bytes are not all there, and then leaves `h` as it was. Tag, version and
// method are passed on unjudged; the caller has to check them before it relies on the lengths.
bool ReadMemberHeader(const Volume& v, std::uint32_t offset, MemberHeader& h) {
  std::uint8_t r[kMemberHeaderSize];
  if (ReadAt(v, v.data, offset, r, sizeof r) != sizeof r) return false;
  h.tag = r[0];
  h.version = frame::GetLE16(r + 1);
  h.method = r[3];
  h.crc = frame::GetLE32(r + 4);
  h.stored = frame::GetLE32(r + 8);
  h.original = frame::GetLE32(r + 12);
  std::memcpy(h.name, r + 16, kNameWidth);
  return true;
}

std::string NameText(const std::uint8_t* name) { return Shown(name, kNameWidth); }

bool SafeMemberName(const std::uint8_t* name, std::string& why) {
  std::size_t n = name[0];
  // The length byte is checked before it is used, so the copy below stays within the 13 bytes of
  // the field.
  if (n < 1 || n > 12) {
    why = "a member name has 1 to 12 characters, not " + std::to_string(n);
    return false;
  }
  // The loop below takes the characters as unsigned: as signed ones, bytes from 0x80 up would be
  // negative and pass for control characters.
  std::string s(reinterpret_cast<const char*>(name) + 1, n);
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) {
      why = "control character in the name";
      return false;
    } else if (c == '\\' || c == '/' || c == ':') {
      why = "a member name holds no folder separator or colon";
      return false;
    }
  if (s == "." || s.find("..") != std::string::npos) {
    why = "a member name is not \".\" and holds no \"..\"";
    return false;
  }
  return true;
}

// Lengths of 13 and more are refused even when both names are identical, which keeps the loop
// inside the field. Bytes after the last character do not count.
bool SameName(const std::uint8_t* a, const std::uint8_t* b) {
  if (a[0] != b[0] || a[0] >= kNameWidth) return false;
  for (std::size_t i = 1; i <= a[0]; ++i)
    if (frame::UpperChar(static_cast<char>(a[i])) != frame::UpperChar(static_cast<char>(b[i]))) return false;
  return true;
}

// ---- decoding --------------------------------------------------------------

Decoded DecodeMember(const Volume& v, std::uint32_t offset, const MemberHeader& h, const ContentSink& sink) {
  Decoded d;
  const std::int64_t start = static_cast<std::int64_t>(offset) + kMemberHeaderSize;
  // Faults in the stored bytes point here or further on; those that concern the header set
  // `faultAt` back to `offset`.
  d.faultAt = start;
  // Every length is checked against the file before anything is read or
  // allocated for it: a damaged header may claim up to 4 GiB.
  const std::int64_t present = std::max<std::int64_t>(0, v.dataSize - start);
  // With a data file of 1000 bytes, a record at 900 and a stored length of 100, the bytes start at
  // 929 and only 71 are present.
  if (static_cast<std::int64_t>(h.stored) > present) {
    d.fault = "member data cut: " + std::to_string(present) + " of " + std::to_string(h.stored) +
              " stored bytes present";
    return d;
  }
  // CRC-32 starts with all bits set and is inverted at the end; the two steps belong together. For
  // "abc" the result is 352441C2.
  std::uint32_t reg = 0xFFFFFFFFu;
  // Both methods pass their output through here. The count is raised before the test, so
  // `produced` above `original` later shows that there was too much, while the surplus piece is
  // kept from the sink. The sink gets bytes before the CRC is known, so what it collected is
  // confirmed only once `ok` is returned.
  auto take = [&](const unsigned char* p, std::size_t n) {
    reg = frame::CrcUpdate(reg, p, n);
    d.produced += n;
    if (d.produced > h.original) return false;
    if (sink && !sink(p, n)) {
      d.sinkStopped = true;
      return false;
    }
    return true;
  };
  if (h.method == kMethodStored) {
    if (h.stored != h.original) {
      d.fault = "stored member with stored length " + std::to_string(h.stored) + " and original length " +
                std::to_string(h.original);
      d.faultAt = offset;
      return d;
    }
    // For an empty member the buffer has no size and the loop does not run; the checks at the end
    // still compare its CRC.
    std::vector<std::uint8_t> piece(std::min<std::size_t>(h.stored, kPiece));
    for (std::uint32_t done = 0; done < h.stored;) {
      std::size_t n = std::min<std::size_t>(h.stored - done, piece.size());
      if (ReadAt(v, v.data, start + done, piece.data(), n) != n) {
        d.fault = "data file cut while reading";
        d.faultAt = start + done;
        return d;
      }
      if (!take(piece.data(), n)) return d;
      done += static_cast<std::uint32_t>(n);
    }
  } else if (h.method == kMethodImploded) {
    // Read in pieces as the decoder asks: a header may claim 4 GiB.
    std::uint32_t fed = 0;
    // Tells a file that shrank during the read from a stream that is damaged in itself; to the
    // decoder both look like the end of input.
    bool cut = false;
    ExplodeOutcome r = Explode(
        [&](unsigned char* buf, std::size_t room) -> std::size_t {
          // Limits the input to this member, so a damaged stream cannot run on into the next
          // record. Returning 0 reports the end of the input.
          const std::size_t n = std::min<std::size_t>(room, h.stored - fed);
          if (n == 0) return 0;
          const std::size_t got = ReadAt(v, v.data, start + fed, buf, n);
          if (got < n) cut = true;
          fed += static_cast<std::uint32_t>(got);
          return got;
        },
        take);
    // The causes noticed here are tested before the decoder's own verdict, because a refused piece
    // or missing input may make it fail as well, and its message would then hide the reason.
    if (d.sinkStopped) return d;
    if (cut) {
      d.fault = "data file cut while reading";
      d.faultAt = start + fed;
      return d;
    }
    if (d.produced > h.original) {
      d.fault = "imploded data decodes to more than the original length " + std::to_string(h.original);
      return d;
    }
    if (!r.ok) {
      d.fault = "imploded data damaged after " + std::to_string(r.produced) + " decoded bytes: " + r.error;
      return d;
    }
    // A stream that ends early leaves bytes over: with 90 of 100 consumed, the fault reports 10
    // bytes and points at start + 90.
    if (r.consumed < h.stored) {
      d.fault = std::to_string(h.stored - r.consumed) + " stored bytes after the end of the imploded stream";
      d.faultAt = start + static_cast<std::int64_t>(r.consumed);
      return d;
    }
  } else {
    d.fault = "unknown method " + std::to_string(h.method);
    d.faultAt = offset;
    return d;
  }
  d.crc = ~reg;
  // The length is tested first, since output that is too short would normally fail the CRC too and
  // the length says more.
  if (d.produced != h.original) {
    d.fault = "decodes to " + std::to_string(d.produced) + " bytes, the member header says " +
              std::to_string(h.original);
  } else if (d.crc != h.crc) {
    d.fault = "CRC " + Hex8(d.crc) + " of the decoded bytes, the member header says " + Hex8(h.crc);
    d.faultAt = offset;
  } else {
    d.ok = true;
  }
  return d;
}

// ---- verifying -------------------------------------------------------------

namespace {

// The bytes a member record takes in the data file, its 29-byte header included; `end` is the
// first byte after it.
struct Span {
  std::int64_t start, end;
  std::uint32_t entryAt;
};

// Faults and notes kept of one volume; the others are counted. A damaged
// index (or one that claims gigabytes) holds a fault in every entry.
constexpr std::size_t kMostFindings = 1000;

// Writes straight into the report it refers to, which must outlive it. The surplus counts reach
// the report through Finish alone, so that has to be the last call.
struct Checker {
  VolumeReport& rep;
  std::uint64_t moreFaults = 0, moreNotes = 0;
  void Fault(const std::string& file, std::int64_t at, const std::string& text) {
    // One more fault than kMostFindings fits. With exactly 1000 held, the message that ends the
    // index walk still gets a place.
    if (rep.faults.size() <= kMostFindings)
      rep.faults.push_back({file, at, text});
    else
      ++moreFaults;
  }
  void Note(const std::string& file, std::int64_t at, const std::string& text) {
    if (rep.notes.size() < kMostFindings)
      rep.notes.push_back({file, at, text});
    else
      ++moreNotes;
  }
  void Finish() {
    // The offset -1 says that the line belongs to no single position in the file.
    if (moreFaults) rep.faults.push_back({rep.files.index, -1, "and " + std::to_string(moreFaults) + " more faults"});
    if (moreNotes) rep.notes.push_back({rep.files.index, -1, "and " + std::to_string(moreNotes) + " more notes"});
  }
};

}  // namespace

VolumeReport VerifyVolume(const VolumeFiles& f) {
  VolumeReport rep;
  rep.files = f;
  Checker c{rep};
  Volume v;
  std::string why;
  if (!OpenVolume(f, v, why)) {
    c.Fault(f.data, 0, why);
    return rep;
  }
  if (v.index < 0) {
    c.Fault(f.data, 0, "data file without its index file: no archiving or receipt can use this volume");
    return rep;
  }
  if (v.data < 0) {
    // Bytes after the header mean entries whose members are gone, which is a fault. A bare or
    // shorter header names nothing yet, so a note is enough.
    if (v.indexSize > kVolumeHeaderSize)
      c.Fault(f.index, kVolumeHeaderSize, "index file without its data file: its entries name nothing");
    else
      c.Note(f.index, 0, "index file without its data file (an interrupted creation; archiving creates the volume)");
    return rep;
  }
  if (v.appendingFrom == 0) {
    rep.appending = true;
    c.Note(f.index, 0, "the volume is being created");
    return rep;
  }
  std::uint8_t h[kVolumeHeaderSize];
  // The two headers are not coded, hence the plain read. A bad header is reported but does not
  // stop the checks that follow.
  std::string fault = HeaderFault(h, ReadAt(v, v.index, 0, h, sizeof h, true), kIndexText, f.date);
  if (!fault.empty()) c.Fault(f.index, 0, fault);
  fault = HeaderFault(h, ReadAt(v, v.data, 0, h, sizeof h, true), kDataText, f.date);
  if (!fault.empty()) c.Fault(f.data, 0, fault);

  // What an appender holds is in the making: its entries and members are
  // checked once it has closed the volume.
  const std::int64_t limit = SettledIndexEnd(v);
  // Every member the entries up to `limit` name was in the data before
  // they were written; the index is walked after this.
  v.dataSize = platform::Size(v.data);
  const std::int64_t accounted = AccountedIndexEnd(v, limit);
  // Reported when at least one whole entry lies past the bound; fewer bytes can only be a torn
  // entry, which is handled near the end.
  if (accounted + static_cast<std::int64_t>(kEntrySize) <= limit)
    c.Fault(f.index, accounted,
            std::to_string(limit - accounted) + " bytes of index entries past what the data file (" +
                std::to_string(v.dataSize) + " bytes) can hold members for; not checked");

  std::vector<Span> spans;
  Entry headerCopy;                     // the name entry of the archived header just checked
  const Entry* headerEntry = nullptr;   // &headerCopy while there is one
  std::vector<std::uint8_t> header;     // its 430 bytes, when they decoded
  // False while an archived header still waits for its identifier entry. A .ZAS name entry sets it
  // false and the identifier sets it true. A second identifier then is a fault, and another name
  // entry in place of the first gives a note.
  bool idFollowed = true;
  ForEachEntry(v, limit, [&](const Entry& e) {
    if (rep.faults.size() >= kMostFindings) {
      c.Fault(f.index, e.at, "more than " + std::to_string(kMostFindings) + " faults: the index is not checked from here on");
      return false;
    }
    if (e.identifier) {
      ++rep.identifiers;
      if (!headerEntry || idFollowed) {
        c.Fault(f.index, e.at, "identifier entry that does not follow the name entry of an archived header");
      } else if (header.size() == kArchivedHeaderSize) {
        for (int k = 0; k < 4; ++k) {
          std::uint32_t want = FieldNumber(header.data() + kIdFields[k]);
          if (e.ids[k] != want)
            c.Fault(f.index, e.at,
                    std::string("identifier entry of ") + NameText(headerEntry->name) + ": " + kIdLabels[k] + " " +
                        Hex8(e.ids[k]) + ", the archived header has " + Hex8(want));
        }
      }
      idFollowed = true;
      return true;
    }
    if (headerEntry && !idFollowed)
      c.Note(f.index, headerEntry->at, "archived header " + NameText(headerEntry->name) + " has no identifier entry");
    // Reset before the checks that may return early, so a damaged entry cannot leave an older
    // header waiting for the next identifier.
    headerEntry = nullptr;
    idFollowed = true;
    header.clear();
    ++rep.members;
    const std::string name = NameText(e.name);
    const bool isHeader = IsHeaderName(e.name);
    if (isHeader) {
      // `e` lives only as long as this call, and the header is needed when later entries arrive,
      // so the pointer must go to a copy.
      headerCopy = e;
      headerEntry = &headerCopy;
      idFollowed = false;
    }
    if (e.name[0] < 1 || e.name[0] > 12) {
      c.Fault(f.index, e.at, "index entry with a name of " + std::to_string(e.name[0]) + " characters");
      return true;
    }
    if (e.offset < kVolumeHeaderSize) {
      c.Fault(f.index, e.at, "index entry " + name + " points into the volume header (offset " +
                                 std::to_string(e.offset) + ")");
      return true;
    }
    MemberHeader m;
    // The sum is made in 64 bits: an offset such as 0xFFFFFFF0 plus 29 would wrap in 32 and seem
    // to lie inside the file.
    if (static_cast<std::int64_t>(e.offset) + kMemberHeaderSize > v.dataSize || !ReadMemberHeader(v, e.offset, m)) {
      c.Fault(f.index, e.at, "index entry " + name + " points past the data: offset " + std::to_string(e.offset) +
                                 ", data file " + std::to_string(v.dataSize) + " bytes");
      return true;
    }
    const std::string prefix = "member " + name + ": ";
    // Without a proper record header its lengths mean nothing, so the member is neither decoded
    // nor counted as covering any bytes.
    if (m.tag != 'A' || m.version != 100) {
      c.Fault(f.data, e.offset, prefix + "no member header at the offset the index gives (tag " +
                                    std::to_string(m.tag) + ", version " + std::to_string(m.version) + ")");
      return true;
    }
    // Compares the length byte and the characters exactly, case included, and leaves out the
    // padding. A differing name does not stop the decoding.
    if (std::memcmp(m.name, e.name, static_cast<std::size_t>(e.name[0]) + 1) != 0)
      c.Fault(f.data, e.offset, prefix + "the member header names " + NameText(m.name));
    // Recorded before decoding, so a damaged member still accounts for its bytes and does not
    // appear as a gap as well.
    spans.push_back({e.offset, static_cast<std::int64_t>(e.offset) + kMemberHeaderSize + m.stored, e.at});
    Decoded d = DecodeMember(v, e.offset, m, [&](const unsigned char* p, std::size_t n) {
      if (isHeader && header.size() + n <= kArchivedHeaderSize) header.insert(header.end(), p, p + n);
      return true;
    });
    if (!d.ok) {
      c.Fault(f.data, d.faultAt, prefix + d.fault);
      // Part of a header may have been gathered before the fault; comparing an identifier entry
      // with it would give false mismatches.
      header.clear();
    } else {
      rep.storedBytes += m.stored;
      rep.originalBytes += m.original;
    }
    if (isHeader) {
      if (d.ok && m.original != kArchivedHeaderSize)
        c.Fault(f.data, e.offset, prefix + "an archived header has 430 bytes, not " + std::to_string(m.original));
    }
    return true;
  });
  // While an appender is at work, the missing identifier entry may lie in the part of the index
  // that was left out.
  if (headerEntry && !idFollowed && !(v.appendingFrom > 0))
    c.Note(f.index, headerEntry->at, "archived header " + NameText(headerEntry->name) + " has no identifier entry");

  // In order of position one pass finds gaps and overlaps. Spans 12-44 and 60-80 leave a gap of 16
  // bytes at 44; 12-100 and 90-120 overlap. Two entries naming one member have equal starts and
  // show as an overlap.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  std::int64_t covered = kVolumeHeaderSize;
  const Span* last = nullptr;
  for (const Span& s : spans) {
    if (last && s.start < last->end)
      c.Fault(f.data, s.start, "the member of the index entry at " + std::to_string(s.entryAt) +
                                   " overlaps the member at " + std::to_string(last->start));
    else if (s.start > covered)
      c.Note(f.data, covered, std::to_string(s.start - covered) + " bytes that no index entry names");
    // Keeps the span that reaches furthest, not the latest one. After 12-200 and 50-60, a span at
    // 70-80 is still found to overlap the first.
    if (!last || s.end > last->end) last = &s;
    covered = std::max(covered, s.end);
  }

  // Asked again at the end: an appender that started meanwhile cuts a torn
  // entry and the unnamed tail itself.
  std::int64_t now = platform::LockedFrom(v.index, 0, frame::kLockToTheEnd);
  rep.appending = v.appendingFrom >= 0 || now >= 0;
  // With a limit of 68, (68 - 12) % 17 = 5 bytes are left over, and the torn entry starts at 63.
  std::int64_t torn = limit >= kVolumeHeaderSize ? (limit - kVolumeHeaderSize) % kEntrySize : 0;
  if (torn) {
    std::string text = "torn index entry: " + std::to_string(torn) + " of 17 bytes";
    if (rep.appending)
      c.Note(f.index, limit - torn, text + " (an appender is at work)");
    else
      c.Fault(f.index, limit - torn, text);
  }
  // Bytes after the last named member are expected while an appender runs, since it writes the
  // member before its entry.
  if (covered < v.dataSize && !rep.appending)
    c.Note(f.data, covered,
           std::to_string(v.dataSize - covered) +
               " bytes after the last member the index names (left by an archiving that did not finish)");
  c.Finish();
  return rep;
}

}  // namespace zvtool::archive
