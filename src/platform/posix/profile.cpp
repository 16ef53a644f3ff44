// Profile (INI) reading with the rules of the private profile reading.
//
// Format notes: lines "[section]" and "key=value"; CR LF or LF line ends;
// section and key names compared ignoring ASCII case; blanks around names
// and values are not part of them; a value wrapped in one pair of matching
// quotes ("..." or '...') loses them; lines without '=' (comments, blank
// lines) are skipped. The first section of a name and the first key of a
// name inside it count. Example: "[winpaths]\r\n PostOffice = \"F:\\MAIL\" \r\n"
// gives F:\MAIL for (winpaths, postoffice).
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace zv::platform {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameName(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

std::string Trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool ReadWholeFile(const char* win_file, std::string& out) {
  int h = Open(win_file, kOpenRead | kOpenBinary);
  if (h < 0) return false;
  char buf[4096];
  int n;
  while ((n = Read(h, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  Close(h);
  return true;
}

bool FindValue(const std::string& text, const char* section, const char* key, std::string& value) {
  bool in_section = false;
  bool seen_section = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trimmed(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    if (line[0] == '[') {
      std::size_t close = line.find(']');
      std::string name = Trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      if (in_section) return false;  // only the first section of the name counts
      in_section = !seen_section && SameName(name, section);
      if (in_section) seen_section = true;
      continue;
    }
    if (!in_section) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (!SameName(Trimmed(line.substr(0, eq)), key)) continue;
    value = Trimmed(line.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    return true;
  }
  return false;
}

}  // namespace

std::uint32_t ReadProfileString(const char* section, const char* key, const char* def, char* out,
                               std::uint32_t size, const char* win_file) {
  if (size == 0) return 0;
  std::string text, value;
  if (!ReadWholeFile(win_file, text) || !FindValue(text, section, key, value)) {
    // The default loses its trailing blanks only, as the profile reading does.
    value = def ? def : "";
    std::size_t end = value.find_last_not_of(" \t");
    value.resize(end == std::string::npos ? 0 : end + 1);
  }
  std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return static_cast<std::uint32_t>(n);
}

}  // namespace zv::platform
