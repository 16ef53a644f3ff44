// The GEM record (the global EMI configuration, 13887 bytes) and the
// extended GEM record the session works with (16287 bytes: the GEM record,
// the session user's rights mask, the availability flags and the nine folder
// paths). Both are plain byte images; every field is named here once, as an
// offset with its width, and read or written through the typed accessors
// below (little-endian, byte by byte, never through an unaligned cast).
//
// Format notes
//   Short-string field of width N: a length byte and up to N - 1 characters.
//   The length byte of a field read from a file is not trusted: Length() and
//   the text accessors never go past the field, whatever it says.
//   Text field of width N: a zero-terminated text of up to N - 1 characters
//   (the folder paths of the extension, the texts of the gateway information
//   record); an unterminated field reads as its first N - 1 characters.
//   16- and 32-bit words are little-endian and need no alignment.
//   Example: PostOfficeName "PRAHA" at 1024 is 05 50 52 41 48 41 and three
//   bytes that are not part of the name; Options 0x0801 at 1042 is 01 08.
//
// The same accessors serve the other byte images of the configuration (the
// gateway descriptions and the gateway information record, gateway_info.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/byte_order.h"

namespace zv::config {

// ---- field kinds -----------------------------------------------------------

struct Byte {
  std::uint32_t offset;
};
struct Word {  // 16-bit unsigned
  std::uint32_t offset;
};
struct Long {  // 32-bit; GetSigned() reads it as signed
  std::uint32_t offset;
};
struct ShortField {  // length byte + up to width - 1 characters
  std::uint32_t offset;
  std::uint32_t width;
};
struct TextField {  // zero-terminated, up to width - 1 characters
  std::uint32_t offset;
  std::uint32_t width;
};
// `count` short strings of one width, one after the other, indexed from 0.
struct ShortArray {
  std::uint32_t offset;
  std::uint32_t width;
  std::uint32_t count;
  constexpr ShortField operator[](std::uint32_t i) const { return {offset + i * width, width}; }
};
struct TextArray {
  std::uint32_t offset;
  std::uint32_t width;
  std::uint32_t count;
  constexpr TextField operator[](std::uint32_t i) const { return {offset + i * width, width}; }
};

// ---- typed accessors -------------------------------------------------------

inline std::uint8_t Get(const std::uint8_t* r, Byte f) { return r[f.offset]; }
inline void Put(std::uint8_t* r, Byte f, std::uint8_t v) { r[f.offset] = v; }
inline std::uint16_t Get(const std::uint8_t* r, Word f) { return frame::GetLE16(r + f.offset); }
inline void Put(std::uint8_t* r, Word f, std::uint16_t v) { frame::PutLE16(r + f.offset, v); }
inline std::uint32_t Get(const std::uint8_t* r, Long f) { return frame::GetLE32(r + f.offset); }
inline std::int32_t GetSigned(const std::uint8_t* r, Long f) {
  return static_cast<std::int32_t>(frame::GetLE32(r + f.offset));
}
inline void Put(std::uint8_t* r, Long f, std::uint32_t v) { frame::PutLE32(r + f.offset, v); }
inline void PutSigned(std::uint8_t* r, Long f, std::int32_t v) {
  frame::PutLE32(r + f.offset, static_cast<std::uint32_t>(v));
}

// The length byte's address, for callers that pass the field on as a short
// string (the coding string to zvSetCodingStr). The length byte is the
// stored one: check it with Length() when the record came from a file.
inline const std::uint8_t* ShortAt(const std::uint8_t* r, ShortField f) { return r + f.offset; }
inline std::uint8_t* ShortAt(std::uint8_t* r, ShortField f) { return r + f.offset; }
// Number of characters, at most width - 1.
inline std::size_t Length(const std::uint8_t* r, ShortField f) {
  std::size_t n = r[f.offset];
  return n < f.width ? n : f.width - 1;
}
inline bool IsEmpty(const std::uint8_t* r, ShortField f) { return r[f.offset] == 0; }
inline std::string_view View(const std::uint8_t* r, ShortField f) {
  return {reinterpret_cast<const char*>(r + f.offset + 1), Length(r, f)};
}
inline std::string Text(const std::uint8_t* r, ShortField f) { return std::string(View(r, f)); }
// Zero-terminated copy into `out` (`size` bytes), cut to fit; returns out.
inline char* CopyText(char* out, std::size_t size, const std::uint8_t* r, ShortField f) {
  std::string_view v = View(r, f);
  std::size_t n = v.size() < size ? v.size() : size - 1;
  std::memcpy(out, v.data(), n);
  out[n] = '\0';
  return out;
}
// Stores `text` cut to width - 1 characters; the rest of the field is cleared.
inline void PutText(std::uint8_t* r, ShortField f, std::string_view text) {
  std::size_t n = text.size() < f.width ? text.size() : f.width - 1;
  std::memset(r + f.offset, 0, f.width);
  r[f.offset] = static_cast<std::uint8_t>(n);
  std::memcpy(r + f.offset + 1, text.data(), n);
}

inline char* TextAt(std::uint8_t* r, TextField f) { return reinterpret_cast<char*>(r + f.offset); }
inline const char* TextAt(const std::uint8_t* r, TextField f) {
  return reinterpret_cast<const char*>(r + f.offset);
}
// The text up to its terminator, at most width - 1 characters.
inline std::string_view View(const std::uint8_t* r, TextField f) {
  const char* p = TextAt(r, f);
  std::size_t n = 0;
  while (n < f.width - 1 && p[n] != '\0') ++n;
  return {p, n};
}
inline std::string Text(const std::uint8_t* r, TextField f) { return std::string(View(r, f)); }
inline bool IsEmpty(const std::uint8_t* r, TextField f) { return r[f.offset] == 0; }
inline void PutText(std::uint8_t* r, TextField f, std::string_view text) {
  std::size_t n = text.size() < f.width ? text.size() : f.width - 1;
  std::memset(r + f.offset, 0, f.width);
  std::memcpy(r + f.offset, text.data(), n);
}

// ---- the GEM record --------------------------------------------------------

inline constexpr std::size_t kGemSize = 13887;
inline constexpr std::size_t kExtGemSize = 16287;

// Mail type numbers (file header codes "NET", "LAN", "SM ", "RM ", "RMV").
inline constexpr int kMailNET = 0;
inline constexpr int kMailLAN = 1;
inline constexpr int kMailSM = 2;
inline constexpr int kMailRM = 3;
inline constexpr int kMailRMV = 4;
// RM and RMV: no rights table in the file, the INI file's folders unused,
// the password unsealed on load.
inline constexpr bool IsRMType(int mail_type) { return mail_type == kMailRM || mail_type == kMailRMV; }

inline constexpr ShortField kGemPostovniAdresar{0, 256};       // post office folder default
inline constexpr ShortField kGemAdresarSeSchrankami{256, 256};  // mailbox folder default
inline constexpr ShortField kGemAdresarSArchivem{512, 256};     // archive folder default
inline constexpr ShortField kGemAdresarSGate{768, 256};         // mail server (gateway) folder default
inline constexpr ShortField kGemPostOfficeName{1024, 9};
inline constexpr ShortField kGemCodingStrPart1{1033, 9};        // stored scrambled
inline constexpr Word kGemOptions{1042};
inline constexpr std::uint16_t kOptionAdministrator = 0x0001;    // AdminUserID is the supervisor
inline constexpr std::uint16_t kOptionServerDelivery = 0x0800;   // delivery reserved to the mail server
inline constexpr std::uint32_t kGemArchiveSettings = 1044;       // ten 16-bit words
inline constexpr std::uint32_t kGemArchiveSettingsSize = 20;
inline constexpr ShortField kGemPhoneLead1{1064, 9};
inline constexpr ShortField kGemPhoneLead2{1073, 9};
inline constexpr ShortField kGemFaxQueueName{1100, 9};           // default "fax"
inline constexpr Byte kGemByte1109{1109};                        // carried
inline constexpr ShortField kGemMHSQueueName{1118, 9};           // default "mhs"
// The queue names of zmodem and Internet have wider areas (14 and 41
// bytes), but words of the record lie inside them (1136; 13772, 13774,
// 13776): a name longer than 8 characters overlaps them. The fields are read
// with their full width; the EMI writer keeps the names to 8 characters.
inline constexpr ShortField kGemZmodemQueueName{1127, 14};       // default "zmodem"
inline constexpr std::size_t kQueueNameMax = 8;
inline constexpr Word kGemWord1136{1136};                        // carried
inline constexpr ShortField kGemGatewaySenderName{1141, 31};
inline constexpr ShortField kGemGatewaySenderID{1172, 9};        // empty: no own identity
inline constexpr ShortField kGemGatewaySenderPost{1181, 9};
inline constexpr ShortField kGemRMPassword{1190, 31};            // sealed in the file; plain after loading (RM types)
inline constexpr Word kGemRightsMode{1221};                      // 1: rights mask adjustment
inline constexpr ShortArray kGemX25Prefixes{1295, 5, 8};
inline constexpr Word kGemServices{1335};
inline constexpr std::uint16_t kServiceMHS = 0x0001;             // feeds HasMHS, HasService5, HasService6
inline constexpr std::uint16_t kServiceInternet = 0x0004;        // feeds HasInternet
inline constexpr ShortField kGemAddressDomain{1337, 61};
inline constexpr std::uint32_t kGemGatewayDefaults = 1398;       // eight gateway default records
inline constexpr ShortArray kGemPhoneNumbers{9046, 33, 8};
inline constexpr ShortArray kGemPhoneExtensions{9310, 17, 8};
inline constexpr ShortField kGemAdresarX400In{9446, 256};
inline constexpr ShortField kGemAdresarX400Out{9702, 256};
inline constexpr ShortField kGemAdresarSMHS{9958, 256};
inline constexpr Word kGemWord10214{10214};                      // above 3 becomes 0 on load
inline constexpr ShortField kGemMHSDomain{10216, 9};
inline constexpr Word kGemLetterCoding{10225};                   // stored value + 1 after loading
inline constexpr Byte kGemByte13304{13304};                      // carried
inline constexpr ShortField kGemAdresarSTeletext{13385, 256};
inline constexpr Word kGemWord13641{13641};                      // carried
inline constexpr ShortField kGemCodingStrPart2{13643, 9};        // stored masked
inline constexpr ShortField kGemCodingStr{13652, 17};            // built on load: 8 or 16 characters
inline constexpr ShortArray kGemX25Numbers{13669, 11, 8};
inline constexpr Word kGemWord13757{13757};                      // carried
inline constexpr Word kGemWord13759{13759};                      // carried
inline constexpr Byte kGemByte13761{13761};                      // 0 becomes 1 on load
inline constexpr Byte kGemMailTypeCode{13762};                   // mail type number, written on load
inline constexpr ShortField kGemInternetQueueName{13763, 41};    // default "internet"
inline constexpr Word kGemWord13772{13772};                      // RM types: above 1 becomes 0 on load
inline constexpr Word kGemWord13774{13774};                      // above 1 becomes 0 on load
inline constexpr Word kGemWord13776{13776};                      // not 0 or 1 becomes 0 on load
inline constexpr Word kGemDefaultRightsA{13861};
inline constexpr Word kGemDefaultRightsB{13865};
inline constexpr Long kGemAdminUserID{13876};
inline constexpr std::uint16_t kDefaultRights = 0x307C;

// ---- gateway default records (eight in the GEM record, one in pkbx.tcp) ----

inline constexpr std::uint32_t kGatewayDefaultSize = 956;
inline constexpr std::uint32_t kGatewayDefaultCount = 8;
inline constexpr std::uint32_t GatewayDefaultAt(std::uint32_t k) {
  return kGemGatewayDefaults + k * kGatewayDefaultSize;
}
// Matrices: 7 rows of 48 bytes, nonzero = allowed.
inline constexpr std::uint32_t kMatrixRows = 7;
inline constexpr std::uint32_t kMatrixCols = 48;
inline constexpr std::uint32_t kMatrixSize = kMatrixRows * kMatrixCols;  // 336
// Offsets inside a gateway default record.
inline constexpr std::uint32_t kGdMatrixA = 0;
inline constexpr std::uint32_t kGdMatrixB = 336;
inline constexpr std::uint32_t kGdFilled = 672;  // bytes set to 1 by a cleared record
inline constexpr Word kGdOptions{690};           // default 8
inline constexpr Long kGdLimit1{692};            // signed, -1 none
inline constexpr Long kGdLimit2{696};            // signed, -1 none
inline constexpr Word kGdWord700{700};           // default 1
inline constexpr Word kGdWord702{702};
inline constexpr Word kGdWord714{714};
// Fills `d` (956 bytes, whose other bytes are left alone) with the values
// of a cleared record: both matrices 1, options 8, no limits, 700 = 1.
inline void ClearGatewayDefault(std::uint8_t* d) {
  std::memset(d, 1, kGdFilled);
  Put(d, kGdOptions, 8);
  PutSigned(d, kGdLimit1, -1);
  PutSigned(d, kGdLimit2, -1);
  Put(d, kGdWord700, 1);
  Put(d, kGdWord702, 0);
  Put(d, kGdWord714, 0);
}

// Clears a 13887-byte GEM record to its defaults: zeros, the eight gateway
// default records as ClearGatewayDefault leaves them, LetterCoding 1,
// RightsMode 1, both default rights 0x307C, the word at 13774 1.
void ClearGEM(std::uint8_t* gem);

// ---- rights table (returned by the EMI reader) -----------------------------
// Entries of 6 bytes: 32-bit user identifier, 16-bit rights word.
inline constexpr std::uint32_t kRightsEntrySize = 6;
inline std::uint32_t RightsEntryUser(const std::uint8_t* table, std::uint32_t i) {
  return frame::GetLE32(table + i * kRightsEntrySize);
}
inline std::uint16_t RightsEntryRights(const std::uint8_t* table, std::uint32_t i) {
  return frame::GetLE16(table + i * kRightsEntrySize + 4);
}

// ---- the extension ---------------------------------------------------------

inline constexpr Long kExtRights{13887};          // rights mask of the session user
inline constexpr Byte kExtHasArchive{13891};
inline constexpr Byte kExtHasMailboxes{13892};
inline constexpr Byte kExtHasX400{13893};         // always 0
inline constexpr Byte kExtHasMHS{13894};
inline constexpr Byte kExtHasService5{13895};
inline constexpr Byte kExtHasService6{13896};
inline constexpr Byte kExtHasInternet{13897};
inline constexpr std::uint32_t kExtReserved = 13898;  // 49 zero bytes
inline constexpr std::uint32_t kExtReservedSize = 49;

// The nine folders, in the order of the INI file, the checks and the log.
enum class Folder : int {
  kPostOffice,
  kMailboxes,
  kArchive,
  kGateway,  // the mail server folder: the gateway path of the queues
  kX400In,
  kX400Out,
  kMHS,
  kTeletext,
  kInternetExchange,
};
inline constexpr int kFolderCount = 9;
inline constexpr int kMainFolderCount = 4;  // always normalised, even when empty

struct FolderInfo {
  TextField path;           // 260-byte field of the extension
  const char* english_key;  // key in section "winpaths" of pskbx.ini
  const char* czech_key;    // older key; also the log label
  ShortField gem_default;   // width 0: no default
};

inline constexpr FolderInfo kFolders[kFolderCount] = {
    {{13947, 260}, "PostOfficeFolder", "PostovniAdresar", kGemPostovniAdresar},
    {{14207, 260}, "MailBoxFolder", "AdresarSeSchrankami", kGemAdresarSeSchrankami},
    {{14467, 260}, "ArchiveFolder", "AdresarSArchivem", kGemAdresarSArchivem},
    {{14727, 260}, "MailServerFolder", "AdresarSGate", kGemAdresarSGate},
    {{14987, 260}, "X400InFolder", "AdresarX400In", kGemAdresarX400In},
    {{15247, 260}, "X400OutFolder", "AdresarX400Out", kGemAdresarX400Out},
    {{15507, 260}, "MHSFolder", "AdresarSMHS", kGemAdresarSMHS},
    {{15767, 260}, "TeletextFolder", "AdresarSTeletext", kGemAdresarSTeletext},
    {{16027, 260}, "InternetExchangeFolder", "InternetExchangeAdresar", {0, 0}},
};

inline constexpr const FolderInfo& FolderOf(Folder f) { return kFolders[static_cast<int>(f)]; }
inline constexpr bool HasDefault(const FolderInfo& f) { return f.gem_default.width != 0; }
// The folder's 260-byte field. A record loaded by the library, or changed
// through the setters, always holds a terminated path there.
inline char* FolderPath(std::uint8_t* ext, Folder f) { return TextAt(ext, FolderOf(f).path); }
inline const char* FolderPath(const std::uint8_t* ext, Folder f) { return TextAt(ext, FolderOf(f).path); }
// The folder as text, bounded by its field whatever the record holds.
inline std::string FolderText(const std::uint8_t* ext, Folder f) { return Text(ext, FolderOf(f).path); }
// Stores a path cut to 259 characters, as given (no normalisation).
inline void SetFolder(std::uint8_t* ext, Folder f, std::string_view path) {
  PutText(ext, FolderOf(f).path, path);
}

static_assert(kGemGatewayDefaults + kGatewayDefaultCount * kGatewayDefaultSize == 9046);
static_assert(kGemCodingStr.offset + kGemCodingStr.width == kGemX25Numbers.offset);
static_assert(kGemAdminUserID.offset + 4 + 7 == kGemSize);
static_assert(kFolders[8].path.offset + 260 == kExtGemSize);
static_assert(kExtReserved + kExtReservedSize == kFolders[0].path.offset);

}  // namespace zv::config
