/*
 * Turns the drive map text into a table of drives by letter and a list of shares, and holds the
 * one map in force. The map is read lazily: the first request for it loads the environment's, and
 * a later set or reload replaces it whole. Each replacement also lets go of the mapped folders'
 * held descriptors, so that later look-ups open their folders anew.
 */
#include "platform/posix/drive_map.h"

#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/posix/beneath.h"

namespace zv::platform {
namespace {

std::optional<DriveMap> g_map;

std::string Trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string TrimHost(std::string host) {
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  // The host root becomes "", so that appending "/name" gives "/name" and not "//name".
  if (host == "/") host.clear();
  return host;
}

// \\SRV\SHARE (either slash) with both names present.
bool IsShareName(const std::string& s) {
  if (s.size() < 5) return false;
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (!sep(s[0]) || !sep(s[1])) return false;
  std::size_t second = std::string::npos;
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (sep(s[i])) {
      second = i;
      break;
    }
  }
  // Both names must be non-empty and nothing may follow the share: "\\SRV\SHARE\" is refused for
  // its last separator.
  return second != std::string::npos && second > 2 && second + 1 < s.size() &&
         s.find_first_of("\\/", second + 1) == std::string::npos;
}

std::string CanonicalShare(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

}  // namespace

DriveMap ParseDriveMap(const std::string& text, std::vector<std::string>* errors) {
  DriveMap map;
  map.text = text;
  std::size_t start = 0;
  // With "Z=/" (size 3) the only entry ends at 3 and start becomes 4, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    auto bad = [&](const char* why) {
      if (errors) errors->push_back(entry + ": " + why);
    };
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      bad("no '='");
      continue;
    }
    std::string key = Trimmed(entry.substr(0, eq));
    std::string rest = Trimmed(entry.substr(eq + 1));
    if (IsShareName(key)) {
      if (rest.empty() || rest[0] != '/') {
        bad("host folder must be absolute");
        continue;
      }
      map.shares.push_back({CanonicalShare(key), TrimHost(rest)});
      continue;
    }
    std::string letter = key;
    if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
      bad("not a drive letter or \\\\SERVER\\SHARE");
      continue;
    }
    std::string host = rest;
    std::string remote;
    // A second '=' splits off the remote name: "/a=\\S\T" gives host "/a" and remote "\\S\T".
    // Share entries never get here, so a '=' in their folder stays part of it.
    std::size_t eq2 = rest.find('=');
    if (eq2 != std::string::npos) {
      host = Trimmed(rest.substr(0, eq2));
      remote = Trimmed(rest.substr(eq2 + 1));
      if (!IsShareName(remote)) {
        bad("remote name must be \\\\SERVER\\SHARE");
        continue;
      }
      remote = CanonicalShare(remote);
    }
    if (host.empty() || host[0] != '/') {
      bad("host folder must be absolute");
      continue;
    }
    // Reached only once the whole entry has passed, so a refused one changes nothing. 'l' and 'L'
    // both give index 11, and a later entry for a letter overwrites the earlier.
    MappedDrive& d = map.drives[std::toupper(static_cast<unsigned char>(letter[0])) - 'A'];
    d.mapped = true;
    d.host = TrimHost(host);
    d.remote = remote;
    if (!remote.empty()) map.shares.push_back({remote, d.host});
  }
  return map;
}

const DriveMap& CurrentDriveMap() {
  if (!g_map) ReloadDriveMapFromEnvironment();
  return *g_map;
}

void SetDriveMap(const std::string& text) {
  g_map = ParseDriveMap(text);
  ForgetMappedFolders();
}

void ReloadDriveMapFromEnvironment() {
  const char* env = std::getenv("ZVKBX_DRIVES");
  // Only an unset variable gives the default; one set to an empty text maps no drive at all.
  g_map = ParseDriveMap(env ? env : kDefaultDriveMap);
  ForgetMappedFolders();
}

}  // namespace zv::platform
