/*
 * Adds or replaces users' entries in directories kept as a pair of files, and writes the small MHS
 * name file. The index file holds a header with a count, then fixed-size entries that pair a user
 * identifier with an offset into the data file. PutDirectoryEntry reads both files whole, changes
 * them in memory and writes them back through ReplaceFile. It takes the entry as finished bytes,
 * such as those GatewayUserRecordBytes builds, and checks only their length.
 */
#include "directory_writer.h"

#include <cstring>

#include "config/gem_record.h"
#include "frame/byte_order.h"
#include "frame/short_string.h"
#include "frame/strings.h"
#include "platform/platform.h"
#include "registry_writer.h"
#include "users/start_folder.h"

namespace zvtool {
namespace {

namespace users = zv::users;
namespace config = zv::config;

}  // namespace

// The return after the switch serves kInternet and also any value outside the enumeration, so a
// reference is returned in every case.
const users::DirectoryFiles& FilesOf(Directory d) {
  switch (d) {
    case Directory::kX400:
      return users::kX400Directory;
    case Directory::kMhs:
      return users::kGatewayDirectories[users::kMhsDirectory];
    case Directory::kInternet:
      break;
  }
  return users::kGatewayDirectories[users::kInternetDirectory];
}

std::string GatewayUserRecordBytes(const std::string& name, const std::string& address) {
  std::string out(users::kGatewayUserRecordSize, '\0');
  auto* r = reinterpret_cast<std::uint8_t*>(out.data());
  config::PutText(r, users::kGatewayUserName, name);
  config::PutText(r, users::kGatewayUserAddress, address);
  return out;
}

bool PutDirectoryEntry(const std::string& folder, Directory d, const std::string& user_id,
                       const std::string& entry, std::string& error) {
  const users::DirectoryFiles& files = FilesOf(d);
  // The field is one byte wider than the longest identifier: 8 characters pass and 9 are refused.
  if (user_id.empty() || user_id.size() >= users::kDirIndexUser.width) {
    error = "a user identifier has 1 to 8 characters";
    return false;
  }
  if (entry.size() != files.entry_size) {
    error = "an entry of " + std::string(files.data) + " has " + std::to_string(files.entry_size) + " bytes";
    return false;
  }
  std::string index_path = folder + files.index;
  std::string data_path = folder + files.data;
  std::string index, data;
  if (!ReadFileOrNothing(index_path, index, error) || !ReadFileOrNothing(data_path, data, error)) return false;
  // An empty index becomes a zeroed header. Its count of 0 satisfies the size check below, so the
  // first entry is simply appended.
  if (index.empty()) index.assign(users::kDirIndexHeaderSize, '\0');
  auto* h = reinterpret_cast<std::uint8_t*>(index.data());
  std::size_t count = config::Get(h, users::kDirIndexCount);
  // An exact match is required, which also keeps the loop below inside the buffer.
  if (index.size() != users::kDirIndexHeaderSize + users::kDirIndexEntrySize * count) {
    error = index_path + " has a wrong size";
    return false;
  }
  std::uint8_t key[256];
  zv::frame::strC2Pascal(key, user_id.c_str());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = h + users::kDirIndexHeaderSize + users::kDirIndexEntrySize * i;
    if (!users::FieldEquals(e, users::kDirIndexUser, key)) continue;
    std::uint32_t offset = config::Get(e, users::kDirIndexOffset);
    // An offset equal to the size is allowed. With 100 bytes of data, a 40-byte entry at offset 80
    // replaces the last 20 bytes and leaves 120.
    if (offset > data.size()) {
      error = index_path + " points past the end of " + data_path;
      return false;
    }
    data.replace(offset, entry.size(), entry);  // grows the file when the entry ran past its end
    return ReplaceFile(data_path, data, error);
  }
  // The count is stored in 16 bits and the offsets in 32, so neither may grow beyond that.
  if (count == 0xFFFF || data.size() > 0xFFFFFFFFu - entry.size()) {
    error = index_path + " is full";
    return false;
  }
  std::uint8_t e[users::kDirIndexEntrySize] = {};
  config::PutText(e, users::kDirIndexUser, user_id);
  zv::frame::PutLE32(e + users::kDirIndexOffset.offset, static_cast<std::uint32_t>(data.size()));
  // The data file first: an index entry never points at missing data.
  if (!ReplaceFile(data_path, data + entry, error)) return false;
  index.append(reinterpret_cast<const char*>(e), sizeof e);
  // The append may have moved the buffer, so the address is taken afresh instead of using `h`.
  zv::frame::PutLE16(reinterpret_cast<std::uint8_t*>(index.data()) + users::kDirIndexCount.offset,
                     static_cast<std::uint16_t>(count + 1));
  return ReplaceFile(index_path, index, error);
}

bool PutMhsName(const std::string& folder, const std::string& name, std::string& error) {
  if (name.size() >= users::kMhsName.width) {
    error = "an MHS name has up to 8 characters";
    return false;
  }
  // The file always gets the full field width, with zeros after a shorter name.
  std::uint8_t b[users::kMhsName.width] = {};
  config::PutText(b, users::kMhsName, name);
  return ReplaceFile(folder + users::kMhsNameFile, std::string(reinterpret_cast<const char*>(b), sizeof b), error);
}

}  // namespace zvtool
