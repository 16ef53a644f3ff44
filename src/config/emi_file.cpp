/*
 * Loads an EMI or EMY file into a decoded record of kGemSize bytes and, for mail types that are
 * not RM types, a table of rights entries. ReadEMIFile checks the header and the stored file size,
 * derives a 16-byte key from the file and a site mask, and removes it by XOR from record and
 * table. Only then are the coding string and the RM password restored, as both lie under that key.
 * The masks and the permutation come from the site settings through GetEmiTables.
 */
#include "config/emi_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "codedfile/password_seal.h"
#include "config/gem_record.h"
#include "config/record_read.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/site_settings.h"
#include "frame/trace.h"
#include "frame/traced_io.h"
#include "platform/platform.h"

namespace zv::config {
namespace {

// Changed here only by a read that got past all its checks; it keeps the former time if FStat
// fails.
std::time_t g_emi_file_time = 0;

// Eight values within 1..8 and no repeat means each occurs once. The range test comes first
// because it also guards the index into seen.
bool IsPermutation(const std::uint8_t* p) {
  bool seen[9] = {};
  for (int i = 0; i < 8; ++i) {
    if (p[i] < 1 || p[i] > 8 || seen[p[i]]) return false;
    seen[p[i]] = true;
  }
  return true;
}

// A site table of `size` bytes. A site value of another size, or a
// permutation that is not one, would make every EMI file unreadable or
// read past the tables: the built-in value is used instead and the
// problem traced.
void LoadTable(const char* name, std::uint8_t* out, std::size_t size, bool permutation = false) {
  const std::vector<std::uint8_t>& v = site::Bytes(name);
  if (v.size() == size && (!permutation || IsPermutation(v.data()))) {
    std::memcpy(out, v.data(), size);
    return;
  }
  frame::TraceLine(1, "Site setting %s unusable, built-in value used\n", name);
  for (const site::Constant& c : site::Constants()) {
    if (std::strcmp(c.name, name) != 0) continue;
    std::uint32_t number = 0;
    std::vector<std::uint8_t> bytes;
    site::ParseValue(c.default_value, c.kind, number, bytes);
    std::memcpy(out, bytes.data(), std::min(size, bytes.size()));
  }
}

// Joins the two stored halves into CodingStr.
void BuildCodingStr(std::uint8_t* gem, const EmiTables& t) {
  // Part 1 is unmasked with mask_a, reordered, then unmasked with mask_b, and stays decoded in the
  // record. The scratch copy is needed because reordering in place would overwrite characters
  // still to be read. With permutation[0] = 3, character 1 becomes (p1[3] ^ mask_a[2]) ^
  // mask_b[0].
  std::uint8_t* p1 = ShortAt(gem, kGemCodingStrPart1);
  std::uint8_t scrambled[9];
  for (int i = 1; i <= 8; ++i) scrambled[i] = p1[i] ^ t.mask_a[i - 1];
  for (int i = 1; i <= 8; ++i) p1[i] = scrambled[t.permutation[i - 1]];
  p1[0] = 8;
  for (int i = 1; i <= 8; ++i) p1[i] ^= t.mask_b[i - 1];

  const std::uint8_t* p2 = ShortAt(gem, kGemCodingStrPart2);
  std::uint8_t* cs = ShortAt(gem, kGemCodingStr);
  // Part 2 has only mask_b applied. When it is empty, the coding string is part 1 alone, 8
  // characters.
  cs[0] = p2[0] != 0 ? 16 : 8;
  std::memcpy(cs + 1, p1 + 1, 8);
  if (cs[0] == 16)
    for (int i = 1; i <= 8; ++i) cs[8 + i] = p2[i] ^ t.mask_b[i - 1];
}

// RMPassword is unscrambled in place. A stored length beyond the field is
// cut to the field first: the scrambling works over the whole length and
// would otherwise run into the fields that follow.
void UnsealRMPassword(std::uint8_t* gem) {
  std::uint8_t s[256] = {};
  std::string_view v = View(gem, kGemRMPassword);
  s[0] = static_cast<std::uint8_t>(v.size());
  std::memcpy(s + 1, v.data(), v.size());
  codedfile::UnscrambleText(s);
  std::memcpy(ShortAt(gem, kGemRMPassword), s, kGemRMPassword.width);
}

// Closes the file on every return path of ReadEMIFile.
struct FileGuard {
  int handle;
  ~FileGuard() {
    if (handle >= 0) frame::TracedClose(handle);
  }
};

}  // namespace

EmiTables GetEmiTables() {
  EmiTables t{};
  LoadTable("emi.key_mask", t.key_mask, 16);
  LoadTable("emi.coding_mask_a", t.mask_a, 8);
  LoadTable("emi.coding_mask_b", t.mask_b, 8);
  LoadTable("emi.coding_permutation", t.permutation, 8, true);
  return t;
}

std::time_t& EmiFileTime() { return g_emi_file_time; }

// Returns 0 or one of the kEmi codes. After success the caller owns *table, allocated with
// TracedAlloc; it is null when there are no rights entries. A null or empty folder selects the
// session's path, which is used as it stands, without adding a backslash.
int ReadEMIFile(std::uint8_t* gem, std::uint8_t** table, std::uint16_t* count, bool useEmy,
                const char* folder) {
  std::memset(gem, 0, kGemSize);
  *table = nullptr;
  *count = 0;

  std::string path = folder && *folder ? folder : frame::Session().SpousteciPath;
  if (folder && *folder && path.back() != '\\') path += '\\';
  path += useEmy ? kEmyFileName : kEmiFileName;
  if (path.size() >= frame::kPathSize) return kEmiCannotOpen;
  FileGuard file{frame::TracedOpen(path.c_str(), platform::kOpenRead | platform::kOpenBinary)};
  if (file.handle < 0) return kEmiCannotOpen;

  // Wipes the record and releases the table, so that a rejected file leaves no partly decoded data
  // with the caller.
  auto invalid = [&] {
    std::memset(gem, 0, kGemSize);
    if (*table) frame::TracedFree(*table);
    *table = nullptr;
    *count = 0;
    return kEmiInvalid;
  };

  std::uint8_t header[16];
  if (!ReadAll(file.handle, header, sizeof header)) return invalid();
  // Twelve characters are compared in two pieces from byte 1, and the three-character mail type
  // follows at 13, filling the 16 bytes. Byte 0 is not compared.
  if (std::memcmp(header + 1, kEmiHeader, 8) != 0 || std::memcmp(header + 9, kEmiHeader + 8, 4) != 0)
    return invalid();
  int mail_type = -1;
  for (int i = 0; i < 5 && mail_type < 0; ++i)
    if (std::memcmp(header + 13, kMailTypeCodes[i], 3) == 0) mail_type = i;
  if (mail_type < 0) return invalid();
  // Set before the remaining checks, so the session keeps this type even if the file is then
  // rejected.
  frame::Session().MailType = static_cast<std::uint16_t>(mail_type);

  // Bytes 0..3 hold the file size, and 36..51 the masked key; the 32 between them are not
  // examined.
  std::uint8_t rest[4 + 32 + 16];
  if (!ReadAll(file.handle, rest, sizeof rest)) return invalid();
  std::int64_t size = platform::Size(file.handle);
  if (size < 0 || static_cast<std::int64_t>(frame::GetLE32(rest)) != size) return invalid();
  if (!ReadAll(file.handle, gem, kGemSize)) return invalid();

  const EmiTables t = GetEmiTables();
  std::uint8_t key[16];
  for (int i = 0; i < 16; ++i) key[i] = rest[36 + i] ^ t.key_mask[i];
  // The key repeats every 16 bytes, so record byte 17 uses key[1]. The rights table starts again
  // at key[0].
  for (std::size_t j = 0; j < kGemSize; ++j) gem[j] ^= key[j % 16];
  // Must follow the XOR, which would otherwise garble the value.
  Put(gem, kGemMailTypeCode, static_cast<std::uint8_t>(mail_type));

  if (!IsRMType(mail_type)) {
    std::uint8_t n_bytes[2];
    if (!ReadAll(file.handle, n_bytes, 2)) return invalid();
    std::uint16_t n = frame::GetLE16(n_bytes);
    if (n > 0) {
      std::uint32_t bytes = n * kRightsEntrySize;
      // A count the file cannot hold is refused before anything is
      // allocated for it.
      if (static_cast<std::int64_t>(kEmiTableOffset) + bytes > size) return invalid();
      auto* rights = static_cast<std::uint8_t*>(frame::TracedAlloc(bytes));
      if (!rights) return kEmiNoMemory;
      *table = rights;
      // *table is already set at this point, so invalid() can release the block if the read fails.
      if (!ReadAll(file.handle, rights, bytes)) return invalid();
      for (std::uint32_t k = 0; k < bytes; ++k) rights[k] ^= key[k % 16];
      *count = n;
    }
  }

  platform::FileStatus st;
  if (platform::FStat(file.handle, st) == 0) g_emi_file_time = st.mtime;

  BuildCodingStr(gem, t);
  if (IsRMType(mail_type)) {
    UnsealRMPassword(gem);
    if (Get(gem, kGemWord13772) > 1) Put(gem, kGemWord13772, 0);
  }
  if (Get(gem, kGemWord13774) > 1) Put(gem, kGemWord13774, 0);
  // The file stores this value one lower than the record holds it in memory: 0 becomes 1.
  Put(gem, kGemLetterCoding, static_cast<std::uint16_t>(Get(gem, kGemLetterCoding) + 1));
  if (Get(gem, kGemByte13761) == 0) Put(gem, kGemByte13761, 1);
  if (Get(gem, kGemWord13776) > 1) Put(gem, kGemWord13776, 0);
  return 0;
}

}  // namespace zv::config
