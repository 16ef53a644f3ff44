// Archive volumes: one day's archived consignments in a data file of
// members and an index file naming them, under a part letter when the
// day has more than one volume.
//
// Format notes
//   Folder: archive folder + "%04d\%02d" (year, month); files: "%02d" of the
//   day, the part letter in lower case ('@' and NUL, the first part, add
//   nothing), then ".dat" or ".ind". 8 December 1999, first part:
//   1999\12\08.dat and 1999\12\08.ind; part 'B': 1999\12\08b.dat, 08b.ind.
//   Both files start with a 12-byte volume header, written plainly:
//     0 1 text length 8, 1 8 "QUORVANI" (index) or "QUORVANA" (data),
//     9 1 zero, 10 2 the DOS date word of the day.
//   Everything after the headers is a coded byte stream (coding type 0,
//   the GEM coding string with number 0): the byte at offset p is scrambled
//   at position p, the header bytes included in the count.
//   Index: 17-byte entries from offset 12, in the order appended. A name
//   entry is the member name (short string, 1..12 upper-case characters, in
//   13 bytes) and the 32-bit offset of the member's record in the data file.
//   An identifier entry follows the name entry of every archived header:
//   byte 0 zero, then four 32-bit participant identifiers (Adresat, the
//   record at offset 71, Odesilatel, PuvodniOdesilatel; hexadecimal texts
//   read as numbers). Written last, it marks the consignment whole.
//   Data: members back to back from offset 12, each a 29-byte member header
//     0 1 'A', 1 2 100, 3 1 method (1 stored, 2 imploded), 4 4 CRC-32 of
//     the original bytes, 8 4 stored length, 12 4 original length,
//     16 13 member name as in the index,
//   then the stored length in bytes. An archived consignment header is a
//   stored member "%08lX.ZAS" of its identifier holding the 430-byte record.
//   Example: the index of the first volume of 8 December 1999 starts
//   08 51 55 4F 52 56 41 4E 49 00 88 27 (date word 0x2788).
//
// One volume is open per process at a time (Volume()). Appending (mode 2)
// holds a lock from the index length at the open to the end of the range on
// the index handle; every appender locks to the end, so two appenders of one
// volume always meet. Reading (mode 1) takes no lock; rewriting a header in
// place takes the same lock, from the index length then, for the write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/paths.h"
#include "zvkbx/consign.h"

namespace zv::archive {

// Results of OpenArchive.
inline constexpr int kArchiveOpen = 0;
inline constexpr int kArchiveUnusable = 10;     // a header does not match, or the data file lacks its index
inline constexpr int kArchiveDataFailed = 11;   // the data file cannot be opened
inline constexpr int kArchiveCreateFailed = 12;
inline constexpr int kArchiveHeaderShort = 13;  // a volume header cannot be written in full
inline constexpr int kArchiveMissing = 14;      // no volume, and the mode is not 2
inline constexpr int kArchiveNoMonth = 15;      // the month folder does not exist
inline constexpr int kArchiveNoFolder = 16;     // the archive folder is not configured
inline constexpr int kArchiveBusy = 17;         // the index cannot be opened, or its append region locked

inline constexpr int kModeRewrite = 1;
inline constexpr int kModeAppend = 2;

inline constexpr std::uint32_t kVolumeHeaderSize = 12;
inline constexpr std::uint32_t kIndexEntrySize = 17;
inline constexpr std::uint32_t kMemberHeaderSize = 29;
inline constexpr std::uint32_t kIndexCacheSize = 3400;  // 200 entries
inline constexpr std::uint32_t kMemberNameSize = 13;    // short string of up to 12 characters
inline constexpr std::uint32_t kZasRecordSize = 430;
inline constexpr const char* kIndexText = "QUORVANI";
inline constexpr const char* kDataText = "QUORVANA";

// Member header offsets.
inline constexpr std::size_t kMemberMark = 0;       // 'A'
inline constexpr std::size_t kMemberVersion = 1;    // 16-bit 100
inline constexpr std::size_t kMemberMethod = 3;
inline constexpr std::size_t kMemberCrc = 4;
inline constexpr std::size_t kMemberStored = 8;
inline constexpr std::size_t kMemberOriginal = 12;
inline constexpr std::size_t kMemberName = 16;
inline constexpr std::uint8_t kMemberMarkValue = 'A';
inline constexpr std::uint16_t kMemberVersionValue = 100;
inline constexpr std::uint8_t kMethodStored = 1;
inline constexpr std::uint8_t kMethodImploded = 2;

// Index entry offsets.
inline constexpr std::size_t kEntryName = 0;
inline constexpr std::size_t kEntryOffset = 13;

struct __attribute__((packed)) IndexEntry {
  std::uint8_t Name[kMemberNameSize];  // short string; empty for identifier entries
  std::uint8_t Offset[4];              // little-endian offset of the member record
};
static_assert(sizeof(IndexEntry) == kIndexEntrySize);

struct __attribute__((packed)) IndexCursor {
  IndexEntry Entry;        // the current entry
  std::uint32_t Position;  // file position of the next entry to read
};
static_assert(sizeof(IndexCursor) == 21);

inline std::uint32_t EntryOffset(const IndexEntry& e) {
  return static_cast<std::uint32_t>(e.Offset[0]) | (static_cast<std::uint32_t>(e.Offset[1]) << 8) |
         (static_cast<std::uint32_t>(e.Offset[2]) << 16) | (static_cast<std::uint32_t>(e.Offset[3]) << 24);
}

// The open volume of the process.
struct VolumeState {
  int DataHandle = -1;
  int IndexHandle = -1;
  int Mode = 0;
  std::uint32_t IndexLengthAtOpen = 0;  // roll-back points, measured under the append lock
  std::uint32_t DataLengthAtOpen = 0;
  std::uint32_t LockStart = 0;          // start of the locked region of the index
  std::uint32_t CutLockStart = 0;       // below LockStart: the start of the region locked for a cut back
  char IndexPath[frame::kPathSize] = {};
  void* WorkArea = nullptr;             // the caller's compressor work area
  std::uint16_t DictSize = 4096;
  std::uint16_t LiteralMode = 1;
  std::uint8_t Cache[kIndexCacheSize] = {};
  bool CacheValid = false;
  std::uint32_t CachePosition = 0;      // file position of Cache[0]
  std::uint32_t CacheBytes = 0;
};
VolumeState& Volume();


// True for the part letters: '@' and NUL (the first part) and 'A' .. 'Z'.
bool IsPartLetter(std::uint8_t letter);
// The letter after `letter` ('A' after the first part), 0 past 'Z'.
std::uint8_t NextPartLetter(std::uint8_t letter);
// The letter shown for a part: '@' for NUL, else the letter.
char PartLetterShown(std::uint8_t letter);

// Builds the month folder and the base name of a volume ("...\08b.") from
// the archive folder `folder` (normalised, with its backslash). False when
// they do not fit in a path. A byte that is no part letter names the first
// part.
bool VolumeNames(const char* folder, std::uint16_t date, std::uint8_t part, char* month, char* base);

// Opens the volume of the DOS date word `date` and part `part` in `mode`
// (kModeRewrite or kModeAppend, creating it when missing); `work` is kept
// for the caller. Results kArchive... above; anything but kArchiveOpen
// leaves the volume closed. In mode 2 the open also cuts what a killed
// appender left: an index entry cut short, the entries of a consignment
// after the last identifier entry (its mark of being whole) when they are
// those of one consignment as the archiving writes it, and data past the
// last member the index names; a cut that cannot be made makes the volume
// busy.
int OpenArchive(std::uint16_t date, std::uint8_t part, int mode, void* work);
// Closes the open volume. In mode 2 without `commit`, first cuts both files
// back to their lengths at the open. Nothing happens when none is open.
void CloseArchive(bool commit);

// 0 an entry delivered into the cursor, 1 the end of the index (the name
// emptied). Only whole entries are delivered.
int FirstIndexEntry(IndexCursor& cursor);
int NextIndexEntry(IndexCursor& cursor);

// The archived header of `entry`: 430 bytes at its offset + 29 (bytes read,
// 0 when the member there is not a stored 430-byte member of that name).
std::int32_t ReadArchivedHeader(const IndexEntry& entry, ZAS& record);
// Rewrites it in place and its CRC with it, in one write under the append
// lock (waited for a few seconds); bytes written, 0 when the member there is
// not a stored 430-byte member of that name, the lock is not granted or the
// write fails (the member then reads as before), kHeaderNotWhole when it is
// the header of a consignment an archiving did not finish (at the end of
// the index without its identifier entry, which the next appender cuts).
inline constexpr std::int32_t kHeaderNotWhole = -1;
std::int32_t WriteArchivedHeader(const IndexEntry& entry, const ZAS& record);

// 1 when the two member names (short strings) are equal, ASCII letters
// compared without regard to case; else 0.
int SameMemberName(const std::uint8_t* a, const std::uint8_t* b);

// Appending, for the archiving: the data end, and the index entry written
// at the end of the index (cut back to the entries before it when the write
// falls short). 0 written, -6 short.
std::int32_t DataEnd();
int AppendIndexEntry(const IndexEntry& entry);
// Cuts the data file back to `length` (a member that could not be written
// whole). 0 or -1.
int CutData(std::uint32_t length);

}  // namespace zv::archive
