// The gateway address directories of the start-up folder: each local
// user's X.400 address, MHS name and Internet address, kept by the gateway
// programs as an index keyed by the user identifier plus a data file of
// fixed-size entries; and the Internet gateway's configuration pkbx.int.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/gem_record.h"
#include "zvkbx/consign.h"

namespace zv::users {

// Index file: DirIndexHeader, then DirIndexEntry x count.
inline constexpr std::size_t kDirIndexHeaderSize = 28;
inline constexpr config::Word kDirIndexCount{26};
inline constexpr std::size_t kDirIndexEntrySize = 13;
inline constexpr config::ShortField kDirIndexUser{0, 9};    // user identifier
inline constexpr config::Long kDirIndexOffset{9};           // of the entry in the data file

inline constexpr std::size_t kX400AddressSize = sizeof(X400Address);

// GatewayUserRecord, the entry of the MHS and Internet directories.
inline constexpr std::size_t kGatewayUserRecordSize = 138;
inline constexpr config::ShortField kGatewayUserName{0, 9};      // name at the gateway
inline constexpr config::ShortField kGatewayUserAddress{9, 129}; // MHS comment / Internet address

inline constexpr int kMhsDirectory = 0;
inline constexpr int kInternetDirectory = 1;

struct DirectoryFiles {
  const char* index;
  const char* data;
  std::size_t entry_size;
};
inline constexpr DirectoryFiles kX400Directory{"pkbx.x4i", "pkbx.x4a", kX400AddressSize};
inline constexpr DirectoryFiles kGatewayDirectories[2] = {
    {"pkbx.xmi", "pkbx.xma", kGatewayUserRecordSize},   // MHS
    {"pkbx.xii", "pkbx.xia", kGatewayUserRecordSize},   // Internet
};
inline constexpr const char* kMhsNameFile = "pkbx.xmd";  // first 9 bytes: the post office's MHS name
inline constexpr config::ShortField kMhsName{0, 9};

// pkbx.int, the Internet gateway's configuration.
inline constexpr const char* kInternetConfigFile = "pkbx.int";
inline constexpr std::size_t kInternetConfigSize = 3005;
inline constexpr std::uint32_t kInternetDomain = 956;   // the post office's Internet domain
inline constexpr std::uint32_t kInternetConfigTexts[3] = {956, 1468, 1532};

// Identifiers longer than this are refused by the exports.
inline constexpr std::size_t kMaxIdentifierText = 11;

// Statuses of the directory look-ups.
inline constexpr int kDirFound = 0;
inline constexpr int kDirNoFile = 1;      // also an unknown directory number
inline constexpr int kDirNotFound = 2;
inline constexpr int kDirBadFile = 3;     // wrong size, or cut short
inline constexpr int kDirNoMemory = -1;

// The user's 2821-byte X400Address: kDirFound and a traced heap block in
// *out (released with TracedFree), else a status and null.
int FindX400Address(const char* user_id, X400Address** out);
// The user's 138-byte GatewayUserRecord of the MHS (0) or Internet (1)
// directory, as FindX400Address. With the session's mail type RM or RMV the
// first entry answers for any identifier. An Internet address is cut at its
// first space or comma.
int FindGatewayUser(const char* user_id, std::uint8_t** out, int directory);

// pkbx.int, or the default record when the file does not exist: 0 and a
// traced heap block of 3005 bytes in *out; 1 the file cannot be read whole;
// 2 no memory. LoadInternetConfig turns the three texts into zero-terminated
// text in place, ReadInternetConfig leaves them short strings.
int LoadInternetConfig(std::uint8_t** out);
int ReadInternetConfig(std::uint8_t** out);
void FillDefaultInternetConfig(std::uint8_t* config);

// The composed addresses, zero-terminated and cut to `size` - 1 characters;
// empty when the user has none. kAddressTextSize holds any of them whole.
inline constexpr std::size_t kAddressTextSize = 400;
void MhsAddressText(char* out, std::size_t size, const char* user_id);
void InternetAddressText(char* out, std::size_t size, const char* user_id);

}  // namespace zv::users
