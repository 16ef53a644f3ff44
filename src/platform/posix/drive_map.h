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
//
// The environment variable ZVKBX_LOWER_CASE names the drives and shares
// whose names are kept in lower case on disk ("F;\\SRV\SYS": letters and
// shares separated by ';', matched ignoring case). On such a drive every
// path component is turned to lower case before the host sees it, and no
// folder is read to find a name in another letter case (host_path.cpp).
// A drive and the share it is mapped to are one folder: naming either
// makes both lower-case.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zv::platform {

struct MappedDrive {
  bool mapped = false;
  std::string host;    // host folder without a final slash ("" for the root)
  std::string remote;  // \\SRV\SHARE when it is a network drive, else ""
  bool lower_case = false;  // names kept in lower case on disk
};

struct MappedShare {
  std::string name;  // "\\SRV\SHARE" as configured
  std::string host;
  bool lower_case = false;
};

struct DriveMap {
  std::array<MappedDrive, 26> drives;
  std::vector<MappedShare> shares;
  std::string text;  // the map text it was read from
  std::string lower_case_text;  // the list of lower-case drives it was given
};

// Parses the map text; blanks around entries are ignored; entries it cannot
// read are skipped and reported in `errors` (one line each) when given.
DriveMap ParseDriveMap(const std::string& text, std::vector<std::string>* errors = nullptr);
// Marks the drives and shares that `text` names (ZVKBX_LOWER_CASE's form)
// as lower-case; entries it cannot read, and names the map does not hold,
// are reported in `errors` when given.
void MarkLowerCase(DriveMap& map, const std::string& text, std::vector<std::string>* errors = nullptr);
// The map in force (read from ZVKBX_DRIVES and ZVKBX_LOWER_CASE at first use).
const DriveMap& CurrentDriveMap();
// Replaces the map in force (tests, and the tool's --drives option); the
// lower-case drives stay as they were set.
void SetDriveMap(const std::string& text);
// Replaces the list of lower-case drives and shares (the tool's
// --lower-case option).
void SetLowerCaseDrives(const std::string& text);
// Back to the map and the list the environment gives.
void ReloadDriveMapFromEnvironment();
// The text of the default map.
inline constexpr const char* kDefaultDriveMap = "Z=/";

}  // namespace zv::platform
