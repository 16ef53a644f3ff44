/*
 * Turns header fields into file paths and numbers, and reads a consignment's header through the
 * coded file layer. ReadZAS joins the parts: FolderFile builds the path, SetFolderDeCodingKey
 * loads the key set, and only then is the file opened and read. The coding helpers and the sender
 * check take their settings from the extended GEM record of the session and treat a missing record
 * as empty values. Key sets and DeCodingType are shared state that outlives the call, so a later
 * coded open depends on who set them last.
 */
#include "consign/zas_file.h"

#include <cstdio>
#include <cstring>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "config/gem_record.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "frame/strings.h"

namespace zv::consign {
namespace {

// Symbols of attached file names, in order of their value. The second table
// is the first with the capital letters inserted after '@'; with 52 symbols
// a place its last entry (0x7F) is never reached.
constexpr char kAttachSymbols1[] = "!#$%&'()-0123456789@^_`{}~\x7F";
constexpr char kAttachSymbols2[] = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~\x7F";
// AttachmentExtension uses 27 and 53 as plain numbers, so a change to either table must change its
// arithmetic too.
static_assert(sizeof kAttachSymbols1 - 1 == 27);
static_assert(sizeof kAttachSymbols2 - 1 == 53);

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

// The bytes are assembled as little-endian, so the value depends neither on the host's byte order
// nor on the field's alignment.
std::uint32_t CisloZasilkyOf(const ZAS& zas) {
  return frame::GetLE32(reinterpret_cast<const std::uint8_t*>(&zas) + offsetof(ZAS, CisloZasilky));
}

std::uint32_t VytvorenoOf(const ZAS& zas) {
  return frame::GetLE32(reinterpret_cast<const std::uint8_t*>(&zas) + offsetof(ZAS, Vytvoreno));
}

char* ConsignmentBaseName(char* out, std::uint32_t cislo, std::uint32_t vytvoreno) {
  std::snprintf(out, kBaseNameSize, "%08lx", static_cast<unsigned long>(cislo != 0 ? cislo : vytvoreno));
  return out;
}

char* ConsignmentBaseName(char* out, const ZAS& zas) {
  return ConsignmentBaseName(out, CisloZasilkyOf(zas), VytvorenoOf(zas));
}

bool FolderFile(char* out, const char* folder, const char* name, const char* ext) {
  std::size_t nf = std::strlen(folder);
  if (nf == 0) {
    out[0] = '\0';
    return false;
  }
  const char* sep = folder[nf - 1] != '\\' ? "\\" : "";
  int n = std::snprintf(out, frame::kPathSize, "%s%s%s%s", folder, sep, name, ext);
  // snprintf returns the length the whole path needs, so a result of kPathSize or more means it
  // was cut.
  if (n < 0 || static_cast<std::size_t>(n) >= frame::kPathSize) {
    out[0] = '\0';
    return false;
  }
  return true;
}

void GemCodingString(std::uint8_t* out) {
  // Clearing the whole field first makes the early return below yield an empty short string.
  std::memset(out, 0, config::kGemCodingStr.width);
  const std::uint8_t* ext = frame::Session().extGEM;
  if (!ext) return;
  std::size_t n = config::Length(ext, config::kGemCodingStr);
  out[0] = static_cast<std::uint8_t>(n);
  std::memcpy(out + 1, config::ShortAt(ext, config::kGemCodingStr) + 1, n);
}

std::uint32_t ParticipantNumber(const unsigned char* field) {
  char text[9];
  std::size_t n = field[0] < 8 ? field[0] : 8;
  std::memcpy(text, field + 1, n);
  text[n] = 0;
  return frame::HexToNumber(text);
}

bool IsLocalSender(const UcastnikPosty& sender) {
  const std::uint8_t* ext = frame::Session().extGEM;
  const std::size_t n = ext ? config::Length(ext, config::kGemPostOfficeName) : 0;
  // Without a record n is 0, so only a sender with an empty PostOffice counts as local.
  if (sender.PostOffice[0] != n) return false;
  const std::uint8_t* mine = ext ? config::ShortAt(ext, config::kGemPostOfficeName) + 1 : nullptr;
  for (std::size_t i = 0; i < n; ++i)
    if (frame::UpperChar(static_cast<char>(mine[i])) !=
        frame::UpperChar(static_cast<char>(sender.PostOffice[1 + i])))
      return false;
  return true;
}

void SetGemCodingKey(std::int32_t n) {
  std::uint8_t coding[config::kGemCodingStr.width];
  GemCodingString(coding);
  codedfile::SetCodingStr(coding, n);
}

void SetGemDeCodingKey(std::int32_t n) {
  std::uint8_t coding[config::kGemCodingStr.width];
  GemCodingString(coding);
  codedfile::SetDeCodingStr(coding, n);
}

std::uint8_t LetterCodingByte() {
  const std::uint8_t* ext = frame::Session().extGEM;
  return ext ? static_cast<std::uint8_t>(config::Get(ext, config::kGemLetterCoding) & 0xFF) : 0;
}

void SetFolderDeCodingKey(std::uint8_t commonKey) {
  SetGemDeCodingKey(commonKey ? 0 : static_cast<std::int32_t>(frame::Session().UserID));
}

int ReadZAS(const char* name, ZAS& zas, std::uint8_t commonKey, std::uint8_t plain, const char* folder) {
  char path[frame::kPathSize];
  if (!FolderFile(path, folder, name, kExtHeader) || !frame::FileExists(path)) return kZasMissing;
  SetFolderDeCodingKey(commonKey);
  std::uint8_t type = plain ? codedfile::kTypePlain : codedfile::kTypeScramble;
  // CopyCodedFile opens its source with this session value, so a caller that needs another type
  // must set it again after reading a header.
  frame::Session().DeCodingType = type;
  int h = codedfile::CodedOpen(0, type, path, codedfile::kFlagsRead);
  if (h < 0) return kZasMissing;
  std::int32_t got = codedfile::CodedRead(h, &zas, kZasSize);
  codedfile::CodedClose(h);
  // On a short read the caller's record may already be partly overwritten; use it only when the
  // result is 0.
  return got == static_cast<std::int32_t>(kZasSize) ? 0 : kZasMissing;
}

char* AttachmentExtension(char* buffer, std::int32_t k, std::uint16_t flags) {
  if (k == -1) return buffer;
  // The flag must match the one the names were made with: k = 72 gives "!#a" with 52 symbols but
  // "!#@" with 53.
  const std::int32_t b = (flags & ZAS_FLAG_NAMES52) ? 52 : 53;
  if (k < 0 || k >= 27 * b * b) {
    buffer[0] = '\0';
    return buffer;
  }
  buffer[0] = kAttachSymbols1[k / (b * b)];
  buffer[1] = Lower(kAttachSymbols2[(k % (b * b)) / b]);
  buffer[2] = Lower(kAttachSymbols2[k % b]);
  buffer[3] = '\0';
  return buffer;
}

}  // namespace zv::consign
