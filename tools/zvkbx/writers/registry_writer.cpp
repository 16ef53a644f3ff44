#include "writers/registry_writer.h"

#include <strings.h>

#include <cstring>

#include "codedfile/password_seal.h"
#include "config/gem_record.h"
#include "frame/byte_order.h"
#include "frame/strings.h"
#include "platform/platform.h"
#include "writers/shared_files.h"
#include "users/user_registry.h"

namespace zvtool {
namespace {

namespace users = zv::users;
namespace config = zv::config;

bool Fits(const std::string& text, config::ShortField f, const char* what, std::string& error) {
  if (text.size() < f.width) return true;
  error = std::string(what) + " longer than " + std::to_string(f.width - 1) + " characters";
  return false;
}

}  // namespace

std::string UsrRecordBytes(std::uint32_t user_id, const std::string& text) {
  std::uint8_t r[users::kUsrRecordSize] = {};
  // Each string is sealed in a buffer of a whole short string.
  std::uint8_t s[256] = {};
  std::size_t n = text.size() < users::kUsrSealedText.width ? text.size() : users::kUsrSealedText.width - 1;
  s[0] = static_cast<std::uint8_t>(n);
  std::memcpy(s + 1, text.data(), n);
  zv::codedfile::ScrambleText(s);
  std::memcpy(r + users::kUsrSealedText.offset, s, n + 1);
  std::memset(s, 0, sizeof s);
  s[0] = 8;
  zv::frame::NumberToHex8(reinterpret_cast<char*>(s + 1), user_id);
  zv::codedfile::ScrambleText(s);
  std::memcpy(r + users::kUsrSealedID.offset, s, 9);
  return std::string(reinterpret_cast<const char*>(r), sizeof r);
}

bool UsrTextFits(const std::string& text, std::string& error) {
  return Fits(text, users::kUsrSealedText, "text", error);
}

bool SUserFits(const SUserEntry& entry, std::string& error) {
  return Fits(entry.name, users::kSUserName, "mailbox name", error) &&
         Fits(entry.id, users::kSUserID, "mailbox identifier", error) &&
         Fits(entry.full_name, users::kSUserFullName, "full name", error);
}

bool AddToUserList(const std::string& folder, std::uint32_t user_id, const std::string& text,
                   bool& added, std::string& error) {
  added = false;
  if (!UsrTextFits(text, error)) return false;
  char wanted[9];
  zv::frame::NumberToHex8(wanted, user_id);
  std::vector<SharedFile> files = {{folder + users::kUserListFile, "", {}, false}};
  return UpdateSharedFiles(
      files,
      [&](std::vector<SharedFile>& f, std::string& why) {
        std::string& bytes = f[0].bytes;
        if (bytes.size() % users::kUsrRecordSize != 0) {
          why = f[0].path + " ends in a partial record";
          return false;
        }
        for (std::size_t at = 0; at < bytes.size(); at += users::kUsrRecordSize) {
          std::uint8_t id[256] = {};
          std::memcpy(id, bytes.data() + at + users::kUsrSealedID.offset, 9);
          zv::codedfile::UnscrambleText(id);
          if (zv::frame::CompareTextN(reinterpret_cast<const char*>(id + 1), wanted, 8) == 0) return true;
        }
        bytes += UsrRecordBytes(user_id, text);
        f[0].write = added = true;
        return true;
      },
      error);
}

std::string SUserFileBytes(const std::vector<SUserEntry>& entries) {
  std::string out(users::kSUserHeaderSize + users::kSUserRecordSize * entries.size(), '\0');
  auto* h = reinterpret_cast<std::uint8_t*>(out.data());
  h[users::kSUserFormat.offset] = users::kSUserFormatValue;
  h[users::kSUserVersion - 1] = 4;  // the texts are short strings
  std::memcpy(h + users::kSUserVersion, users::kSUserVersionText, 4);
  h[users::kSUserSignature - 1] = users::kSUserSignatureSize;
  std::uint8_t signature[users::kSUserSignatureSize];
  users::RegistrySignature(signature);
  std::memcpy(h + users::kSUserSignature, signature, sizeof signature);
  zv::frame::PutLE16(h + users::kSUserCount.offset, static_cast<std::uint16_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint8_t* r = h + users::kSUserHeaderSize + users::kSUserRecordSize * i;
    config::PutText(r, users::kSUserName, entries[i].name);
    config::PutText(r, users::kSUserID, entries[i].id);
    config::PutText(r, users::kSUserFullName, entries[i].full_name);
  }
  return out;
}

bool ParseSUserFile(const std::string& bytes, std::vector<SUserEntry>& entries) {
  entries.clear();
  if (bytes.size() < users::kSUserHeaderSize) return false;
  auto* h = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t count = config::Get(h, users::kSUserCount);
  std::uint8_t signature[users::kSUserSignatureSize];
  users::RegistrySignature(signature);
  if (bytes.size() != users::kSUserHeaderSize + users::kSUserRecordSize * count ||
      h[0] != users::kSUserFormatValue || std::memcmp(h + users::kSUserVersion, "2.00", 4) != 0 ||
      std::memcmp(h + users::kSUserSignature, signature, sizeof signature) != 0)
    return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* r = h + users::kSUserHeaderSize + users::kSUserRecordSize * i;
    entries.push_back({config::Text(r, users::kSUserName), config::Text(r, users::kSUserID),
                       config::Text(r, users::kSUserFullName)});
  }
  return true;
}

bool PutSUser(const std::string& folder, bool ses, const SUserEntry& entry, std::string& error) {
  if (!SUserFits(entry, error)) return false;
  std::vector<SharedFile> files = {{folder + users::SUserFile(ses), SUserFileBytes({}), {}, false}};
  return UpdateSharedFiles(
      files,
      [&](std::vector<SharedFile>& f, std::string& why) {
        std::vector<SUserEntry> entries;
        if (!f[0].bytes.empty() && !ParseSUserFile(f[0].bytes, entries)) {
          why = f[0].path + " has a wrong header, signature or size";
          return false;
        }
        bool replaced = false;
        for (SUserEntry& e : entries)
          if (strcasecmp(e.id.c_str(), entry.id.c_str()) == 0) {
            e = entry;
            replaced = true;
          }
        if (!replaced) entries.push_back(entry);
        if (entries.size() > 0xFFFF) {
          why = f[0].path + " is full";
          return false;
        }
        f[0].bytes = SUserFileBytes(entries);
        f[0].write = true;
        return true;
      },
      error);
}

}  // namespace zvtool
