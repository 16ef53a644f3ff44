// Address files of a consignment (.adr, and .afr for a forwarded one) and
// their long-name companions (.ad3, .af3), read and written through the
// coded file store: reading with the session DeCodingType and de-coding
// keys, writing with CodingType and the coding keys.
//
// Format notes.
//   New format: the magic "ADR", then records back to back:
//     type u16 | length u16 | flags u16 | body
//   type 0: a 71-byte UcastnikPosty; 1: a serialized X400Address
//   (x400_address.h); 2 (MHS) and 3 (Internet): 256 bytes holding one short
//   string; other types: no body. `length` counts the body only and serves
//   only to skip a record: readers take the body's size from its type.
//   Flags: only the low byte counts; 0x01 marks the sender's own address.
//   Old format (no magic): 72-byte records, a UcastnikPosty and one ignored
//   byte, each taken as type 0, flags 0, length 72.
//   Companion: the address file's path with its last character "3"; the
//   magic "AD3" (skipped unread), then one short string (long name) per
//   record in the same order; an empty name is one zero byte. Optional for
//   readers.
// Example: "ADR" 00 00 47 00 01 00 <71 bytes> is one participant record
// (type 0, length 71, flags 0x01); its companion "AD3" 04 "Jana".
#pragma once

#include <cstddef>
#include <cstdint>

#include "zvkbx/consign.h"

namespace zv::consign {

inline constexpr std::uint16_t kAdrParticipant = 0;
inline constexpr std::uint16_t kAdrX400 = 1;
inline constexpr std::uint16_t kAdrMhs = 2;
inline constexpr std::uint16_t kAdrInternet = 3;
inline constexpr std::uint16_t kAdrFlagSender = 0x01;  // the sender's own address

inline constexpr std::size_t kAdrMagicSize = 3;
inline constexpr std::size_t kAdrOldRecordSize = 72;
inline constexpr std::size_t kAdrStringBodySize = 256;
// A body buffer that holds the body of any record type.
inline constexpr std::size_t kAdrBodyBufferSize = 2821;
// The largest read of one call when a whole file is loaded.
inline constexpr std::uint32_t kAdrLoadChunk = 32767;

// Results of the record-level operations.
inline constexpr std::uint8_t kAdrBadFile = 0xFF;     // shorter than its magic, or not fully read
inline constexpr int kAdrWriteFailed = 1;
inline constexpr int kAdrMagicNotWritten = 101;

// The magic bytes, site settings "address_file.signature" and
// "address_file.long_name_signature" (defaults "ADR" and "AD3").
const char* AdrSignature();
const char* Ad3Signature();

// The companion's path: `path` with its last character replaced by '3'
// (out: kPathSize bytes).
char* CompanionPath(char* out, const char* path);

// One file's whole content in memory and the reading position in it.
struct AdrFileCopy {
  std::uint8_t* data = nullptr;  // traced allocation, or null
  std::uint32_t size = 0;
  std::uint32_t pos = 0;
};

// One reading by ReadADRFileXX. A file with a copy is already closed
// (handle -1) and is read from the copy.
struct AdrReadState {
  int adr = -1;                   // address-file handle
  int ad3 = -1;                   // companion handle
  bool newFormat = false;
  bool hasCompanion = false;      // the companion exists: long names are read
  AdrFileCopy adrCopy;
  AdrFileCopy ad3Copy;
};

// Opens the address file for reading and reads its magic; with
// `withCompanion` also the companion (when that cannot be opened, `ad3` is
// -1 and 0 is returned). 0; the low byte of the error number when the file
// cannot be opened ("Chyba pri otevreni ADR: '%s', errno=%d", category 512);
// 0xFF when a file is shorter than its magic (both are then closed).
std::uint8_t OpenAdrFile(const char* path, int& adr, int& ad3, bool& newFormat, bool withCompanion);

// Opens and reads the address file, and its companion when
// st.hasCompanion, into whole-file copies where memory allows. Results as
// OpenAdrFile; 0xFF also when the address file cannot be read whole. A
// companion that cannot be opened or read is left unread (its long names
// then fail), not an error here.
std::uint8_t LoadAdrFile(const char* path, AdrReadState& st);
// Frees the copies and closes the handles still open.
void ReleaseAdrState(AdrReadState& st);

// Creates the address file and its companion, writing both magics. 0; 1
// when a file cannot be created; 101 when a magic cannot be written. On
// failure nothing is left behind.
int CreateAdrFile(const char* path, int& adr, int& ad3);

// Appends a record (type, flags, the body of the type) to the address file
// and the long name (zero-terminated; 256 characters or more store an empty
// name) to the companion. 0, or 1 on a short write.
int PutAddrInfo(int adr, int ad3, const void* body, std::uint16_t type, std::uint16_t flags,
                const char* longName);

// The next record's header. New format: type, length and flags read from
// the file; old format: type 0, flags 0, length 72 while bytes remain. 0,
// or 1 at the end or on a short read.
int GetAddrHeader(int adr, bool newFormat, std::uint16_t& type, std::uint16_t& flags, std::uint16_t& length);
int GetNextAddrHeader(AdrReadState& st, std::uint16_t& type, std::uint16_t& flags, std::uint16_t& length);

// The body of a record of `type` into `body` (kAdrBodyBufferSize bytes)
// and, with the companion, its long name into `longName` (a 256-byte short
// string, emptied first). 0, or 1 on a short read, an X.400 body that does
// not read, or a long name that is missing.
int GetAddrInfo(int adr, int ad3, bool newFormat, std::uint16_t type, std::uint8_t* body, bool withCompanion,
                std::uint8_t* longName);
int GetNextAddrInfo3(AdrReadState& st, std::uint16_t type, std::uint8_t* body, std::uint8_t* longName);

// Skips a record body of `length` bytes and, with the companion, its long
// name.
void SkipAddrInfo(int adr, int ad3, std::uint16_t length, bool withCompanion);

// Reads a serialized X400Address at the state's position, from the copy
// when there is one. True when complete.
bool LoadX400Address(AdrReadState& st, X400Address& a);

// The record filter: `selection` is the low byte of the selection word,
// `flags` the low byte of the record flags. True to select.
bool JeVAdrFile(std::uint8_t selection, std::uint8_t flags);

}  // namespace zv::consign
