// The tool's read-only reader of the archive's day volumes: listing,
// verifying and extracting members without taking any lock, so that it
// never stops a program that is archiving.
//
// Format notes. A volume of one day and part is two files in the month
// folder of the archive folder, YYYY\MM\DD<part>.dat and .ind (part letter
// in lower case, none for the first part '@'). Both start with a plain
// 12-byte header: length byte 8, "QUORVANA" (data) or "QUORVANI" (index), a
// reserved 0, the DOS date word (LE). Everything after the headers is coded
// with coding type 0 (the byte scrambler, by file position) under the post
// office's coding string and key number 0.
//   index: 17-byte entries from offset 12. A name entry is a short string of
//     1..12 upper-case characters in 13 bytes and the LE32 offset of its
//     member record; an identifier entry (first byte 0) follows the name
//     entry of an archived header and holds four LE32 participant numbers
//     (addressee, password block, sender, original sender).
//   data: member records: 'A', LE16 100, method (1 stored, 2 imploded),
//     LE32 CRC-32 of the original bytes, LE32 stored length, LE32 original
//     length, the name (13 bytes, as in the index), then the stored bytes.
// Example: the first member of an empty volume, "A.TXT" stored, 3 bytes
// "abc": index entry 05 'A.TXT' 00.. 0C 00 00 00 at offset 12; data record at
// offset 12: 41 64 00 01 C2 41 24 35 03 00 00 00 03 00 00 00 05 'A.TXT' ...
// 'abc' (before coding).
//
// Appenders write a member before the index entry that names it and lock
// the index from its length at their start to 0x7FFFFFFF. The reader asks
// for that lock without taking it (LockedFrom) and leaves the region being
// appended alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zvtool::archive {

inline constexpr std::uint32_t kVolumeHeaderSize = 12;
inline constexpr std::uint32_t kEntrySize = 17;
inline constexpr std::uint32_t kMemberHeaderSize = 29;
inline constexpr std::uint32_t kNameWidth = 13;  // short string of up to 12 characters
inline constexpr std::uint8_t kMethodStored = 1;
inline constexpr std::uint8_t kMethodImploded = 2;
inline constexpr std::uint32_t kArchivedHeaderSize = 430;
inline constexpr char kFirstPart = '@';

// ---- naming ----------------------------------------------------------------

// "YYYY-MM-DD" (1980-01-01 to 2107-12-31) as a DOS date word.
bool ParseDay(const std::string& text, std::uint16_t& date);
std::string DayText(std::uint16_t date);
// A part given by the user: "@" (the first part) or a letter A to Z in
// either case; false for anything else.
bool ParsePart(const std::string& text, char& part);

// The two files of a volume, in the library's Windows form.
struct VolumeFiles {
  std::uint16_t date = 0;
  char part = kFirstPart;  // '@' or 'A'..'Z'
  std::string data, index;
};
// The volume of `date` and `part` under the archive folder (with or without
// its final backslash).
VolumeFiles VolumeOf(const std::string& archive, std::uint16_t date, char part);
// The volumes of a day of which either file exists, parts in order.
std::vector<VolumeFiles> DayVolumes(const std::string& archive, std::uint16_t date);
// Every volume of the archive: year folders of four digits, month folders
// of two, day files DD[part].dat or .ind; in order of day and part.
std::vector<VolumeFiles> AllVolumes(const std::string& archive);

// ---- reading ---------------------------------------------------------------

struct Entry {
  std::uint32_t at = 0;             // offset of the entry in the index file
  bool identifier = false;          // first byte 0
  std::uint8_t name[kNameWidth] = {};  // name entry: the short string as stored
  std::uint32_t offset = 0;         // name entry: the member record's offset
  std::uint32_t ids[4] = {};        // identifier entry
};

struct MemberHeader {
  std::uint8_t tag = 0;
  std::uint16_t version = 0;
  std::uint8_t method = 0;
  std::uint32_t crc = 0, stored = 0, original = 0;
  std::uint8_t name[kNameWidth] = {};
};

// A volume opened for reading. The files that exist are open; the coding
// string is the session's de-coding string at the time of opening
// (SetFolderDeCodingKey(1) with the post office's record installed).
struct Volume {
  VolumeFiles files;
  int data = -1, index = -1;
  std::int64_t dataSize = -1, indexSize = -1;  // -1: the file is missing
  std::int64_t appendingFrom = -1;             // start of the region an appender holds
  std::uint8_t key[17] = {};                   // short string; empty: stored plain
  Volume() = default;
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;
  ~Volume();
};

// Opens the files of `f` that exist, measures them and asks whether an
// appender is at work. False with the reason when neither can be opened.
bool OpenVolume(const VolumeFiles& f, Volume& v, std::string& why);
// Reads `count` bytes at `pos` of a volume file, decoding them unless
// `plain`; the number of bytes read.
std::size_t ReadAt(const Volume& v, int handle, std::int64_t pos, void* buf, std::size_t count,
                   bool plain = false);
// The fault of a 12-byte volume header, empty when it is sound.
std::string HeaderFault(const std::uint8_t* header, std::size_t got, const char* text, std::uint16_t date);
// The end of the index that no appender is writing: its length, or the
// start of the region an appender holds.
std::int64_t SettledIndexEnd(const Volume& v);
// `limit`, or less: the end of the entries that the data file, by its
// length, can hold members for (a longer index is damaged past it).
std::int64_t AccountedIndexEnd(const Volume& v, std::int64_t limit);
// Hands the whole entries of the index up to AccountedIndexEnd(v, limit) to
// `take`, in order, read in pieces of about 64 KiB (an index may claim
// gigabytes); `take` returns false to stop.
void ForEachEntry(const Volume& v, std::int64_t limit, const std::function<bool(const Entry&)>& take);
// The member header at `offset` of the data file; false when it is cut.
bool ReadMemberHeader(const Volume& v, std::uint32_t offset, MemberHeader& h);
// A short name as text, other bytes as \xNN.
std::string NameText(const std::uint8_t* name);
// The name rules of a member: 1 to 12 characters, none of them a control
// character, '\', '/' or ':', not "." and no "..". False with the reason.
bool SafeMemberName(const std::uint8_t* name, std::string& why);
// Equal names: the same length and the same characters, ASCII letters in
// either case.
bool SameName(const std::uint8_t* a, const std::uint8_t* b);

// ---- decoding --------------------------------------------------------------

// Takes decoded bytes; false stops the decoding.
using ContentSink = std::function<bool(const unsigned char* data, std::size_t size)>;

struct Decoded {
  bool ok = false;
  std::string fault;         // what is wrong, when not ok
  std::int64_t faultAt = 0;  // offset in the data file the fault is found at
  bool sinkStopped = false;  // the sink refused the bytes
  std::uint32_t crc = 0;
  std::uint64_t produced = 0;
};
// Decodes the member whose record starts at `offset` (header `h`), hands
// its bytes to `sink` and checks lengths and CRC against the header.
Decoded DecodeMember(const Volume& v, std::uint32_t offset, const MemberHeader& h, const ContentSink& sink);

// ---- verifying -------------------------------------------------------------

struct Finding {
  std::string file;
  std::int64_t offset = 0;
  std::string text;
};

struct VolumeReport {
  VolumeFiles files;
  std::uint32_t members = 0, identifiers = 0;
  std::uint64_t storedBytes = 0, originalBytes = 0;
  bool appending = false;  // an appender held the index while it was read
  std::vector<Finding> faults, notes;
};
// Checks both headers, every index entry against the data, every member
// decoded with its lengths and CRC, and the identifier entries against the
// archived headers. Reads only.
VolumeReport VerifyVolume(const VolumeFiles& f);

}  // namespace zvtool::archive
