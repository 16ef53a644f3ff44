// Consignment files: the ZAS header record, the naming of a consignment's
// files and the reading of a header from a folder.
//
// Format notes (.zas): the 430-byte ZAS record (include/zvkbx/consign.h),
// coded with coding type 0 under the common key (number 0) or the mailbox
// owner's key, or plain in plain folders. All files of one consignment share
// one base name: CisloZasilky as eight lower-case hexadecimal digits, or
// Vytvoreno when CisloZasilky is 0. Example: the plain header bytes
// 34 AB 12 00 at offset 345 (CisloZasilky 0x0012AB34) give "0012ab34.zas",
// "0012ab34.dop", "0012ab34.adr", ...; with 00 00 00 00 there and
// 21 6A 8C 2B at 213 (Vytvoreno) the base name is "2b8c6a21".
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/paths.h"
#include "zvkbx/consign.h"

namespace zv::consign {

// The records of the C interface, also by their names here.
using ::UcastnikPosty;
using ::ZAS;

inline constexpr std::size_t kZasSize = 430;
inline constexpr std::size_t kUcastnikSize = 71;
inline constexpr std::size_t kBaseNameSize = 9;   // eight digits and a terminator

// Companion files, by extension (with the dot).
inline constexpr const char* kExtHeader = ".zas";
inline constexpr const char* kExtLetter = ".dop";
inline constexpr const char* kExtAttachList = ".sou";
inline constexpr const char* kExtAttachList3 = ".so3";
inline constexpr const char* kExtAddress = ".adr";
inline constexpr const char* kExtAddressLong = ".ad3";
inline constexpr const char* kExtForwardAddress = ".afr";
inline constexpr const char* kExtForwardAddressLong = ".af3";
inline constexpr const char* kExtReceipt = ".pot";
inline constexpr const char* kExtX400 = ".x40";
inline constexpr const char* kExtMhs = ".mhs";
inline constexpr const char* kExtPartTree = ".mst";
inline constexpr const char* kExtPartList = ".mfd";
inline constexpr const char* kExtTnf = ".tnf";

// Size of one .sou record and the offset of its file size (unsigned 32-bit).
inline constexpr std::size_t kAttachRecordSize = 89;
inline constexpr std::size_t kAttachRecordSizeField = 85;

// Result of ReadZAS for a header that is missing or short.
inline constexpr int kZasMissing = 21;

// The header's identifier and creation time, read from the record bytes.
std::uint32_t CisloZasilkyOf(const ZAS& zas);
std::uint32_t VytvorenoOf(const ZAS& zas);

// The base name of the consignment's files: "%08lx" of CisloZasilky, or of
// Vytvoreno when CisloZasilky is 0. `out` holds at least 9 bytes.
char* ConsignmentBaseName(char* out, const ZAS& zas);
// As ConsignmentBaseName, for an identifier and a creation time.
char* ConsignmentBaseName(char* out, std::uint32_t cislo, std::uint32_t vytvoreno);

// `folder` (a backslash added when it lacks one) + `name` + `ext` into
// `out` (kPathSize bytes). False, with `out` empty, for an empty folder (a
// consignment found in no folder) and when the path would not fit (a cut
// path could name another file).
bool FolderFile(char* out, const char* folder, const char* name, const char* ext);

// The GEM coding string of the session's extended GEM record as a short
// string in `out` (17 bytes; empty without a record), its length kept
// within the field whatever the record holds.
void GemCodingString(std::uint8_t* out);

// A participant identifier (the 9-byte short string ParticipantID, up to 8
// hexadecimal digits) as a number; a length byte beyond the field counts up
// to the field's end.
std::uint32_t ParticipantNumber(const unsigned char* field);

// Whether a participant belongs to this post office: its PostOffice equals
// the GEM PostOfficeName over the length byte and every character, letter
// case ignored. A length byte that runs past the field names no office of
// ours, whatever characters the field holds.
bool IsLocalSender(const UcastnikPosty& sender);

// The coding set (files opened to write) and the de-coding set (files
// opened to read) from the GEM coding string of the session's extended GEM
// record (GemCodingString) and the key number `n`.
void SetGemCodingKey(std::int32_t n);
void SetGemDeCodingKey(std::int32_t n);
// The low byte of the GEM LetterCoding word: the coding type of new letters;
// 0 without a record.
std::uint8_t LetterCodingByte();

// Builds the de-coding key set from the GEM coding string of the session's
// extended GEM record (empty without one) with the number 0 when
// `commonKey`, else the session UserID.
void SetFolderDeCodingKey(std::uint8_t commonKey);

// Reads the header `name` + ".zas" from `folder` (a backslash is added when
// missing) into `zas`. The de-coding key is built from the GEM coding string
// with number 0 when `commonKey`, else the session UserID; DeCodingType is
// set to 255 when `plain`, else 0, and stays so. 0 read; 21 missing, a
// folder, not openable or shorter than 430 bytes.
int ReadZAS(const char* name, ZAS& zas, std::uint8_t commonKey, std::uint8_t plain, const char* folder);

// Attached file names: the three symbols of the k-th attached file (k from
// 0) in `buffer` (at least 4 bytes), with 52 symbols a place when
// ZAS_FLAG_NAMES52 is in `flags` (Priznaky), else 53. k = -1 leaves the
// buffer unchanged; any other index outside 0 .. 27 * B * B - 1 gives an
// empty name (no symbol table is read past its end).
char* AttachmentExtension(char* buffer, std::int32_t k, std::uint16_t flags);

}  // namespace zv::consign
