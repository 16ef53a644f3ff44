// Format notes
//
// pkbx.usr: records of 256 bytes, no header. At 0 a short string of up to
// 48 characters and at 49 one of up to 8, both sealed character by
// character with ScrambleText (the length byte stays plain). The second is
// the user identifier in eight upper-case hexadecimal digits. Example: user
// 0x0001002A is stored at 49 as 08 and the sealed form of "0001002A".
//
// pkbx.ses / pkbx.acc: a 122-byte header and 72-byte records.
//   header  0  format byte 01
//           1  04, then "2.00" at 2..5 (only the text is examined)
//           6  0F, then the 15-character site signature at 7..21
//         120  record count, 16-bit little-endian; the rest is zero
//   record  0  mailbox name, short string of up to 30 characters
//          31  mailbox identifier, short string of up to 8
//          40  full name, short string of up to 31
// The file is valid only at exactly 122 + 72 x count bytes. Example: one
// record "POSTA" / "S0000001" / "Posta Praha" is 194 bytes, with 01 00 at
// 120, 05 'P' 'O' 'S' 'T' 'A' at 122 and 08 'S' '0' ... at 153.
#include "users/user_registry.h"

#include <cstring>

#include "codedfile/password_seal.h"
#include "frame/session.h"
#include "frame/site_settings.h"
#include "frame/strings.h"
#include "platform/platform.h"
#include "users/netware.h"
#include "users/start_folder.h"

namespace zv::users {
namespace {

constexpr std::uint32_t kAlwaysRegistered = 1;

bool ValidHeader(const std::uint8_t* h, std::int64_t file_size) {
  std::int64_t count = config::Get(h, kSUserCount);
  if (count * static_cast<std::int64_t>(kSUserRecordSize) !=
      file_size - static_cast<std::int64_t>(kSUserHeaderSize))
    return false;
  if (config::Get(h, kSUserFormat) != kSUserFormatValue) return false;
  if (std::memcmp(h + kSUserVersion, kSUserVersionText, 4) != 0) return false;
  std::uint8_t signature[kSUserSignatureSize];
  RegistrySignature(signature);
  return std::memcmp(h + kSUserSignature, signature, kSUserSignatureSize) == 0;
}

// Walks pkbx.ses or pkbx.acc for the first record whose `key_field` equals
// `key`; the record lands in `record`.
int FindSUser(bool ses, config::ShortField key_field, const ShortString* key,
              std::uint8_t (&record)[kSUserRecordSize]) {
  StartFile f(SUserFile(ses));
  if (!f.ok()) return kSUserNoFile;
  std::uint8_t header[kSUserHeaderSize];
  if (f.ReadFull(header, sizeof header) != static_cast<int>(sizeof header)) return kSUserShortRead;
  if (!ValidHeader(header, platform::Size(f.handle))) return kSUserBadFile;
  std::uint16_t count = config::Get(header, kSUserCount);
  for (std::uint16_t i = 0; i < count; ++i) {
    if (f.ReadFull(record, sizeof record) != static_cast<int>(sizeof record)) return kSUserShortRead;
    if (FieldEquals(record, key_field, key)) return kSUserFound;
  }
  return kSUserNotFound;
}

}  // namespace

void RegistrySignature(std::uint8_t (&out)[kSUserSignatureSize]) {
  const std::string& text = site::Text("users.registry_signature");
  std::memset(out, 0, sizeof out);
  std::memcpy(out, text.data(), text.size() < sizeof out ? text.size() : sizeof out);
}

int IsUserInMail(std::uint32_t user_id) {
  if (user_id == kAlwaysRegistered) return 0;
  StartEntry entry = LookAtStartFile(kUserListFile);
  if (entry == StartEntry::kMissing || entry == StartEntry::kFolder) return -1;
  StartFile f(kUserListFile);
  if (!f.ok()) return -2;
  char wanted[9];
  frame::NumberToHex8(wanted, user_id);
  for (;;) {
    std::uint8_t record[kUsrRecordSize];
    int n = f.ReadFull(record, sizeof record);
    if (n == 0) return 1;
    if (n != static_cast<int>(sizeof record)) return -2;
    // Unsealed in a buffer of a whole short string, so that a length byte
    // of any value stays inside it.
    std::uint8_t id[256] = {};
    std::memcpy(id, record + kUsrSealedID.offset, kUsrSealedID.width);
    codedfile::UnscrambleText(id);
    if (frame::CompareTextN(reinterpret_cast<const char*>(id + 1), wanted, 8) == 0) return 0;
  }
}

int GetSUserID(const ShortString* name, ShortString* id_out, bool ses) {
  std::uint8_t record[kSUserRecordSize];
  int status = FindSUser(ses, kSUserName, name, record);
  if (status != kSUserFound) return status;
  CopyShortField(id_out, record, kSUserID);
  char full_name[kSUserFullName.width];
  config::CopyText(full_name, sizeof full_name, record, kSUserFullName);
  frame::SetField(frame::Session().UserFullName, full_name);
  return kSUserFound;
}

int GetSUserName(ShortString* name_out, const ShortString* id, bool ses) {
  name_out[0] = 0;
  std::uint8_t record[kSUserRecordSize];
  int status = FindSUser(ses, kSUserID, id, record);
  if (status == kSUserFound) CopyShortField(name_out, record, kSUserName);
  return status;
}

bool UserNameByID(ShortString* name_out, const ShortString* id) {
  name_out[0] = 0;
  const std::uint8_t* gem = frame::Session().extGEM;
  bool s_id = frame::StartsSNotM(id) != 0;
  // Without a configuration the post office cannot be a NetWare one: the
  // files answer.
  if (!gem || config::Get(gem, config::kGemMailTypeCode) != config::kMailNET)
    return GetSUserName(name_out, id, s_id) == kSUserFound;
  if (s_id) return GetSUserName(name_out, id, true) == kSUserFound;
  // A NetWare user: only a post office on a NetWare volume has them.
  std::string_view folder = config::View(gem, config::kGemPostovniAdresar);
  if (folder.find('/') == std::string_view::npos) return false;
  char text[256];
  std::uint32_t object_id = frame::HexToNumber(frame::ShortToC(text, id));
  char name[ZVKBX_NETWARE_NAME_SIZE] = {};
  int32_t r = NetWare().GetObjectName(object_id, name);
  name[sizeof name - 1] = '\0';
  frame::strC2Pascal(name_out, name);
  return r == 0;
}

}  // namespace zv::users
