/*
 * Finds the stored mailbox listing that belongs to a pair of keys and clears away superseded ones.
 * A listing is a consignment header plus a data file with the same base name, both in the support
 * folder. The search walks the data files, checks each candidate's header, signature and keys, and
 * keeps the one with the latest reference time. Matching listings that lose that comparison are
 * deleted during the walk, so a search also changes the folder. Separate helpers delete files by
 * mask and count the nodes of a linked list.
 */
#include "delivery/listing.h"

#include <cstring>

#include "codedfile/coded_file.h"
#include "consign/zas_file.h"
#include "delivery/zas_fields.h"
#include "frame/byte_order.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/site_settings.h"
#include "frame/strings.h"
#include "frame/trace.h"
#include "frame/traced_io.h"
#include "platform/platform.h"

namespace zv::delivery {
namespace {

// The default of the site setting, for a site text of another length.
constexpr const char* kBuiltInSignature = "ZVKBX mailbox listing format 1.0";
// ReadListing compares exactly this many bytes, so the fallback must have this length to keep the
// memcmp within the text.
static_assert(std::char_traits<char>::length(kBuiltInSignature) == kListingSignatureSize);

const std::string& BuiltIn() {
  static const std::string s = kBuiltInSignature;
  return s;
}

bool SameKey(const std::uint8_t* stored, const unsigned char* key) {
  // The stored key is bounded by its 9-byte field; a length byte beyond
  // it cannot match any key.
  if (stored[0] >= kListingKeyField) return false;
  return frame::SameShortText(stored, key) == 0;
}

// Reads listing B: its header and the start of B.osc. True when both read
// and the signature and keys match.
bool ReadListing(const char* folder, const char* base, const unsigned char* key1, const unsigned char* key2,
                 ZAS& header, std::uint16_t& value) {
  // The caller must have selected the decoding key beforehand. `header` may be filled even when
  // the result is false; `value` is set only on success.
  char path[frame::kPathSize];
  if (!consign::FolderFile(path, folder, base, consign::kExtHeader) || !frame::FileExists(path)) return false;
  frame::SessionState& s = frame::Session();
  s.DeCodingType = codedfile::kTypeScramble;
  int h = codedfile::CodedOpen(0, codedfile::kTypeScramble, path, codedfile::kFlagsRead);
  if (h < 0) return false;
  std::int32_t got = codedfile::CodedRead(h, &header, sizeof header);
  codedfile::CodedClose(h);
  if (got != static_cast<std::int32_t>(sizeof header)) return false;
  // The header itself is always scrambled, but the data file uses the coding the header names, so
  // the header has to be read first.
  s.DeCodingType = header.KodovaniDopisu;
  char ext[8] = ".";
  std::strcat(ext, kListingExt);
  if (!consign::FolderFile(path, folder, base, ext)) return false;
  h = codedfile::CodedOpen(0, s.DeCodingType, path, codedfile::kFlagsRead);
  if (h < 0) return false;
  std::uint8_t start[1 + kListingSignatureSize];
  std::uint8_t keys[2 * kListingKeyField];
  std::uint8_t word[2];
  // The operands follow the layout of the file and must keep their order, since each read
  // continues where the last one stopped: 33 bytes of length and signature, two 9-byte keys, then
  // the value at offset 51. The first mismatch ends the reading, and the file is closed either
  // way. The byte before the signature is read but not compared.
  bool ok = codedfile::CodedRead(h, start, sizeof start) == static_cast<std::int32_t>(sizeof start) &&
            std::memcmp(start + 1, ListingSignature().data(), kListingSignatureSize) == 0 &&
            codedfile::CodedRead(h, keys, sizeof keys) == static_cast<std::int32_t>(sizeof keys) &&
            SameKey(keys, key1) && SameKey(keys + kListingKeyField, key2) &&
            codedfile::CodedRead(h, word, sizeof word) == static_cast<std::int32_t>(sizeof word);
  codedfile::CodedClose(h);
  if (ok) value = frame::GetLE16(word);
  return ok;
}

// Removes folder + `name` and logs it; `failed` becomes 1 once a removal
// fails.
void RemoveLogged(const char* folder, const char* name, int& failed) {
  char path[frame::kPathSize];
  if (!consign::FolderFile(path, folder, name, "")) {
    failed = 1;
    return;
  }
  if (platform::RemoveFile(path) != 0) failed = 1;
  // The first number logged is the running `failed`, so after one failure it stays 1 for later
  // files that were removed.
  frame::TraceLine(512, "Mazu using mask %s %d %d\n", path, failed, platform::Error());
}

// The name is `base` alone or `base` followed by a dot.
bool OfListing(const char* name, const char* base) {
  std::size_t n = std::strlen(base);
  // The character after the prefix decides: base "0012ab34" takes "0012ab34.osc" but not
  // "0012ab345.osc". Looking at name[n] stays within the name because its first n characters have
  // just matched.
  return frame::CompareTextN(name, base, n) == 0 && (name[n] == '\0' || name[n] == '.');
}

}  // namespace

const std::string& ListingSignature() {
  const std::string& s = site::Text("listing.signature");
  // A site text of another length is ignored in favour of the built-in one. Both are returned by
  // reference, which is why BuiltIn keeps its string static.
  return s.size() == kListingSignatureSize ? s : BuiltIn();
}

bool FindListing(const unsigned char* key1, const unsigned char* key2, ListingFound& found) {
  found = ListingFound{};
  consign::SetFolderDeCodingKey(0);
  const char* folder = frame::Session().SupportPath;
  char mask[frame::kPathSize];
  std::string pattern = std::string("*.") + kListingExt;
  if (!consign::FolderFile(mask, folder, pattern.c_str(), "")) return false;
  char dir[frame::kPathSize], unused[frame::kPathSize];
  frame::SplitPath(mask, dir, unused);
  frame::FindState st;
  for (int r = frame::TracedFindFirst(mask, st); r == 0; r = frame::TracedFindNext(st)) {
    if (st.data.attrib & platform::kAttrSubdir) continue;
    char base[frame::kPathSize];
    frame::CopyText(base, st.data.name);
    if (char* dot = std::strrchr(base, '.')) *dot = '\0';
    ZAS header;
    std::uint16_t value = 0;
    // A listing that cannot be read or belongs to other keys is left in place.
    if (!ReadListing(dir, base, key1, key2, header, value)) continue;
    std::uint32_t date = Get32(header, kOffRefVytvoreno);
    // Packed times hold the date in the upper half, so the larger number is the later time. With
    // times 5, 9 and 7 in folder order, 9 replaces 5 and deletes its files, then 7 is deleted. On
    // a tie the listing found first stays.
    if (date > found.date) {
      found.coding = header.KodovaniDopisu;
      found.date = date;
      found.value = value;
      // The previous best must be deleted before its name is overwritten in the next line.
      if (!found.name.empty()) DeleteListingFiles(dir, found.name.c_str());
      found.name = base;
    } else {
      DeleteListingFiles(dir, base);
    }
  }
  return !found.name.empty();
}

// The search yields bare names, so the folder is split off the pattern to rebuild each path.
// Subdirectories are skipped, and a pattern that matches nothing returns 0.
int DeleteMatching(const char* pattern) {
  char dir[frame::kPathSize], unused[frame::kPathSize];
  frame::SplitPath(pattern, dir, unused);
  int failed = 0;
  frame::FindState st;
  for (int r = frame::TracedFindFirst(pattern, st); r == 0; r = frame::TracedFindNext(st)) {
    if (st.data.attrib & platform::kAttrSubdir) continue;
    RemoveLogged(dir, st.data.name, failed);
  }
  return failed;
}

int DeleteListingFiles(const char* folder, const char* base) {
  char mask[frame::kPathSize];
  // The mask takes in the whole folder and OfListing does the choosing, so a file named by the
  // base alone, without an extension, is removed too.
  if (!consign::FolderFile(mask, folder, "*", "")) return 1;
  int failed = 0;
  frame::FindState st;
  for (int r = frame::TracedFindFirst(mask, st); r == 0; r = frame::TracedFindNext(st)) {
    if (st.data.attrib & platform::kAttrSubdir) continue;
    if (OfListing(st.data.name, base)) RemoveLogged(folder, st.data.name, failed);
  }
  return failed;
}

std::int32_t CountFiles(const void* list) {
  std::int32_t n = 0;
  for (const auto* node = static_cast<const std::uint8_t*>(list); node != nullptr; ++n) {
    const void* next;
    // The link is copied out bytewise, so the nodes need no particular alignment. The list must
    // end in a null link, as a circular one would never finish; a null list counts 0.
    std::memcpy(&next, node + kCountFilesLink, sizeof next);
    node = static_cast<const std::uint8_t*>(next);
  }
  return n;
}

}  // namespace zv::delivery
