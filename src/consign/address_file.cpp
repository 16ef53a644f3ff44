/*
 * Reads and writes address files, coded files holding a run of address records, together with a
 * companion file that holds one long name per record. Reading goes either through the handles from
 * OpenAdrFile or through the state filled by LoadAdrFile, which prefers a copy in memory; both end
 * in GetNextAddrInfo3. Each record is taken header first, then body or skip, and both files must
 * advance together, because only its position ties a name to its record. Writing starts with
 * CreateAdrFile and appends with PutAddrInfo. A file that lacks the signature is read as the old
 * format, fixed-size records without headers.
 */
#include "consign/address_file.h"

#include <cstring>
#include <string>

#include "codedfile/coded_file.h"
#include "consign/x400_address.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/site_settings.h"
#include "frame/strings.h"
#include "frame/trace.h"
#include "frame/traced_io.h"
#include "platform/platform.h"

namespace zv::consign {
namespace {

using codedfile::CodedClose;
using codedfile::CodedRead;
using codedfile::CodedSeek;
using codedfile::CodedSize;
using codedfile::CodedTell;
using codedfile::CodedWriteKeep;

// A site signature of exactly three bytes, else the built-in one.
const char* Signature(const char* name, const char* fallback) {
  // Writing and comparing both use exactly kAdrMagicSize bytes, so a site text of another length
  // cannot be used.
  const std::string& s = site::Text(name);
  return s.size() == kAdrMagicSize ? s.c_str() : fallback;
}

int OpenForReading(const char* path) {
  return codedfile::CodedOpen(0, frame::Session().DeCodingType, path, codedfile::kFlagsRead);
}

bool ReadAll(int h, void* dst, std::uint32_t n) {
  // Zero bytes succeed without touching the handle, which is what a type without a body and an
  // empty long name rely on.
  return n == 0 || (h >= 0 && CodedRead(h, dst, n) == static_cast<std::int32_t>(n));
}

bool WriteAll(int h, const void* src, std::uint32_t n) {
  return n == 0 || CodedWriteKeep(h, src, n) == static_cast<std::int32_t>(n);
}

// Bytes from the copy when there is one, else from the handle.
bool Take(AdrFileCopy& copy, int h, void* dst, std::uint32_t n) {
  if (copy.data) {
    // Comparing with the bytes left avoids a sum that could overflow, but needs pos to be no
    // further than size. With size 100 and pos 98, a request for 4 fails and pos stays at 98.
    if (n > copy.size - copy.pos) return false;
    std::memcpy(dst, copy.data + copy.pos, n);
    copy.pos += n;
    return true;
  }
  return ReadAll(h, dst, n);
}

bool TakeWord(AdrFileCopy& copy, int h, std::uint16_t& v) {
  std::uint8_t b[2];
  if (!Take(copy, h, b, 2)) return false;
  v = frame::GetLE16(b);
  return true;
}

// Reads the whole coded file `h` into a new copy; false (nothing kept)
// when it does not read whole. `ok` is false only for an incomplete read;
// a failed allocation leaves `copy` empty with `ok` true.
bool LoadCopy(int h, std::uint32_t size, AdrFileCopy& copy) {
  copy = AdrFileCopy{};
  auto* data = static_cast<std::uint8_t*>(frame::TracedAlloc(size));
  // Returning true with no data tells LoadAdrFile to keep the handle open and read from it
  // instead.
  if (!data) return true;
  std::uint32_t total = 0;
  while (total < size) {
    std::uint32_t want = size - total < kAdrLoadChunk ? size - total : kAdrLoadChunk;
    std::int32_t got = CodedRead(h, data + total, want);
    if (got > 0) total += static_cast<std::uint32_t>(got);
    if (got != static_cast<std::int32_t>(want)) break;
  }
  if (total != size) {
    frame::TracedFree(data);
    return false;
  }
  copy.data = data;
  copy.size = size;
  return true;
}

void FreeCopy(AdrFileCopy& copy) {
  if (copy.data) frame::TracedFree(copy.data);
  copy = AdrFileCopy{};
}

// The long name: a length byte and that many characters.
bool TakeLongName(AdrFileCopy& copy, int h, std::uint8_t* longName) {
  std::uint8_t n;
  // The buffer needs 256 bytes: the length byte and up to 255 characters. The length is stored
  // only after the characters are in.
  if (!Take(copy, h, &n, 1) || !Take(copy, h, longName + 1, n)) return false;
  longName[0] = n;
  return true;
}

// X.400 addresses never get here, as the callers branch on that type first. Other unlisted types
// have no body, so only their header is written or read.
std::uint32_t BodySize(std::uint16_t type) {
  switch (type) {
    case kAdrParticipant:
      return kUcastnikSize;
    case kAdrMhs:
    case kAdrInternet:
      return kAdrStringBodySize;
    default:
      return 0;
  }
}

}  // namespace

const char* AdrSignature() { return Signature("address_file.signature", "ADR"); }
const char* Ad3Signature() { return Signature("address_file.long_name_signature", "AD3"); }

// Replaces the last character of the path, so "LIST.ADR" gives "LIST.AD3"; an empty path stays
// empty. The buffer must hold kPathSize bytes.
char* CompanionPath(char* out, const char* path) {
  frame::CopyText(out, path, frame::kPathSize);
  std::size_t n = std::strlen(out);
  if (n > 0) out[n - 1] = '3';
  return out;
}

std::uint8_t OpenAdrFile(const char* path, int& adr, int& ad3, bool& newFormat, bool withCompanion) {
  ad3 = -1;
  newFormat = false;
  adr = OpenForReading(path);
  if (adr < 0) {
    // The error code is fetched before tracing, since the trace call could change it.
    int err = platform::Error();
    frame::TraceLine(512, "Chyba pri otevreni ADR: '%s', errno=%d\n", path, err);
    return static_cast<std::uint8_t>(err);
  }
  char magic[kAdrMagicSize];
  if (!ReadAll(adr, magic, kAdrMagicSize)) {
    CodedClose(adr);
    adr = -1;
    return kAdrBadFile;
  }
  newFormat = std::memcmp(magic, AdrSignature(), kAdrMagicSize) == 0;
  // Without the signature, the bytes just read belong to the first old record, so reading starts
  // over.
  if (!newFormat) CodedSeek(adr, 0);
  if (!withCompanion) return 0;
  char companion[frame::kPathSize];
  ad3 = OpenForReading(CompanionPath(companion, path));
  // A companion that does not open is no error. The caller has to look at ad3 before asking for
  // long names, because GetAddrInfo with withCompanion set returns 1 on a negative handle.
  if (ad3 < 0) return 0;
  if (!ReadAll(ad3, magic, kAdrMagicSize)) {
    CodedClose(ad3);
    CodedClose(adr);
    ad3 = adr = -1;
    return kAdrBadFile;
  }
  return 0;
}

std::uint8_t LoadAdrFile(const char* path, AdrReadState& st) {
  // The old copies and handles are overwritten, not released, so a state in use must go through
  // ReleaseAdrState first. hasCompanion is an input and is kept.
  st.adrCopy = AdrFileCopy{};
  st.ad3Copy = AdrFileCopy{};
  st.adr = st.ad3 = -1;
  st.newFormat = false;
  st.adr = OpenForReading(path);
  if (st.adr < 0) {
    int err = platform::Error();
    frame::TraceLine(512, "Chyba pri otevreni ADR: '%s', errno=%d\n", path, err);
    return static_cast<std::uint8_t>(err);
  }
  std::int32_t size = CodedSize(st.adr);
  if (size < static_cast<std::int32_t>(kAdrMagicSize) || !LoadCopy(st.adr, static_cast<std::uint32_t>(size), st.adrCopy)) {
    CodedClose(st.adr);
    st.adr = -1;
    return kAdrBadFile;
  }
  if (st.adrCopy.data) {
    // From here the copy serves all reads, and the handle is no longer needed.
    CodedClose(st.adr);
    st.adr = -1;
  } else {
    CodedSeek(st.adr, 0);
  }
  char magic[kAdrMagicSize];
  if (!Take(st.adrCopy, st.adr, magic, kAdrMagicSize)) {
    ReleaseAdrState(st);
    return kAdrBadFile;
  }
  st.newFormat = std::memcmp(magic, AdrSignature(), kAdrMagicSize) == 0;
  if (!st.newFormat) {
    if (st.adrCopy.data)
      st.adrCopy.pos = 0;
    else
      CodedSeek(st.adr, 0);
  }
  if (!st.hasCompanion) return 0;

  char companion[frame::kPathSize];
  st.ad3 = OpenForReading(CompanionPath(companion, path));
  if (st.ad3 < 0) return 0;
  std::int32_t csize = CodedSize(st.ad3);
  if (csize < static_cast<std::int32_t>(kAdrMagicSize) || !LoadCopy(st.ad3, static_cast<std::uint32_t>(csize), st.ad3Copy)) {
    // Unlike in OpenAdrFile, an unreadable companion does not fail the load; the main file stays
    // usable and ad3 is just marked closed.
    CodedClose(st.ad3);
    st.ad3 = -1;
    return 0;
  }
  if (st.ad3Copy.data) {
    CodedClose(st.ad3);
    st.ad3 = -1;
    st.ad3Copy.pos = kAdrMagicSize;
  } else {
    CodedSeek(st.ad3, 0);
    if (!ReadAll(st.ad3, magic, kAdrMagicSize)) {
      CodedClose(st.ad3);
      st.ad3 = -1;
    }
  }
  return 0;
}

// Resets what it releases, so a second call finds nothing left to free or close.
void ReleaseAdrState(AdrReadState& st) {
  FreeCopy(st.adrCopy);
  FreeCopy(st.ad3Copy);
  if (st.adr >= 0) CodedClose(st.adr);
  if (st.ad3 >= 0) CodedClose(st.ad3);
  st.adr = st.ad3 = -1;
}

// A failure after the main file is open closes and removes whatever was created, so no half-made
// pair remains and both handles end up negative.
int CreateAdrFile(const char* path, int& adr, int& ad3) {
  std::uint8_t type = frame::Session().CodingType;
  ad3 = -1;
  adr = codedfile::CodedOpen(1, type, path, codedfile::kFlagsReadWriteCreateTruncate);
  if (adr < 0) return kAdrWriteFailed;
  if (!WriteAll(adr, AdrSignature(), kAdrMagicSize)) {
    CodedClose(adr);
    platform::RemoveFile(path);
    adr = -1;
    return kAdrMagicNotWritten;
  }
  char companion[frame::kPathSize];
  CompanionPath(companion, path);
  ad3 = codedfile::CodedOpen(1, type, companion, codedfile::kFlagsWriteCreateTruncate);
  if (ad3 < 0) {
    CodedClose(adr);
    platform::RemoveFile(path);
    adr = -1;
    return kAdrWriteFailed;
  }
  if (!WriteAll(ad3, Ad3Signature(), kAdrMagicSize)) {
    CodedClose(adr);
    CodedClose(ad3);
    platform::RemoveFile(path);
    platform::RemoveFile(companion);
    adr = ad3 = -1;
    return kAdrMagicNotWritten;
  }
  return 0;
}

int PutAddrInfo(int adr, int ad3, const void* body, std::uint16_t type, std::uint16_t flags,
                const char* longName) {
  std::uint8_t word[2];
  frame::PutLE16(word, type);
  if (!WriteAll(adr, word, 2)) return kAdrWriteFailed;
  // The body length is not known yet, so p remembers where its word lies and a zero holds the
  // place.
  std::int32_t p = CodedTell(adr);
  frame::PutLE16(word, 0);
  if (!WriteAll(adr, word, 2)) return kAdrWriteFailed;
  frame::PutLE16(word, flags);
  if (!WriteAll(adr, word, 2)) return kAdrWriteFailed;
  if (type == kAdrX400) {
    if (!WriteX400Address(adr, *static_cast<const X400Address*>(body))) return kAdrWriteFailed;
  } else if (!WriteAll(adr, body, BodySize(type))) {
    return kAdrWriteFailed;
  }
  std::int32_t e = CodedTell(adr);
  // The 4 covers the length and flags words. For the first record p is 5 (signature 3, type 2) and
  // the body starts at 9; a 100-byte body ends at 109, and 109 - 5 - 4 = 100.
  auto length = static_cast<std::uint16_t>(e - p - 4);
  frame::PutLE16(word, length);
  CodedSeek(adr, p);
  if (!WriteAll(adr, word, 2)) return kAdrWriteFailed;
  // Patching left the position just after the length word; without this seek the next record would
  // overwrite the body.
  CodedSeek(adr, p + 4 + length);
  // A long name that is not written would put every later name beside the
  // wrong record: that is a failed write too.
  std::size_t n = longName ? std::strlen(longName) : 0;
  // A name of 255 characters is stored whole; one of 256 or more is stored as empty, not cut. A
  // null name also writes its zero byte, which keeps the names in step.
  std::uint8_t len = n < 256 ? static_cast<std::uint8_t>(n) : 0;
  if (!WriteAll(ad3, &len, 1) || !WriteAll(ad3, longName, len)) return kAdrWriteFailed;
  return 0;
}

// The empty copy makes TakeWord read from the handle. The words lie in the file as type, length,
// flags, unlike the parameter order. An old file has no header, so one is made up until the
// position reaches the end; 1 stands for both end and failure.
int GetAddrHeader(int adr, bool newFormat, std::uint16_t& type, std::uint16_t& flags, std::uint16_t& length) {
  AdrFileCopy none;
  if (newFormat)
    return TakeWord(none, adr, type) && TakeWord(none, adr, length) && TakeWord(none, adr, flags) ? 0 : 1;
  if (adr < 0 || CodedTell(adr) >= CodedSize(adr)) return 1;
  type = kAdrParticipant;
  flags = 0;
  length = kAdrOldRecordSize;
  return 0;
}

int GetNextAddrHeader(AdrReadState& st, std::uint16_t& type, std::uint16_t& flags, std::uint16_t& length) {
  if (st.newFormat)
    return TakeWord(st.adrCopy, st.adr, type) && TakeWord(st.adrCopy, st.adr, length) &&
                   TakeWord(st.adrCopy, st.adr, flags)
               ? 0
               : 1;
  if (st.adrCopy.data) {
    if (st.adrCopy.pos >= st.adrCopy.size) return 1;
  } else if (st.adr < 0 || CodedTell(st.adr) >= CodedSize(st.adr)) {
    return 1;
  }
  type = kAdrParticipant;
  flags = 0;
  length = kAdrOldRecordSize;
  return 0;
}

// Wraps the caller's handles in a temporary state without copies, so both ways of reading share
// one body reader; the handles are left open.
int GetAddrInfo(int adr, int ad3, bool newFormat, std::uint16_t type, std::uint8_t* body, bool withCompanion,
                std::uint8_t* longName) {
  AdrReadState st;
  st.adr = adr;
  st.ad3 = ad3;
  st.newFormat = newFormat;
  st.hasCompanion = withCompanion;
  return GetNextAddrInfo3(st, type, body, longName);
}

// Must follow the header call that supplied type, since the bytes taken depend on the type and not
// on the stored length. The body is read before the name, and longName is left empty on failure.
int GetNextAddrInfo3(AdrReadState& st, std::uint16_t type, std::uint8_t* body, std::uint8_t* longName) {
  longName[0] = 0;
  if (!st.newFormat) {
    if (!Take(st.adrCopy, st.adr, body, kAdrOldRecordSize)) return 1;
  } else if (type == kAdrX400) {
    if (!LoadX400Address(st, *reinterpret_cast<X400Address*>(body))) return 1;
  } else if (!Take(st.adrCopy, st.adr, body, BodySize(type))) {
    return 1;
  }
  if (st.hasCompanion && !TakeLongName(st.ad3Copy, st.ad3, longName)) {
    longName[0] = 0;
    return 1;
  }
  return 0;
}

// Call it right after the header, with adr at the start of the body. A name of 5 characters moves
// ad3 on by 6 bytes.
void SkipAddrInfo(int adr, int ad3, std::uint16_t length, bool withCompanion) {
  CodedSeek(adr, CodedTell(adr) + length);
  if (!withCompanion) return;
  std::uint8_t n;
  if (ReadAll(ad3, &n, 1)) CodedSeek(ad3, CodedTell(ad3) + n);
}

bool LoadX400Address(AdrReadState& st, X400Address& a) {
  if (!st.adrCopy.data) return ReadX400Address(st.adr, a);
  std::size_t used = 0;
  bool ok = DecodeX400Address(st.adrCopy.data + st.adrCopy.pos, st.adrCopy.size - st.adrCopy.pos, used, a);
  // The position moves by what the decoder reports as used, even when decoding fails.
  st.adrCopy.pos += static_cast<std::uint32_t>(used);
  return ok;
}

// Tests the record flags r against the filter f: bit 0x08 of f opens the combined test, and bits
// 0x01, 0x40 and 0x80 can each admit a record on their own. With f 0x0A, r 0x02 passes, while 0x00
// and 0x03 do not.
bool JeVAdrFile(std::uint8_t f, std::uint8_t r) {
  bool base = false;
  if (f & 0x08) {
    // These two refusals are final and skip the alternatives below: r 0x11 passes with f 0x01, but
    // not with f 0x09.
    if ((r & 0x10) && !(f & 0x40)) return false;
    if ((r & 0x08) && !(f & 0x20)) return false;
    // Bit 0x10 of f demands that r lacks 0x04 and overrides bit 0x04 of f, which demands that r
    // has it.
    bool third = (f & 0x10) ? !(r & 0x04) : (!(f & 0x04) || (r & 0x04));
    base = !(r & 0x01) && (!(f & 0x02) || (r & 0x02)) && third;
  }
  return base || ((f & 0x01) && (r & 0x01)) || ((f & 0x40) && (r & 0x10)) ||
         ((f & 0x80) && !(r & (0x01 | 0x02 | 0x10)));
}

}  // namespace zv::consign
