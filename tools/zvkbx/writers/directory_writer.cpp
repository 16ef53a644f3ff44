#include "writers/directory_writer.h"

#include <cstring>

#include "config/gem_record.h"
#include "frame/byte_order.h"
#include "frame/short_string.h"
#include "frame/strings.h"
#include "platform/platform.h"
#include "writers/registry_writer.h"
#include "writers/shared_files.h"
#include "users/start_folder.h"

namespace zvtool {
namespace {

namespace users = zv::users;
namespace config = zv::config;

bool EntryFits(const users::DirectoryFiles& files, const std::string& entry, std::string& why) {
  if (entry.size() == files.entry_size) return true;
  why = "an entry of " + std::string(files.data) + " has " + std::to_string(files.entry_size) + " bytes";
  return false;
}

}  // namespace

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
  if (!EntryFits(FilesOf(d), entry, error)) return false;
  return EditDirectoryEntry(
      folder, d, user_id,
      [&entry](std::string& e, std::string&) {
        e = entry;
        return true;
      },
      error);
}

bool EditDirectoryEntry(const std::string& folder, Directory d, const std::string& user_id,
                        const EntryEdit& edit, std::string& error) {
  const users::DirectoryFiles& files = FilesOf(d);
  if (!DirectoryUserFits(user_id, error)) return false;
  // The data file first, in the turn as in the writing: an index entry
  // never points at missing data.
  std::vector<SharedFile> pair = {{folder + files.data, "", {}, false},
                                  {folder + files.index, std::string(users::kDirIndexHeaderSize, '\0'), {}, false}};
  return UpdateSharedFiles(
      pair,
      [&](std::vector<SharedFile>& f, std::string& why) {
        std::string& data = f[0].bytes;
        std::string& index = f[1].bytes;
        if (index.empty()) index.assign(users::kDirIndexHeaderSize, '\0');
        auto* h = reinterpret_cast<std::uint8_t*>(index.data());
        std::size_t count = config::Get(h, users::kDirIndexCount);
        if (index.size() != users::kDirIndexHeaderSize + users::kDirIndexEntrySize * count) {
          why = f[1].path + " has a wrong size";
          return false;
        }
        std::uint8_t key[256];
        zv::frame::strC2Pascal(key, user_id.c_str());
        std::size_t found = count;
        std::uint32_t offset = 0;
        for (std::size_t i = 0; i < count && found == count; ++i) {
          const std::uint8_t* e = h + users::kDirIndexHeaderSize + users::kDirIndexEntrySize * i;
          if (!users::FieldEquals(e, users::kDirIndexUser, key)) continue;
          found = i;
          offset = config::Get(e, users::kDirIndexOffset);
        }
        if (found < count && offset > data.size()) {
          why = f[1].path + " points past the end of " + f[0].path;
          return false;
        }
        // The present entry only when it is there whole, as the readers
        // hand it out.
        std::string entry;
        if (found < count && data.size() - offset >= files.entry_size) entry = data.substr(offset, files.entry_size);
        if (!edit(entry, why) || !EntryFits(files, entry, why)) return false;
        f[0].write = true;
        if (found < count) {
          data.replace(offset, entry.size(), entry);  // grows the file when the entry ran past its end
          return true;
        }
        if (count == 0xFFFF || data.size() > 0xFFFFFFFFu - entry.size()) {
          why = f[1].path + " is full";
          return false;
        }
        std::uint8_t e[users::kDirIndexEntrySize] = {};
        config::PutText(e, users::kDirIndexUser, user_id);
        zv::frame::PutLE32(e + users::kDirIndexOffset.offset, static_cast<std::uint32_t>(data.size()));
        data += entry;
        index.append(reinterpret_cast<const char*>(e), sizeof e);
        zv::frame::PutLE16(reinterpret_cast<std::uint8_t*>(index.data()) + users::kDirIndexCount.offset,
                           static_cast<std::uint16_t>(count + 1));
        f[1].write = true;
        return true;
      },
      error);
}

bool DirectoryUserFits(const std::string& user_id, std::string& error) {
  if (!user_id.empty() && user_id.size() < users::kDirIndexUser.width) return true;
  error = "a user identifier has 1 to 8 characters";
  return false;
}

bool MhsNameFits(const std::string& name, std::string& error) {
  if (name.size() < users::kMhsName.width) return true;
  error = "an MHS name has up to 8 characters";
  return false;
}

bool PutMhsName(const std::string& folder, const std::string& name, std::string& error) {
  if (!MhsNameFits(name, error)) return false;
  std::uint8_t b[users::kMhsName.width] = {};
  config::PutText(b, users::kMhsName, name);
  std::vector<SharedFile> files = {{folder + users::kMhsNameFile, "", {}, false}};
  return UpdateSharedFiles(
      files,
      [&b](std::vector<SharedFile>& f, std::string&) {
        f[0].bytes.assign(reinterpret_cast<const char*>(b), sizeof b);
        f[0].write = true;
        return true;
      },
      error);
}

}  // namespace zvtool
