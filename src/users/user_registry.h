// The user registry of the start-up folder: pkbx.usr, the list of user
// identifiers, and pkbx.ses / pkbx.acc, the directories of named mailboxes.
// Written by other programs of the mail system; this library only reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/gem_record.h"
#include "frame/short_string.h"

namespace zv::users {

using frame::ShortString;

inline constexpr const char* kUserListFile = "pkbx.usr";
inline constexpr const char* kSessionUsersFile = "pkbx.ses";   // S identifiers
inline constexpr const char* kAccountUsersFile = "pkbx.acc";   // other identifiers

// pkbx.usr: 256-byte records, no header.
inline constexpr std::size_t kUsrRecordSize = 256;
inline constexpr config::ShortField kUsrSealedText{0, 49};     // not interpreted here
inline constexpr config::ShortField kUsrSealedID{49, 9};       // "%8.8lX", sealed

// pkbx.ses / pkbx.acc: SUserFileHeader, then SUserRecord x count.
inline constexpr std::size_t kSUserHeaderSize = 122;
inline constexpr config::Byte kSUserFormat{0};                  // must be 1
inline constexpr std::uint8_t kSUserFormatValue = 1;
inline constexpr std::uint32_t kSUserVersion = 2;              // 4 characters, "2.00"
inline constexpr const char* kSUserVersionText = "2.00";
inline constexpr std::uint32_t kSUserSignature = 7;            // 15 characters
inline constexpr std::size_t kSUserSignatureSize = 15;
inline constexpr config::Word kSUserCount{120};
inline constexpr std::size_t kSUserRecordSize = 72;
inline constexpr config::ShortField kSUserName{0, 31};         // mailbox name
inline constexpr config::ShortField kSUserID{31, 9};           // mailbox identifier
inline constexpr config::ShortField kSUserFullName{40, 32};

// The site's 15-byte signature of pkbx.ses and pkbx.acc (the text of the
// site setting, cut or padded with zero bytes to 15).
void RegistrySignature(std::uint8_t (&out)[kSUserSignatureSize]);
inline const char* SUserFile(bool ses) { return ses ? kSessionUsersFile : kAccountUsersFile; }

// 0 registered (always for identifier 1), 1 not registered, -1 pkbx.usr
// missing (or a folder), -2 it cannot be opened or ends in a partial record
// before the identifier.
int IsUserInMail(std::uint32_t user_id);

// Statuses of the mailbox directory look-ups.
inline constexpr int kSUserFound = 0;
inline constexpr int kSUserNotFound = 1;
inline constexpr int kSUserNoFile = 2;
inline constexpr int kSUserShortRead = 3;
inline constexpr int kSUserBadFile = 4;

// Mailbox name to identifier: copies the identifier into `id_out` (a short
// string buffer) and stores the record's full name as the session's
// UserFullName. Names compare ignoring letter case.
int GetSUserID(const ShortString* name, ShortString* id_out, bool ses);
// Identifier to mailbox name; `name_out` is emptied first.
int GetSUserName(ShortString* name_out, const ShortString* id, bool ses);
// The name of any user identifier (text of hexadecimal digits): from
// pkbx.ses / pkbx.acc, or from the NetWare bindery for NetWare users of a
// NET post office. True when found. A failed file look-up leaves
// `name_out` empty; the bindery's answer is kept as the service left it.
bool UserNameByID(ShortString* name_out, const ShortString* id);

}  // namespace zv::users
