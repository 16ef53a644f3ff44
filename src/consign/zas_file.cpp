#include "consign/zas_file.h"

#include <cstdio>
#include <cstring>

#include "frame/byte_order.h"

namespace zv::consign {
namespace {

// Symbols of attached file names, in order of their value. The second table
// is the first with the capital letters inserted after '@'; with 52 symbols
// a place its last entry (0x7F) is never reached.
constexpr char kAttachSymbols1[] = "!#$%&'()-0123456789@^_`{}~\x7F";
constexpr char kAttachSymbols2[] = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~\x7F";
static_assert(sizeof kAttachSymbols1 - 1 == 27);
static_assert(sizeof kAttachSymbols2 - 1 == 53);

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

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
  if (n < 0 || static_cast<std::size_t>(n) >= frame::kPathSize) {
    out[0] = '\0';
    return false;
  }
  return true;
}

char* AttachmentExtension(char* buffer, std::int32_t k, std::uint16_t flags) {
  if (k == -1) return buffer;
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
