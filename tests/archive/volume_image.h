// Day volumes of the archive built byte by byte in the tests: the index and
// data files in plain form, coded and written under an archive folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "implode_helpers.h"

namespace archivetest {

using implodetest::Bytes;

inline constexpr std::uint16_t kDay19991208 = (19 << 9) | (12 << 5) | 8;

struct VolumeImage {
  std::uint16_t date = kDay19991208;
  Bytes index, data;  // plain: before the coding of everything after the headers
};

// Both 12-byte headers.
VolumeImage NewVolume(std::uint16_t date = kDay19991208);
// Appends a member record and its name entry; imploded (with the archive's
// choice of literal mode) or stored. Returns the record's offset.
std::uint32_t AddMember(VolumeImage& v, const std::string& name, const Bytes& content, bool implode);
// Appends a 430-byte archived header, stored, with its name entry
// "%08X.ZAS" and the identifier entry of its four participants.
std::uint32_t AddHeader(VolumeImage& v, const Bytes& zas, std::uint32_t id);
// A name entry alone (for damaged indexes).
void AddNameEntry(VolumeImage& v, const std::string& name, std::uint32_t offset);
// The data offsets of a member record's fields.
inline constexpr std::size_t kCrcAt = 4, kStoredAt = 8, kOriginalAt = 12, kNameAt = 16, kContentAt = 29;

// Writes the volume's files `base`.dat and `base`.ind (host path without
// extension), coded with coding type 0 under `coding` with key number 0.
void WriteVolume(const std::string& base, const VolumeImage& v, const std::string& coding);

// Provisions a post office with the tool under the host folder `host`
// (mapped as F:): start-up folder F:\start, archive folder F:\arch, the
// coding string `coding`. The tool's exit code; its output in `out`.
int ProvisionPostOffice(const std::string& host, const std::string& coding, std::string& out);
// The tool's drive option for such a post office.
std::string DrivesOption(const std::string& host);

// A consignment header with the given identifier and participant numbers.
Bytes ZasRecord(std::uint32_t id, const std::string& addressee, const std::string& sender);

}  // namespace archivetest
