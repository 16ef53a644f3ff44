// The coding-string, untyped-file and password-sealing exports.
#include <cstdint>
#include <cstring>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "codedfile/password_seal.h"
#include "frame/session.h"
#include "platform/platform.h"
#include "zvkbx/codedfile.h"

namespace cf = zv::codedfile;
using zv::frame::Session;

namespace {

// The caller's file variable: the handle at 0, the zero-terminated name at
// 72 (260 bytes). Accessed byte-wise: the record lies in the caller's memory
// at any alignment.
constexpr std::size_t kFileVarHandle = 0;
constexpr std::size_t kFileVarName = 72;
constexpr std::size_t kFileVarNameSize = 260;

// Copied with memcpy because the file variable may be unaligned, where a direct 32-bit read would
// be undefined.
int HandleOf(const void* f) {
  std::int32_t h;
  std::memcpy(&h, static_cast<const std::uint8_t*>(f) + kFileVarHandle, sizeof h);
  return h;
}

void Open(void* f, int for_writing, std::uint8_t type, int flags) {
  const char* field = static_cast<const char*>(f) + kFileVarName;
  // A name may fill all 260 bytes of the field without a terminator, so the copy has one byte
  // more.
  char name[kFileVarNameSize + 1];
  std::size_t n = strnlen(field, kFileVarNameSize);
  std::memcpy(name, field, n);
  name[n] = '\0';
  std::int32_t h = cf::CodedOpen(for_writing, type, name, flags);
  // The handle is stored even when the open failed, so the file variable then holds -1 rather than
  // an earlier handle.
  std::memcpy(static_cast<std::uint8_t*>(f) + kFileVarHandle, &h, sizeof h);
  Session().IOResult = h == -1 ? zv::platform::Error() : 0;
}

}  // namespace

extern "C" {

void ZVKBX_CALL zvSetCodingStr(const unsigned char* s, int32_t n) { cf::SetCodingStr(s, n); }
void ZVKBX_CALL zvSetDeCodingStr(const unsigned char* s, int32_t n) { cf::SetDeCodingStr(s, n); }
void ZVKBX_CALL zvSetDeCodingStr0(const unsigned char* s, int32_t n) { cf::SetDeCodingStr0(s, n); }
void ZVKBX_CALL zvSetDeCodingStrDirect(const unsigned char* s) { cf::SetDeCodingStrDirect(s); }
unsigned char* ZVKBX_CALL zvGetDeCodingStrDirect(unsigned char* out) {
  cf::GetDeCodingStrDirect(out);
  return out;
}

void ZVKBX_CALL zvRewrite1(void* f, uint32_t) { Open(f, 1, Session().CodingType, cf::kFlagsReadWriteCreateTruncate); }
void ZVKBX_CALL zvRewrite2(void* f, uint32_t) { Open(f, 1, Session().CodingType, cf::kFlagsReadWriteCreateTruncate); }
void ZVKBX_CALL zvReset2(void* f, uint32_t, uint32_t forWriting) {
  if (forWriting & 0xFF)
    Open(f, 1, Session().CodingType, cf::kFlagsReadWrite);
  else
    Open(f, 0, Session().DeCodingType, cf::kFlagsRead);
}
void ZVKBX_CALL zvReset3(void* f, uint32_t) { Open(f, 1, Session().CodingType, cf::kFlagsReadWrite); }

void ZVKBX_CALL zvBlockRead1(void* f, void* buffer, uint32_t count, uint32_t* done) {
  std::int32_t r = cf::CodedRead(HandleOf(f), buffer, count);
  if (r == -1) {
    *done = 0;
    Session().IOResult = zv::platform::Error();
  } else {
    *done = static_cast<uint32_t>(r);
    Session().IOResult = 0;
  }
}

void ZVKBX_CALL zvBlockWrite1(void* f, void* buffer, uint32_t count, uint32_t* done) {
  std::int32_t w = cf::CodedWrite(HandleOf(f), buffer, count);
  *done = w < 0 ? 0 : static_cast<uint32_t>(w);
}

void ZVKBX_CALL zvBlockWrite2(void* f, const void* buffer, uint32_t count, uint32_t* done) {
  std::int32_t w = cf::CodedWriteKeep(HandleOf(f), buffer, count);
  *done = w < 0 ? 0 : static_cast<uint32_t>(w);
}

void ZVKBX_CALL zvSeek1(void* f, int32_t position) {
  std::int32_t r = cf::CodedSeek(HandleOf(f), position);
  // A seek to -1 returns -1 because it failed, not because it arrived.
  Session().IOResult = r == position && r >= 0 ? 0 : zv::platform::Error();
}

int32_t ZVKBX_CALL zvFilePos1(void* f) {
  std::int32_t r = cf::CodedTell(HandleOf(f));
  Session().IOResult = r == -1 ? zv::platform::Error() : 0;
  return r;
}

int32_t ZVKBX_CALL zvFileSize1(void* f) { return cf::CodedSize(HandleOf(f)); }
int32_t ZVKBX_CALL zvTruncate1(void* f) { return cf::CodedTruncate(HandleOf(f)); }
uint8_t ZVKBX_CALL zvEof1(void* f) { return cf::CodedEof(HandleOf(f)) ? 1 : 0; }
int32_t ZVKBX_CALL zvClose1(void* f) { return cf::CodedClose(HandleOf(f)); }
uint8_t ZVKBX_CALL zvWriteString1(void* f, const unsigned char* s) { return cf::CodedWriteShortString(HandleOf(f), s) ? 1 : 0; }

void ZVKBX_CALL zvHesloDoZASu(void* record, unsigned char* password) {
  cf::SealPassword(static_cast<std::uint8_t*>(record), password);
}

unsigned char* ZVKBX_CALL zvHesloZeZASu(const void* record, unsigned char* out) {
  cf::UnsealPassword(static_cast<const std::uint8_t*>(record), out);
  return out;
}

}  // extern "C"
