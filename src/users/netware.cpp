#include "users/netware.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "users/nwkbx.h"

namespace zv::users {
namespace {

// The answers of a workstation that has no NetWare client and no server:
// nothing is attached, nobody is logged in, no object exists.
int32_t ZVKBX_CALL NoAttach(const char*) { return ZVKBX_NO_NETWARE; }
int32_t ZVKBX_CALL NoDetach(uint32_t) { return ZVKBX_NO_NETWARE; }
int32_t ZVKBX_CALL NoConnectionNumber() { return 0; }
int32_t ZVKBX_CALL NoConnectionInfo(uint32_t*, uint32_t*, char* user_name, char* server_name) {
  if (user_name) user_name[0] = '\0';
  if (server_name) server_name[0] = '\0';
  return ZVKBX_NO_NETWARE;
}
int32_t ZVKBX_CALL NoUserName(char* name) {
  if (name) name[0] = '\0';
  return ZVKBX_NO_NETWARE;
}
uint32_t ZVKBX_CALL NoUserID() { return 0; }
int32_t ZVKBX_CALL NoPassword(const char*, const char*) { return ZVKBX_NO_NETWARE; }
int32_t ZVKBX_CALL NoObjectName(uint32_t, char* name) {
  if (name) name[0] = '\0';
  return ZVKBX_NO_NETWARE;
}
int32_t ZVKBX_CALL NoBroadcastByName(const char*, const char*) { return ZVKBX_NO_NETWARE; }
int32_t ZVKBX_CALL NoBroadcastByID(uint32_t, const char*) { return ZVKBX_NO_NETWARE; }
uint32_t ZVKBX_CALL NoObjectID(const char*) { return 0; }
int32_t ZVKBX_CALL NoObjectConnections(const char*, uint32_t* count, uint32_t*) {
  if (count) *count = 0;
  return ZVKBX_NO_NETWARE;
}
int32_t ZVKBX_CALL NoScan(uint32_t, const char*, uint16_t, uint32_t*, uint16_t*, char* name, uint8_t*, uint8_t*,
               uint8_t*) {
  if (name) name[0] = '\0';
  return ZVKBX_NO_NETWARE;
}
int32_t ZVKBX_CALL NoDateAndTime(uint8_t*) { return ZVKBX_NO_NETWARE; }
int32_t ZVKBX_CALL NoProperty(const char*, uint16_t, uint32_t, const char*, uint8_t* value, uint8_t* more,
                   uint8_t*) {
  if (value) value[0] = 0;
  if (more) *more = 0;
  return ZVKBX_NO_NETWARE;
}
int32_t ZVKBX_CALL NoFileServer(const char*) { return ZVKBX_NO_NETWARE; }

// Filled by position, so the order must be that of the struct's fields. Services of the same
// signature, such as NoPassword and NoBroadcastByName, could be swapped without a compile error.
const zvkbxNetWareServices kNoNetWare = {
    NoAttach,        NoDetach,         NoConnectionNumber, NoConnectionInfo,    NoUserName,
    NoUserID,        NoPassword,       NoObjectName,       NoBroadcastByName,   NoBroadcastByID,
    NoObjectID,      NoObjectConnections, NoScan,          NoDateAndTime,       NoProperty,
    NoFileServer,
};

zvkbxNetWareServices g_services = kNoNetWare;
// True once a caller installed a table or NWKBX.dll was looked for.
bool g_chosen = false;

// The services of NWKBX.dll, taken by ordinal, when the host has it; an
// ordinal it lacks keeps the "no NetWare" answer. Without it (a post office
// on a LAN without NetWare, or a host without such libraries) every
// service answers as without NetWare.
void LoadNwkbx() {
  g_chosen = true;
  const int saved = platform::Error();
  void* library = platform::LoadHostLibrary(kNwkbxLibrary);
  platform::SetError(saved);
  if (!library) return;
  zvkbxNetWareServices t = kNoNetWare;
  for (const NwkbxOrdinal& o : kNwkbxOrdinals) {
    platform::HostFunction f = platform::LibraryFunction(library, o.ordinal);
    // The entry's own type is the function's: the ordinal's contract.
    if (f) std::memcpy(reinterpret_cast<unsigned char*>(&t) + o.offset, &f, sizeof f);
  }
  g_services = t;
}

// F is deduced from all three arguments, so a slot, its replacement and its fallback must have
// exactly the same signature.
template <typename F>
void Take(F& slot, F given, F fallback) {
  slot = given ? given : fallback;
}

}  // namespace

const zvkbxNetWareServices& NetWare() {
  if (!g_chosen) LoadNwkbx();
  return g_services;
}
const zvkbxNetWareServices& NoNetWare() { return kNoNetWare; }

void InstallNetWare(const zvkbxNetWareServices* s) {
  g_chosen = true;
  if (!s) {
    g_services = kNoNetWare;
    return;
  }
  const zvkbxNetWareServices& d = kNoNetWare;
  zvkbxNetWareServices& t = g_services;
  Take(t.AttachToFileServer, s->AttachToFileServer, d.AttachToFileServer);
  Take(t.DetachFromFileServer, s->DetachFromFileServer, d.DetachFromFileServer);
  Take(t.GetConnectionNumber, s->GetConnectionNumber, d.GetConnectionNumber);
  Take(t.GetConnectionInfo, s->GetConnectionInfo, d.GetConnectionInfo);
  Take(t.GetLoginName, s->GetLoginName, d.GetLoginName);
  Take(t.GetUserID, s->GetUserID, d.GetUserID);
  Take(t.VerifyObjectPassword, s->VerifyObjectPassword, d.VerifyObjectPassword);
  Take(t.GetObjectName, s->GetObjectName, d.GetObjectName);
  Take(t.BroadcastByName, s->BroadcastByName, d.BroadcastByName);
  Take(t.BroadcastByID, s->BroadcastByID, d.BroadcastByID);
  Take(t.GetObjectID, s->GetObjectID, d.GetObjectID);
  Take(t.GetObjectConnections, s->GetObjectConnections, d.GetObjectConnections);
  Take(t.ScanObject, s->ScanObject, d.ScanObject);
  Take(t.GetFileServerDateAndTime, s->GetFileServerDateAndTime, d.GetFileServerDateAndTime);
  Take(t.ReadPropertyValue, s->ReadPropertyValue, d.ReadPropertyValue);
  Take(t.IsNetWareFileServer, s->IsNetWareFileServer, d.IsNetWareFileServer);
}

// The table crosses the C interface: one pointer per service, in service
// order, with no padding on either pointer width.
static_assert(sizeof(zvkbxNetWareServices) == 16 * sizeof(void*));
static_assert(sizeof(platform::HostFunction) == sizeof(void*));
static_assert(offsetof(zvkbxNetWareServices, GetObjectName) == 7 * sizeof(void*));
static_assert(offsetof(zvkbxNetWareServices, IsNetWareFileServer) == 15 * sizeof(void*));
#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(sizeof(zvkbxNetWareServices) == 64);
static_assert(offsetof(zvkbxNetWareServices, ReadPropertyValue) == 56);
#endif

}  // namespace zv::users
