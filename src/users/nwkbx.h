// NWKBX.dll, the mail system's NetWare access library, as the library calls
// it: by ordinal, one ordinal for each entry of zvkbxNetWareServices (there
// is no ordinal 8). A replacement exports these ordinals, each with the
// entry's arguments and result and the ZVKBX_CALL convention (__stdcall).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zvkbx/users.h"

namespace zv::users {

inline constexpr const char* kNwkbxLibrary = "NWKBX.dll";

struct NwkbxOrdinal {
  std::uint16_t ordinal;
  std::size_t offset;  // of the entry in zvkbxNetWareServices
  const char* entry;
};

#define ZV_NWKBX(ordinal, entry) {ordinal, offsetof(zvkbxNetWareServices, entry), #entry}
inline constexpr NwkbxOrdinal kNwkbxOrdinals[] = {
    ZV_NWKBX(1, AttachToFileServer),        // file server name
    ZV_NWKBX(2, DetachFromFileServer),      // connection
    ZV_NWKBX(3, GetConnectionNumber),       //
    ZV_NWKBX(4, GetConnectionInfo),         // user id, connection, two 52-byte texts
    ZV_NWKBX(5, GetLoginName),              // 256-byte name buffer
    ZV_NWKBX(6, GetUserID),                 //
    ZV_NWKBX(7, VerifyObjectPassword),      // object name, password
    ZV_NWKBX(9, GetObjectName),             // object id (host order), 256-byte name buffer
    ZV_NWKBX(10, BroadcastByName),          // user name, message
    ZV_NWKBX(11, BroadcastByID),            // object id, message
    ZV_NWKBX(12, GetObjectID),              // object name
    ZV_NWKBX(13, GetObjectConnections),     // object name, count, connections
    ZV_NWKBX(14, ScanObject),               // last id, pattern, type, out: id, type, name, three bytes
    ZV_NWKBX(15, GetFileServerDateAndTime), // 7 bytes
    ZV_NWKBX(16, ReadPropertyValue),        // object, type, segment, property, 128 bytes, more, flags
    ZV_NWKBX(17, IsNetWareFileServer),      // file server name
};
#undef ZV_NWKBX

static_assert(sizeof kNwkbxOrdinals / sizeof kNwkbxOrdinals[0] == sizeof(zvkbxNetWareServices) / sizeof(void*),
              "one ordinal for every service");

}  // namespace zv::users
