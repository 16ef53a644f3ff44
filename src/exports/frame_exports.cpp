// The session, memory, logo, path and checksum exports.
#include <cstdlib>
#include <cstring>

#include "frame/crc32.h"
#include "frame/logo.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "frame/traced_io.h"
#include "platform/platform.h"
#include "zvkbx/frame.h"
#include "zvkbx/version.h"

using zv::frame::Session;
using zv::frame::SetField;
using zv::frame::ShortToC;
using zv::frame::strC2Pascal;

namespace {

// Byte size of the block that zvNewextGEM allocates.
inline constexpr std::size_t kGemRecordSize = 16287;

// Common path of the text setters: the counted string becomes zero-terminated text, which SetField
// stores within the size of the field. The returned pointer is the session field itself, not a
// copy, so a later set changes what it shows. The callers take the size with sizeof, which is
// right only while the fields are arrays.
char* SetText(char* field, std::size_t size, const unsigned char* s) {
  char text[256];
  ShortToC(text, s);
  SetField(field, size, text);
  return field;
}

}  // namespace

extern "C" {

uint8_t ZVKBX_CALL zvMailType(void) { return static_cast<uint8_t>(Session().MailType & 0xFF); }
uint16_t ZVKBX_CALL zvSetMailType(uint32_t type) { return Session().MailType = static_cast<uint16_t>(type & 0xFF); }
unsigned char* ZVKBX_CALL zvUserName(unsigned char* out) { return strC2Pascal(out, Session().UserName); }
char* ZVKBX_CALL zvSetUserName(const unsigned char* s) { return SetText(Session().UserName, sizeof Session().UserName, s); }
unsigned char* ZVKBX_CALL zvUserFullName(unsigned char* out) { return strC2Pascal(out, Session().UserFullName); }
char* ZVKBX_CALL zvSetUserFullName(const unsigned char* s) {
  return SetText(Session().UserFullName, sizeof Session().UserFullName, s);
}
uint32_t ZVKBX_CALL zvUserID(void) { return Session().UserID; }
uint32_t ZVKBX_CALL zvSetUserID(uint32_t id) { return Session().UserID = id; }
unsigned char* ZVKBX_CALL zvSupportPath(unsigned char* out) { return strC2Pascal(out, Session().SupportPath); }
char* ZVKBX_CALL zvSetSupportPath(const unsigned char* s) {
  return SetText(Session().SupportPath, sizeof Session().SupportPath, s);
}
unsigned char* ZVKBX_CALL zvSpousteciPath(unsigned char* out) { return strC2Pascal(out, Session().SpousteciPath); }
char* ZVKBX_CALL zvSetSpousteciPath(const unsigned char* s) {
  return SetText(Session().SpousteciPath, sizeof Session().SpousteciPath, s);
}
unsigned char* ZVKBX_CALL zvRMUserPassword(unsigned char* out) { return strC2Pascal(out, Session().RMUserPassword); }
char* ZVKBX_CALL zvSetRMUserPassword(const unsigned char* s) {
  return SetText(Session().RMUserPassword, sizeof Session().RMUserPassword, s);
}
void* ZVKBX_CALL zvextGEM(void) { return Session().extGEM; }
void* ZVKBX_CALL zvSetextGEM(void* gem) { return Session().extGEM = static_cast<uint8_t*>(gem); }
void* ZVKBX_CALL zvNewextGEM(void) { return zv::frame::TracedAlloc(kGemRecordSize); }
uint32_t ZVKBX_CALL zvSetMesgWin(uint32_t handle, uint16_t no) {
  Session().MesgWinNo = no;
  return Session().MesgWinHandle = handle;
}
uint32_t ZVKBX_CALL zvMesgWinHandle(void) { return Session().MesgWinHandle; }
uint16_t ZVKBX_CALL zvMesgWinNo(void) { return Session().MesgWinNo; }
uint8_t ZVKBX_CALL zvSetUUEncodeFiles(uint32_t flag) { return Session().UUEncodeFiles = static_cast<uint8_t>(flag); }
uint8_t ZVKBX_CALL zvUUEncodeFiles(void) { return Session().UUEncodeFiles; }
char* ZVKBX_CALL zvSetExtendedErrorInfo(const unsigned char* s) {
  return SetText(Session().ExtendedErrorInfo, sizeof Session().ExtendedErrorInfo, s);
}
unsigned char* ZVKBX_CALL zvExtendedErrorInfo(unsigned char* out) { return strC2Pascal(out, Session().ExtendedErrorInfo); }
uint32_t ZVKBX_CALL zvSetRMDatumSeznamu(uint32_t value) { return Session().RMDatumSeznamu = value; }
uint32_t ZVKBX_CALL zvRMDatumSeznamu(void) { return Session().RMDatumSeznamu; }
uint32_t ZVKBX_CALL zvSetServerMode(void) { return Session().ServerMode = 1; }
uint8_t ZVKBX_CALL zvSetCodingType(uint32_t type) { return Session().CodingType = static_cast<uint8_t>(type); }
uint8_t ZVKBX_CALL zvGetCodingType(void) { return Session().CodingType; }
uint8_t ZVKBX_CALL zvSetDeCodingType(uint32_t type) { return Session().DeCodingType = static_cast<uint8_t>(type); }
uint8_t ZVKBX_CALL zvGetDeCodingType(void) { return Session().DeCodingType; }
int32_t ZVKBX_CALL zvIOResult(void) {
  int32_t r = Session().IOResult;
  Session().IOResult = 0;
  return r;
}

void ZVKBX_CALL zvGetMem(void** p, uint32_t size) { *p = std::malloc(size == 0 ? 1 : size); }
void ZVKBX_CALL zvFreeMem(void* p) { zv::frame::TracedFree(p); }
void ZVKBX_CALL zvMailLogo(void* out) { std::memcpy(out, zv::frame::kMailLogo, zv::frame::kMailLogoSize); }

unsigned char* ZVKBX_CALL zvDosPath(const unsigned char* in, unsigned char* out) {
  char path[256];
  ShortToC(path, in);
  if (path[0] != '\0') {
    char norm[zv::frame::kPathSize];
    zv::frame::NormalizePath(norm, path);
    return strC2Pascal(out, norm);
  }
  return strC2Pascal(out, path);
}

unsigned char* ZVKBX_CALL zvNetPath(const unsigned char* in, unsigned char* out) {
  char path[256];
  ShortToC(path, in);
  char net[zv::frame::kPathSize];
  zv::frame::NetPath(path, net);
  return strC2Pascal(out, net);
}

int32_t ZVKBX_CALL zvIsNetPath(const unsigned char* path) {
  unsigned char net[256];
  zvNetPath(path, net);
  return net[0] >= 2 && net[1] == '\\' && net[2] == '\\' ? 1 : 0;
}

uint32_t ZVKBX_CALL zvCRC32(const void* buf, const uint16_t* len, const uint32_t* crc) {
  return zv::frame::CrcUpdate(*crc, buf, *len);
}

void ZVKBX_CALL zvkbxSetPumpCallback(zvkbxPumpCallback callback, void* context) {
  zv::platform::SetPumpCallback(callback, context);
}

uint32_t ZVKBX_CALL zvkbxVersion(void) { return ZVKBX_VERSION; }

}  // extern "C"
