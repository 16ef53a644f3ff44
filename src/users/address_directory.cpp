// Format notes
//
// Index file (pkbx.x4i, pkbx.xmi, pkbx.xii): a 28-byte header, then
// 13-byte entries. Bytes 0..25 of the header are not examined; 26..27 hold
// the entry count (16-bit little-endian). An entry is the user identifier
// as a short string of up to 8 characters (9 bytes) and the byte offset of
// the user's entry in the data file (32-bit little-endian). The index is
// valid only at exactly 28 + 13 x count bytes. Example: one entry for
// "0001002A" at offset 276 is 01 00 at 26, then 08 "0001002A" 14 01 00 00.
//
// Data files: fixed entries at the offsets the index gives, 2821-byte
// X400Address images in pkbx.x4a, 138-byte GatewayUserRecords in pkbx.xma
// and pkbx.xia: a short string of up to 8 characters (the user's name at
// the gateway) and one of up to 128 (the MHS comment, or the Internet
// address, possibly followed by more words after a space or comma).
//
// pkbx.xmd: its first 9 bytes, a short string: the post office's MHS name.
//
// pkbx.int: 3005 bytes, the Internet gateway's own record; short strings at
// 956 (the post office's Internet domain), 1468 and 1532.
#include "users/address_directory.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "frame/session.h"
#include "frame/short_string.h"
#include "frame/traced_io.h"
#include "platform/platform.h"
#include "consign/x400_address.h"
#include "users/start_folder.h"

namespace zv::users {
namespace {

struct TracedDelete {
  void operator()(std::uint8_t* p) const { frame::TracedFree(p); }
};
using Block = std::unique_ptr<std::uint8_t, TracedDelete>;

Block NewBlock(std::size_t size) {
  Block b(static_cast<std::uint8_t*>(frame::TracedAlloc(size)));
  if (b) std::memset(b.get(), 0, size);
  return b;
}

// The data offset of the user's entry (of the first entry when
// `first_entry`), or a status.
int FindInIndex(const char* index_file, const char* user_id, bool first_entry, std::uint32_t& offset) {
  StartFile f(index_file);
  if (!f.ok()) return kDirNoFile;
  std::uint8_t header[kDirIndexHeaderSize];
  if (f.ReadFull(header, sizeof header) != static_cast<int>(sizeof header)) return kDirBadFile;
  std::uint16_t count = config::Get(header, kDirIndexCount);
  if (platform::Size(f.handle) !=
      static_cast<std::int64_t>(kDirIndexHeaderSize + kDirIndexEntrySize * count))
    return kDirBadFile;
  frame::ShortString key[256];
  frame::strC2Pascal(key, user_id);
  for (std::uint16_t i = 0; i < count; ++i) {
    std::uint8_t entry[kDirIndexEntrySize];
    if (f.ReadFull(entry, sizeof entry) != static_cast<int>(sizeof entry)) return kDirBadFile;
    if (first_entry || FieldEquals(entry, kDirIndexUser, key)) {
      offset = config::Get(entry, kDirIndexOffset);
      return kDirFound;
    }
  }
  return kDirNotFound;
}

int ReadDirectoryEntry(const DirectoryFiles& d, const char* user_id, bool first_entry,
                       std::uint8_t** out) {
  std::uint32_t offset = 0;
  int status = FindInIndex(d.index, user_id, first_entry, offset);
  if (status != kDirFound) return status;
  StartFile data(d.data);
  if (!data.ok()) return kDirNoFile;
  Block block = NewBlock(d.entry_size);
  if (!block) return kDirNoMemory;
  // An entry cut short (or an offset past the end of the data file) is no
  // entry: the partial block is not handed out.
  if (!data.SeekTo(offset) ||
      data.ReadFull(block.get(), static_cast<std::uint32_t>(d.entry_size)) !=
          static_cast<int>(d.entry_size))
    return kDirBadFile;
  *out = block.release();
  return kDirFound;
}

// An Internet address ends at its first space or comma.
void CutInternetAddress(std::uint8_t* record) {
  std::size_t n = config::Length(record, kGatewayUserAddress);
  const std::uint8_t* chars = record + kGatewayUserAddress.offset + 1;
  for (std::size_t i = 0; i < n; ++i)
    if (chars[i] == ' ' || chars[i] == ',') {
      n = i;
      break;
    }
  record[kGatewayUserAddress.offset] = static_cast<std::uint8_t>(n);
}

void PutResult(char* out, std::size_t size, const std::string& text) {
  if (size == 0) return;
  std::size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The post office's MHS name from pkbx.xmd; empty when the file is missing
// or shorter than 9 bytes.
std::string PostOfficeMhsName() {
  StartFile f(kMhsNameFile);
  std::uint8_t name[kMhsName.width];
  if (!f.ok() || f.ReadFull(name, sizeof name) != static_cast<int>(sizeof name)) return {};
  return config::Text(name, kMhsName);
}

static_assert(kX400AddressSize == consign::kX400Size);

}  // namespace

int FindX400Address(const char* user_id, X400Address** out) {
  *out = nullptr;
  std::uint8_t* block = nullptr;
  int status = ReadDirectoryEntry(kX400Directory, user_id, false, &block);
  *out = reinterpret_cast<X400Address*>(block);
  return status;
}

int FindGatewayUser(const char* user_id, std::uint8_t** out, int directory) {
  *out = nullptr;
  if (directory != kMhsDirectory && directory != kInternetDirectory) return kDirNoFile;
  const DirectoryFiles& d = kGatewayDirectories[directory];
  if (!StartFileExists(d.index) || !StartFileExists(d.data)) return kDirNoFile;
  bool first_entry = config::IsRMType(frame::Session().MailType & 0xFF);
  int status = ReadDirectoryEntry(d, user_id, first_entry, out);
  if (status == kDirFound && directory == kInternetDirectory) CutInternetAddress(*out);
  return status;
}

void FillDefaultInternetConfig(std::uint8_t* c) {
  std::memset(c, 0, kInternetConfigSize);
  std::memset(c, 1, 336);
  std::memset(c + 336, 1, 336);
  frame::PutLE16(c + 690, 8);
  frame::PutLE32(c + 692, 0xFFFFFFFFu);
  frame::PutLE32(c + 696, 0xFFFFFFFFu);
  frame::PutLE16(c + 700, 1);
}

int ReadInternetConfig(std::uint8_t** out) {
  *out = nullptr;
  if (LookAtStartFile(kInternetConfigFile) == StartEntry::kMissing) {
    Block block = NewBlock(kInternetConfigSize);
    if (!block) return 2;
    FillDefaultInternetConfig(block.get());
    *out = block.release();
    return 0;
  }
  StartFile f(kInternetConfigFile);
  if (!f.ok()) return 1;
  Block block = NewBlock(kInternetConfigSize);
  if (!block) return 2;
  if (f.ReadFull(block.get(), kInternetConfigSize) != static_cast<int>(kInternetConfigSize)) return 1;
  *out = block.release();
  return 0;
}

int LoadInternetConfig(std::uint8_t** out) {
  int status = ReadInternetConfig(out);
  if (status != 0) return status;
  // In place, in this order; a text moved down by one byte ends before
  // 956 + 256, 1468 + 256 and 1532 + 256, all inside the record.
  for (std::uint32_t at : kInternetConfigTexts) {
    char* text = reinterpret_cast<char*>(*out + at);
    frame::ShortToC(text, *out + at);
  }
  return 0;
}

void MhsAddressText(char* out, std::size_t size, const char* user_id) {
  PutResult(out, size, {});
  const std::uint8_t* gem = frame::Session().extGEM;
  if (!gem) return;
  std::string text;
  std::uint8_t* found = nullptr;
  if (config::IsRMType(config::Get(gem, config::kGemMailTypeCode))) {
    std::string mhs_name = PostOfficeMhsName();
    if (mhs_name.empty()) return;
    if (FindGatewayUser(user_id, &found, kMhsDirectory) != kDirFound) return;
    if (!config::IsEmpty(found, kGatewayUserName))
      text = config::Text(found, kGatewayUserName) + "@" + mhs_name;
  } else {
    if (FindGatewayUser(user_id, &found, kMhsDirectory) != kDirFound) return;
    text = config::Text(found, kGatewayUserName) + "@" + config::Text(gem, config::kGemMHSDomain);
  }
  Block record(found);
  std::string_view comment = config::View(found, kGatewayUserAddress);
  if (!comment.empty()) text += " (" + std::string(comment) + ")";
  PutResult(out, size, text);
}

void InternetAddressText(char* out, std::size_t size, const char* user_id) {
  PutResult(out, size, {});
  std::uint8_t* found = nullptr;
  if (FindGatewayUser(user_id, &found, kInternetDirectory) != kDirFound) return;
  Block record(found);
  std::string text = config::Text(found, kGatewayUserAddress);
  if (text.empty()) return;
  if (text.find('@') == std::string::npos) {
    std::uint8_t* c = nullptr;
    if (LoadInternetConfig(&c) == 0) {
      Block config_block(c);
      const char* domain = reinterpret_cast<const char*>(c + kInternetDomain);
      std::size_t n = strnlen(domain, 256);
      if (n > 0) text += "@" + std::string(domain, n);
    }
  }
  PutResult(out, size, text);
}

}  // namespace zv::users
