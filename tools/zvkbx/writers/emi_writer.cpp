#include "writers/emi_writer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "codedfile/password_seal.h"
#include "config/emi_file.h"
#include "frame/byte_order.h"
#include "frame/traced_io.h"
#include "writers/shared_files.h"

namespace zvtool {

using namespace zv::config;

std::vector<std::uint8_t> BuildEmiFile(const EmiSource& source) {
  const bool rm = IsRMType(source.mail_type);
  const std::size_t rights_bytes = rm ? 0 : 2 + source.rights.size() * kRightsEntrySize;
  std::vector<std::uint8_t> out(kEmiGemOffset + kGemSize + rights_bytes, 0);

  out[0] = 15;  // the length of "PKBX.EMI2.00" and the mail type code
  std::memcpy(&out[1], kEmiHeader, 12);
  std::memcpy(&out[13], kMailTypeCodes[source.mail_type], 3);
  zv::frame::PutLE32(&out[kEmiLengthOffset], static_cast<std::uint32_t>(out.size()));

  const EmiTables t = GetEmiTables();
  for (int i = 0; i < 16; ++i) out[kEmiKeyOffset + i] = source.key[static_cast<std::size_t>(i)] ^ t.key_mask[i];

  std::vector<std::uint8_t> gem = source.gem;
  std::uint8_t* g = gem.data();
  // The coding string: Part1 holds characters 1..8, taken apart in the
  // reverse order of the reader's steps; Part2 characters 9..16.
  const std::uint8_t* cs = ShortAt(g, kGemCodingStr);
  std::uint8_t plain[17] = {};
  std::memcpy(plain, cs, 17);
  std::uint8_t* p1 = ShortAt(g, kGemCodingStrPart1);
  std::uint8_t scrambled[9] = {};
  for (int i = 1; i <= 8; ++i) scrambled[t.permutation[i - 1]] = plain[i] ^ t.mask_b[i - 1];
  p1[0] = 8;
  for (int i = 1; i <= 8; ++i) p1[i] = scrambled[i] ^ t.mask_a[i - 1];
  std::uint8_t* p2 = ShortAt(g, kGemCodingStrPart2);
  std::memset(p2, 0, kGemCodingStrPart2.width);
  if (plain[0] > 8) {
    p2[0] = 8;
    for (int i = 1; i <= 8; ++i) p2[i] = plain[8 + i] ^ t.mask_b[i - 1];
  }
  std::memset(ShortAt(g, kGemCodingStr), 0, kGemCodingStr.width);
  Put(g, kGemLetterCoding, static_cast<std::uint16_t>(Get(g, kGemLetterCoding) - 1));
  Put(g, kGemMailTypeCode, 0);
  {
    // The password is always stored scrambled; the reader unscrambles it
    // for the RM types only.
    std::uint8_t pw[256] = {};
    std::string_view v = View(g, kGemRMPassword);
    pw[0] = static_cast<std::uint8_t>(v.size());
    std::memcpy(pw + 1, v.data(), v.size());
    zv::codedfile::ScrambleText(pw);
    std::memcpy(ShortAt(g, kGemRMPassword), pw, kGemRMPassword.width);
  }
  for (std::size_t j = 0; j < kGemSize; ++j) out[kEmiGemOffset + j] = g[j] ^ source.key[j % 16];

  if (!rm) {
    zv::frame::PutLE16(&out[kEmiCountOffset], static_cast<std::uint16_t>(source.rights.size()));
    std::uint8_t* table = &out[kEmiTableOffset];
    for (std::size_t i = 0; i < source.rights.size(); ++i) {
      zv::frame::PutLE32(table + i * kRightsEntrySize, source.rights[i].user);
      zv::frame::PutLE16(table + i * kRightsEntrySize + 4, source.rights[i].rights);
    }
    for (std::size_t k = 0; k < source.rights.size() * kRightsEntrySize; ++k) table[k] ^= source.key[k % 16];
  }
  return out;
}

EmiSource NewEmiSource(int mail_type) {
  EmiSource s;
  s.mail_type = mail_type;
  std::uint8_t* g = s.gem.data();
  ClearGEM(g);
  PutText(g, kGemFaxQueueName, "fax");
  PutText(g, kGemMHSQueueName, "mhs");
  PutText(g, kGemZmodemQueueName, "zmodem");
  PutText(g, kGemInternetQueueName, "internet");
  std::random_device rd;
  for (auto& b : s.key) b = static_cast<std::uint8_t>(rd());
  return s;
}

std::string RandomCodingString() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string coding;
  for (int i = 0; i < 16; ++i) coding += kAlphabet[pick(rd)];
  return coding;
}

bool SetNewFolder(EmiSource& source, FolderPaths& ini, int which, const std::string& path, std::string& why) {
  const FolderInfo& info = kFolders[which];
  if (HasDefault(info)) {
    if (path.size() > info.gem_default.width - 1) {
      why = "folder path too long: " + path;
      return false;
    }
    PutText(source.gem.data(), info.gem_default, path);
  }
  ini[static_cast<std::size_t>(which)] = path;
  return true;
}

const std::vector<GemFieldInfo>& GemFields() {
  static const std::vector<GemFieldInfo> fields = [] {
    using K = GemFieldInfo::Kind;
    std::vector<GemFieldInfo> f;
    auto s = [&](const char* name, ShortField x) { f.push_back({name, K::kShort, x.offset, x.width}); };
    auto w = [&](const char* name, Word x) { f.push_back({name, K::kWord, x.offset, 2}); };
    auto arr = [&](const char* name, ShortArray a) {
      for (std::uint32_t i = 0; i < a.count; ++i)
        f.push_back({std::string(name) + "." + std::to_string(i + 1), K::kShort, a[i].offset, a.width});
    };
    s("PostovniAdresar", kGemPostovniAdresar);
    s("AdresarSeSchrankami", kGemAdresarSeSchrankami);
    s("AdresarSArchivem", kGemAdresarSArchivem);
    s("AdresarSGate", kGemAdresarSGate);
    s("AdresarX400In", kGemAdresarX400In);
    s("AdresarX400Out", kGemAdresarX400Out);
    s("AdresarSMHS", kGemAdresarSMHS);
    s("AdresarSTeletext", kGemAdresarSTeletext);
    s("PostOfficeName", kGemPostOfficeName);
    s("AddressDomain", kGemAddressDomain);
    s("MHSDomain", kGemMHSDomain);
    w("Options", kGemOptions);
    w("Services", kGemServices);
    w("RightsMode", kGemRightsMode);
    w("LetterCoding", kGemLetterCoding);
    w("DefaultRightsA", kGemDefaultRightsA);
    w("DefaultRightsB", kGemDefaultRightsB);
    f.push_back({"AdminUserID", K::kLong, kGemAdminUserID.offset, 4});
    s("FaxQueueName", kGemFaxQueueName);
    s("MHSQueueName", kGemMHSQueueName);
    // The two wide queue names overlap words of the record beyond their
    // ninth byte; they are written with at most 8 characters.
    f.push_back({"ZmodemQueueName", K::kShort, kGemZmodemQueueName.offset, kQueueNameMax + 1});
    f.push_back({"InternetQueueName", K::kShort, kGemInternetQueueName.offset, kQueueNameMax + 1});
    s("GatewaySenderName", kGemGatewaySenderName);
    s("GatewaySenderID", kGemGatewaySenderID);
    s("GatewaySenderPost", kGemGatewaySenderPost);
    s("PhoneLead1", kGemPhoneLead1);
    s("PhoneLead2", kGemPhoneLead2);
    arr("PhoneNumbers", kGemPhoneNumbers);
    arr("PhoneExtensions", kGemPhoneExtensions);
    arr("X25Prefixes", kGemX25Prefixes);
    arr("X25Numbers", kGemX25Numbers);
    return f;
  }();
  return fields;
}

const GemFieldInfo* FindGemField(const std::string& name) {
  for (const GemFieldInfo& f : GemFields()) {
    if (f.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(f.name[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return &f;
  }
  return nullptr;
}

bool SetGemField(std::uint8_t* gem, const GemFieldInfo& field, const std::string& value, std::string& why) {
  if (field.kind == GemFieldInfo::kShort) {
    if (value.size() > field.width - 1) {
      why = field.name + " holds at most " + std::to_string(field.width - 1) + " characters";
      return false;
    }
    PutText(gem, ShortField{field.offset, field.width}, value);
    return true;
  }
  char* end = nullptr;
  unsigned long long v = std::strtoull(value.c_str(), &end, 0);
  unsigned long long max = field.kind == GemFieldInfo::kLong ? 0xFFFFFFFFull
                           : field.kind == GemFieldInfo::kWord ? 0xFFFFull
                                                               : 0xFFull;
  if (value.empty() || *end != '\0' || value[0] == '-' || v > max) {
    why = field.name + ": not a number up to " + std::to_string(max);
    return false;
  }
  if (field.kind == GemFieldInfo::kLong)
    Put(gem, Long{field.offset}, static_cast<std::uint32_t>(v));
  else if (field.kind == GemFieldInfo::kWord)
    Put(gem, Word{field.offset}, static_cast<std::uint16_t>(v));
  else
    Put(gem, Byte{field.offset}, static_cast<std::uint8_t>(v));
  return true;
}

std::string GemFieldText(const std::uint8_t* gem, const GemFieldInfo& field) {
  char buf[16];
  switch (field.kind) {
    case GemFieldInfo::kShort:
      return Text(gem, ShortField{field.offset, field.width});
    case GemFieldInfo::kWord:
      std::snprintf(buf, sizeof buf, "0x%04X", Get(gem, Word{field.offset}));
      return buf;
    case GemFieldInfo::kLong:
      std::snprintf(buf, sizeof buf, "0x%08X", Get(gem, Long{field.offset}));
      return buf;
    case GemFieldInfo::kByte:
      std::snprintf(buf, sizeof buf, "%u", Get(gem, Byte{field.offset}));
      return buf;
  }
  return {};
}

std::string BuildFolderIni(const FolderPaths& folders) {
  std::string ini = "[winpaths]\r\n";
  for (int i = 0; i < kFolderCount; ++i)
    if (!folders[static_cast<std::size_t>(i)].empty())
      ini += std::string(kFolders[i].english_key) + "=" + folders[static_cast<std::size_t>(i)] + "\r\n";
  return ini;
}

bool WriteConfigurationFiles(const std::string& dir, EmiSource& source, const FolderPaths& ini, ExistingEmi existing,
                             std::size_t& file_size, std::string& error) {
  std::vector<SharedFile> files = {{dir + "pskbx.ini", "", {}, false}, {dir + kEmiFileName, "", {}, false}};
  return UpdateSharedFiles(
      files,
      [&](std::vector<SharedFile>& f, std::string& why) {
        // An empty pkbx.emi is the empty form of a writer that did not
        // finish: no post office is configured there.
        if (!f[1].bytes.empty()) {
          if (existing == ExistingEmi::kRefuse) {
            why = f[1].path + " exists (use --force to replace it)";
            return false;
          }
          if (existing == ExistingEmi::kKeepCodingString) {
            std::vector<std::uint8_t> gem(kGemSize, 0);
            std::uint8_t* table = nullptr;
            std::uint16_t count = 0;
            const int r = ReadEMIFile(gem.data(), &table, &count, false, dir.c_str());
            if (table) zv::frame::TracedFree(table);
            if (r != 0 || IsEmpty(gem.data(), kGemCodingStr)) {
              why = f[1].path + " is there but cannot be read (" + std::to_string(r) +
                    "): its coding string would be lost; move it away to start a new post office";
              return false;
            }
            std::memcpy(ShortAt(source.gem.data(), kGemCodingStr), ShortAt(gem.data(), kGemCodingStr),
                        kGemCodingStr.width);
          }
        }
        const std::vector<std::uint8_t> emi = BuildEmiFile(source);
        file_size = emi.size();
        f[0].bytes = BuildFolderIni(ini);
        f[1].bytes.assign(emi.begin(), emi.end());
        f[0].write = f[1].write = true;
        return true;
      },
      error);
}

}  // namespace zvtool
