// The drive map: where the mail system's Windows paths lead on this host.
//
// Set by the environment variable ZVKBX_DRIVES, a list of entries separated
// by ';':
//
//   L=/host/folder              drive L: is the host folder
//   L=/host/folder=\\SRV\SHARE  ... and is a network drive mapped to \\SRV\SHARE
//   \\SRV\SHARE=/host/folder    the network path \\SRV\SHARE is the host folder
//
// Letters, server and share names are matched ignoring case. A drive with a
// remote name also makes its share reachable under that name. Unset, the map
// is "Z=/" alone (drive Z: is the host root), so a host absolute path is a
// path on Z:. A path on an unmapped drive or share does not exist.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zv::platform {

struct MappedDrive {
  bool mapped = false;
  std::string host;    // host folder without a final slash ("" for the root)
  std::string remote;  // \\SRV\SHARE when it is a network drive, else ""
};

struct MappedShare {
  std::string name;  // "\\SRV\SHARE" as configured
  std::string host;
};

struct DriveMap {
  std::array<MappedDrive, 26> drives;
  std::vector<MappedShare> shares;
  std::string text;  // the map text it was read from
};

// Parses the map text; blanks around entries are ignored; entries it cannot
// read are skipped and reported in `errors` (one line each) when given.
DriveMap ParseDriveMap(const std::string& text, std::vector<std::string>* errors = nullptr);
// The map in force (read from ZVKBX_DRIVES at first use).
const DriveMap& CurrentDriveMap();
// Replaces the map in force (tests, and the tool's --drives option).
void SetDriveMap(const std::string& text);
// Back to the map the environment gives.
void ReloadDriveMapFromEnvironment();
// The text of the default map.
inline constexpr const char* kDefaultDriveMap = "Z=/";

}  // namespace zv::platform
