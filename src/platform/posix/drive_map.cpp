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
  return second != std::string::npos && second > 2 && second + 1 < s.size() &&
         s.find_first_of("\\/", second + 1) == std::string::npos;
}

std::string CanonicalShare(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameShare(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The map's entries separated by ';', blanks around them trimmed, empty
// ones left out.
template <typename Take>
void ForEachEntry(const std::string& text, Take take) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (!entry.empty()) take(entry);
  }
}

DriveMap Parsed(const std::string& text, const std::string& lower_case) {
  DriveMap map = ParseDriveMap(text);
  MarkLowerCase(map, lower_case);
  return map;
}

}  // namespace

DriveMap ParseDriveMap(const std::string& text, std::vector<std::string>* errors) {
  DriveMap map;
  map.text = text;
  ForEachEntry(text, [&](const std::string& entry) {
    auto bad = [&](const char* why) {
      if (errors) errors->push_back(entry + ": " + why);
    };
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      bad("no '='");
      return;
    }
    std::string key = Trimmed(entry.substr(0, eq));
    std::string rest = Trimmed(entry.substr(eq + 1));
    if (IsShareName(key)) {
      if (rest.empty() || rest[0] != '/') {
        bad("host folder must be absolute");
        return;
      }
      map.shares.push_back({CanonicalShare(key), TrimHost(rest)});
      return;
    }
    std::string letter = key;
    if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
      bad("not a drive letter or \\\\SERVER\\SHARE");
      return;
    }
    std::string host = rest;
    std::string remote;
    std::size_t eq2 = rest.find('=');
    if (eq2 != std::string::npos) {
      host = Trimmed(rest.substr(0, eq2));
      remote = Trimmed(rest.substr(eq2 + 1));
      if (!IsShareName(remote)) {
        bad("remote name must be \\\\SERVER\\SHARE");
        return;
      }
      remote = CanonicalShare(remote);
    }
    if (host.empty() || host[0] != '/') {
      bad("host folder must be absolute");
      return;
    }
    MappedDrive& d = map.drives[std::toupper(static_cast<unsigned char>(letter[0])) - 'A'];
    d.mapped = true;
    d.host = TrimHost(host);
    d.remote = remote;
    if (!remote.empty()) map.shares.push_back({remote, d.host});
  });
  return map;
}

void MarkLowerCase(DriveMap& map, const std::string& text, std::vector<std::string>* errors) {
  map.lower_case_text = text;
  ForEachEntry(text, [&](const std::string& entry) {
    auto bad = [&](const char* why) {
      if (errors) errors->push_back(entry + ": " + why);
    };
    std::string remote;
    if (IsShareName(entry)) {
      remote = CanonicalShare(entry);
      bool known = false;
      for (MappedShare& share : map.shares)
        if (SameShare(share.name, remote)) share.lower_case = known = true;
      for (MappedDrive& d : map.drives)
        if (d.mapped && SameShare(d.remote, remote)) d.lower_case = known = true;
      if (!known) bad("no such share in the drive map");
      return;
    }
    std::string letter = entry;
    if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
      bad("not a drive letter or \\\\SERVER\\SHARE");
      return;
    }
    MappedDrive& d = map.drives[Upper(letter[0]) - 'A'];
    if (!d.mapped) {
      bad("no such drive in the drive map");
      return;
    }
    d.lower_case = true;
    if (!d.remote.empty())
      for (MappedShare& share : map.shares)
        if (SameShare(share.name, d.remote)) share.lower_case = true;
  });
}

const DriveMap& CurrentDriveMap() {
  if (!g_map) ReloadDriveMapFromEnvironment();
  return *g_map;
}

void SetDriveMap(const std::string& text) {
  const std::string lower_case = CurrentDriveMap().lower_case_text;
  g_map = Parsed(text, lower_case);
  ForgetMappedFolders();
}

void SetLowerCaseDrives(const std::string& text) {
  const std::string map_text = CurrentDriveMap().text;
  g_map = Parsed(map_text, text);
  ForgetMappedFolders();
}

void ReloadDriveMapFromEnvironment() {
  const char* env = std::getenv("ZVKBX_DRIVES");
  const char* lower = std::getenv("ZVKBX_LOWER_CASE");
  g_map = Parsed(env ? env : kDefaultDriveMap, lower ? lower : "");
  ForgetMappedFolders();
}

}  // namespace zv::platform
