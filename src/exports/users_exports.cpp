// The user registry, gateway address and NetWare exports.
#include <cstring>

#include "frame/short_string.h"
#include "frame/traced_io.h"
#include "users/address_directory.h"
#include "users/netware.h"
#include "users/netware_services.h"
#include "users/user_registry.h"
#include "platform/platform.h"
#include "zvkbx/users.h"

using zv::frame::strC2Pascal;
using zv::users::NetWare;

namespace {

// A short-string argument as zero-terminated text: a traced heap copy
// turned into text in place and released when the call is done. Secrets
// (passwords) are wiped before the copy goes back to the heap. When the
// heap has no room the text is made in a buffer of the call instead, so a
// service never sees an empty name or password in place of the caller's.
struct TextArg {
  // The length is saved from s because the conversion in place overwrites the count byte of the
  // copy, and the destructor still needs it.
  explicit TextArg(const unsigned char* s, bool secret = false)
      : copy(zv::frame::DupShortString(s)), length(s[0]), wipe(secret) {
    if (copy) {
      // Source and target are the same block: the characters move down over the count byte and the
      // zero takes the place freed at the end. The bytes 2, 'A', 'B' become 'A', 'B', 0, so the
      // text needs no more room than the counted string.
      zv::frame::ShortToC(reinterpret_cast<char*>(copy), copy);
    } else {
      zv::frame::ShortToC(fallback, s);
    }
  }
  ~TextArg() {
    // Volatile keeps the compiler from dropping the zero writes as useless just before the memory
    // is given up.
    volatile unsigned char* p = copy ? copy : reinterpret_cast<unsigned char*>(fallback);
    // The loop includes index length, so an 8-character password clears 9 bytes, the characters
    // and the place after them. It must run before the block is freed.
    if (wipe)
      for (std::size_t i = 0; i <= length; ++i) p[i] = 0;
    if (copy) zv::frame::TracedFree(copy);
  }
  // A copied object would hold the same heap pointer, and both destructors would free it.
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;
  const char* text() const { return copy ? reinterpret_cast<const char*>(copy) : fallback; }

  // Null when the heap copy failed; text(), the wipe and the release all use this to tell which
  // buffer is in use.
  unsigned char* copy;
  std::size_t length;
  bool wipe;
  // Holds the longest counted string, 255 characters, and its terminating zero.
  char fallback[256] = {};
};

// The name of a name service in the caller's buffer as a short string.
unsigned char* NameResult(unsigned char* out, char* name, bool question_if_empty) {
  // Ends the text even if a service filled the whole buffer, so the conversion cannot run past it.
  // name must therefore have ZVKBX_NETWARE_NAME_SIZE bytes.
  name[ZVKBX_NETWARE_NAME_SIZE - 1] = '\0';
  if (question_if_empty && name[0] == '\0') std::strcpy(name, "?");
  return strC2Pascal(out, name);
}

// An identifier argument of the address look-ups as text; false for one
// longer than any identifier, which is refused as unknown.
bool IdentifierText(char (&out)[zv::users::kMaxIdentifierText + 1], const unsigned char* id) {
  // The count is checked before the conversion, because out has room for exactly
  // kMaxIdentifierText characters and the zero.
  if (id[0] > zv::users::kMaxIdentifierText) return false;
  zv::frame::ShortToC(out, id);
  return true;
}

// Shared by the MHS and Internet look-ups, which differ only in the directory passed. out is
// cleared first, so a refused identifier leaves null there together with kDirNotFound.
int32_t GatewayUser(const unsigned char* id, zvkbxGatewayUserRecord** out, int directory) {
  *out = nullptr;
  char text[zv::users::kMaxIdentifierText + 1];
  if (!IdentifierText(text, id)) return zv::users::kDirNotFound;
  std::uint8_t* block = nullptr;
  // The block is handed to the caller whatever the status is; it stays null if the search does not
  // set it.
  int status = zv::users::FindGatewayUser(text, &block, directory);
  *out = reinterpret_cast<zvkbxGatewayUserRecord*>(block);
  return status;
}

// Shared by the two address exports, which pass the function that composes their kind of address.
unsigned char* AddressResult(const unsigned char* id, unsigned char* out,
                             void (*compose)(char*, std::size_t, const char*)) {
  char text[zv::users::kMaxIdentifierText + 1];
  char address[zv::users::kAddressTextSize];
  // An identifier that is too long skips compose, and this zero then makes the result an empty
  // string.
  address[0] = '\0';
  if (IdentifierText(text, id)) compose(address, sizeof address, text);
  return strC2Pascal(out, address);
}

}  // namespace

extern "C" {

// ---- NetWare access services ----------------------------------------------

void ZVKBX_CALL zvkbxSetNetWareServices(const zvkbxNetWareServices* services) { zv::users::InstallNetWare(services); }

// ---- NetWare services -----------------------------------------------------

int32_t ZVKBX_CALL zvNetStartGetMyUserID(uint32_t* user_id) {
  uint32_t connection = 0;
  char user_name[ZVKBX_NETWARE_CONN_TEXT_SIZE] = {};
  char server_name[ZVKBX_NETWARE_CONN_TEXT_SIZE] = {};
  return NetWare().GetConnectionInfo(user_id, &connection, user_name, server_name) == 0 ? 0 : 2;
}

int32_t ZVKBX_CALL zvTestNaNovell(void) {
  uint32_t scratch = 0;
  return zvNetStartGetMyUserID(&scratch);
}

int32_t ZVKBX_CALL zvGetMyConnInfo(uint32_t* user_id, uint32_t* connection, unsigned char* user_name,
                        char* server_name) {
  int32_t r =
      NetWare().GetConnectionInfo(user_id, connection, reinterpret_cast<char*>(user_name), server_name);
  if (r == 0) {
    user_name[ZVKBX_NETWARE_CONN_TEXT_SIZE - 1] = 0;
    strC2Pascal(user_name, reinterpret_cast<char*>(user_name));
  }
  return r;
}

uint32_t ZVKBX_CALL zvGetMyUserID(void) { return NetWare().GetUserID(); }
int32_t ZVKBX_CALL zvGetMyConnNo(void) { return NetWare().GetConnectionNumber(); }

unsigned char* ZVKBX_CALL zvGetMyUserNameProc(unsigned char* out) {
  char name[ZVKBX_NETWARE_NAME_SIZE] = {};
  NetWare().GetLoginName(name);
  return NameResult(out, name, false);
}

unsigned char* ZVKBX_CALL zvGetNovellUserNameProc(unsigned char* out) {
  char name[ZVKBX_NETWARE_NAME_SIZE] = {};
  NetWare().GetLoginName(name);
  return NameResult(out, name, true);
}

unsigned char* ZVKBX_CALL zvGetBinderyObjectName(uint32_t object_id, unsigned char* out) {
  char name[ZVKBX_NETWARE_NAME_SIZE] = {};
  NetWare().GetObjectName(object_id, name);
  return NameResult(out, name, false);
}

uint8_t ZVKBX_CALL zvVerifyBinderyObjectPassword(const unsigned char* object, const unsigned char* password) {
  TextArg o(object);
  TextArg p(password, true);
  return static_cast<uint8_t>(NetWare().VerifyObjectPassword(o.text(), p.text()) & 0xFF);
}

int32_t ZVKBX_CALL zvSendBroadcastMessageByName(const unsigned char* user, const unsigned char* message) {
  TextArg u(user);
  TextArg m(message);
  return NetWare().BroadcastByName(u.text(), m.text());
}

int32_t ZVKBX_CALL zvSendBroadcastMessageByID(uint32_t object_id, const unsigned char* message) {
  TextArg m(message);
  return NetWare().BroadcastByID(object_id, m.text());
}

int32_t ZVKBX_CALL zvFindNextObject(const unsigned char* pattern, uint16_t type, zvkbxObjectSearch* record) {
  TextArg p(pattern);
  // The record is packed: the service fills aligned locals that are then
  // copied in.
  uint32_t id = record->id;
  uint16_t found_type = 0;
  char name[ZVKBX_NETWARE_NAME_SIZE] = {};
  uint8_t flag = 0, security = 0, has_properties = 0;
  int32_t r = NetWare().ScanObject(record->id, p.text(), type, &id, &found_type, name, &flag, &security,
                                   &has_properties);
  if (r == 0) {
    record->id = id;
    record->type = found_type;
    name[sizeof record->name - 1] = '\0';
    strC2Pascal(record->name, name);
    record->flag = flag;
    record->security = security;
    record->has_properties = has_properties;
  }
  return r;
}

int32_t ZVKBX_CALL zvFullUserName(const unsigned char* user, unsigned char* out) {
  out[0] = 0;
  TextArg u(user);
  uint8_t value[ZVKBX_NETWARE_SEGMENT_SIZE + 1] = {};
  uint8_t more = 0;
  uint8_t flags = 0;
  int32_t r = NetWare().ReadPropertyValue(u.text(), zv::users::kBinderyUser, 1,
                                          zv::users::kIdentificationProperty, value, &more, &flags);
  if (r == 0) strC2Pascal(out, reinterpret_cast<char*>(value));
  return r;
}

uint8_t ZVKBX_CALL zvIsUserInGroup(const unsigned char* user, const unsigned char* group) {
  TextArg u(user);
  TextArg g(group);
  return zv::users::IsUserInGroup(u.text(), g.text()) ? 1 : 0;
}

uint32_t ZVKBX_CALL zvGetBinderyObjectID(const unsigned char* object) {
  TextArg o(object);
  return NetWare().GetObjectID(o.text());
}

int32_t ZVKBX_CALL zvGetObjectConnections(const unsigned char* object, uint32_t* count, uint32_t* connections) {
  TextArg o(object);
  return NetWare().GetObjectConnections(o.text(), count, connections);
}

int32_t ZVKBX_CALL zvNWAttachToFileServer(const unsigned char* server) {
  TextArg s(server);
  return NetWare().AttachToFileServer(s.text());
}

int32_t ZVKBX_CALL zvNWDetachFromFileServer(uint32_t connection) { return NetWare().DetachFromFileServer(connection); }

int32_t ZVKBX_CALL zvGetFileServerDateAndTime(uint8_t* date_time) {
  return NetWare().GetFileServerDateAndTime(date_time);
}

int32_t ZVKBX_CALL zvIsNetWareFileServer(const unsigned char* server) {
  TextArg s(server);
  return NetWare().IsNetWareFileServer(s.text()) == 0 ? 1 : 0;
}

// ---- User registry ------------------------------------------------------------

int32_t ZVKBX_CALL zvIsUserInMail(uint32_t user_id) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return zv::users::IsUserInMail(user_id);
}

int32_t ZVKBX_CALL zvGetSUserID(const unsigned char* name, unsigned char* id_out, uint32_t ses) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return zv::users::GetSUserID(name, id_out, (ses & 0xFF) != 0);
}

int32_t ZVKBX_CALL zvGetSUserName(unsigned char* name_out, const unsigned char* id, uint32_t ses) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return zv::users::GetSUserName(name_out, id, (ses & 0xFF) != 0);
}

int32_t ZVKBX_CALL zvGetUserName(unsigned char* name_out, const unsigned char* id) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return zv::users::UserNameByID(name_out, id) ? 1 : 0;
}

// ---- Gateway address directories ---------------------------------------------

int32_t ZVKBX_CALL zvGetUserX400Address(const unsigned char* id, X400Address** out) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  *out = nullptr;
  char text[zv::users::kMaxIdentifierText + 1];
  if (!IdentifierText(text, id)) return zv::users::kDirNotFound;
  return zv::users::FindX400Address(text, out);
}

int32_t ZVKBX_CALL zvGetLocalMHSUserName(const unsigned char* id, zvkbxGatewayUserRecord** out) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return GatewayUser(id, out, zv::users::kMhsDirectory);
}

int32_t ZVKBX_CALL zvGetLocalInternetUserName(const unsigned char* id, zvkbxGatewayUserRecord** out) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return GatewayUser(id, out, zv::users::kInternetDirectory);
}

unsigned char* ZVKBX_CALL zvGetUserMHSAddress(const unsigned char* id, unsigned char* out) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return AddressResult(id, out, zv::users::MhsAddressText);
}

unsigned char* ZVKBX_CALL zvGetUserInternetAddress(const unsigned char* id, unsigned char* out) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return AddressResult(id, out, zv::users::InternetAddressText);
}

int32_t ZVKBX_CALL zvReadInternetConfig(void** out) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  std::uint8_t* block = nullptr;
  int status = zv::users::ReadInternetConfig(&block);
  *out = block;
  return status;
}

}  // extern "C"

// These checks pin the packed layout callers rely on: id at 0, type at 4, name at 6, three single
// bytes from 59 to 61, 62 bytes in all. With ordinary alignment the size would be rounded up to
// 64.
static_assert(sizeof(zvkbxObjectSearch) == 62);
static_assert(offsetof(zvkbxObjectSearch, type) == 4);
static_assert(offsetof(zvkbxObjectSearch, name) == 6);
static_assert(offsetof(zvkbxObjectSearch, flag) == 59);
static_assert(offsetof(zvkbxObjectSearch, has_properties) == 61);
// GatewayUser casts a raw block to this record, so the two sizes must agree.
static_assert(sizeof(zvkbxGatewayUserRecord) == zv::users::kGatewayUserRecordSize);
static_assert(ZVKBX_INTERNET_CONFIG_SIZE == zv::users::kInternetConfigSize);
static_assert(offsetof(zvkbxGatewayUserRecord, address) == 9);
