// Writing the configuration of a new post office: pkbx.emi (the inverse of
// the library's EMI reader, with the same tables) and the folder section of
// pskbx.ini. The library itself never writes these files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/gem_record.h"

namespace zvtool {

struct RightsEntry {
  std::uint32_t user;
  std::uint16_t rights;
};

// A GEM record in the form the reader leaves it: CodingStr holds the plain
// coding string (8 or 16 characters), LetterCoding the coding type,
// RMPassword the plain password. The writer stores the halves of the coding
// string, LetterCoding less one and the scrambled password; other fields go
// out as they are.
struct EmiSource {
  std::vector<std::uint8_t> gem = std::vector<std::uint8_t>(zv::config::kGemSize, 0);
  int mail_type = zv::config::kMailLAN;
  std::vector<RightsEntry> rights;          // not written for the RM types
  std::array<std::uint8_t, 16> key{};       // the record key
};

// The bytes of the EMI file.
std::vector<std::uint8_t> BuildEmiFile(const EmiSource& source);

// The source of a new post office of `mail_type`: a cleared GEM record with
// the default queue names of the fax, MHS, zmodem and Internet gateways and
// a random record key; no coding string yet.
EmiSource NewEmiSource(int mail_type);
// A random coding string of 16 letters and digits.
std::string RandomCodingString();

// The folders of a new post office: the entries of pskbx.ini (empty ones
// left out) that the GEM defaults repeat.
using FolderPaths = std::array<std::string, zv::config::kFolderCount>;
// Sets folder `which` (index into kFolders) to `path` in `ini` and, for the
// folders that have one, in the GEM default of `source`. False, with the
// reason in `why`, when the path does not fit the default's field.
bool SetNewFolder(EmiSource& source, FolderPaths& ini, int which, const std::string& path, std::string& why);

// A field of the GEM record that the tool shows and sets by name.
struct GemFieldInfo {
  std::string name;                                 // e.g. "PostOfficeName", "PhoneNumbers.1"
  enum Kind { kShort, kWord, kLong, kByte } kind;
  std::uint32_t offset;
  std::uint32_t width;                              // short strings: the field width
};
const std::vector<GemFieldInfo>& GemFields();
const GemFieldInfo* FindGemField(const std::string& name);  // letter case ignored
// Sets a field from text (numbers decimal or 0x hexadecimal); false with a
// reason when the value does not fit.
bool SetGemField(std::uint8_t* gem, const GemFieldInfo& field, const std::string& value, std::string& why);
std::string GemFieldText(const std::uint8_t* gem, const GemFieldInfo& field);

// Section "winpaths" of pskbx.ini with the English keys of the given
// folders (empty ones left out), CR LF line ends.
std::string BuildFolderIni(const FolderPaths& folders);

// What becomes of a pkbx.emi already in the folder.
enum class ExistingEmi {
  kRefuse,            // the folder keeps it; nothing is written
  kReplace,           // replaced
  kKeepCodingString,  // replaced, with its coding string taken into the source: the files coded before still read
};
// Writes pkbx.emi and pskbx.ini of the start-up folder `dir` (Windows form,
// with a final backslash) from `source` and `ini` in one turn with the
// other writers of these files (shared_files.h): pskbx.ini first, so that a
// new post office whose pkbx.emi cannot be written still has none, and the
// command can simply be run again. `file_size` receives the size of the
// pkbx.emi written. False with the reason in `error`.
bool WriteConfigurationFiles(const std::string& dir, EmiSource& source, const FolderPaths& ini, ExistingEmi existing,
                             std::size_t& file_size, std::string& error);

}  // namespace zvtool
