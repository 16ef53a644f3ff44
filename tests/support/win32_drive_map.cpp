/*
 * Lets tests on Windows use drives and shares that are really scratch folders, by replacing
 * entries of the platform layer's host call table. SetWin32DriveMap parses the map text into
 * g_drives, saves the table in g_saved and installs the wrappers. Wrappers that take a path
 * translate it with Mapped and call the saved function; the current folder is translated the other
 * way, and questions about a mapped drive's network name are answered from g_drives. No lock
 * guards these globals, so the map must not change while another thread makes host calls.
 */
#ifdef _WIN32
#include "support/win32_drive_map.h"

#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/win32/syscalls.h"

namespace zvtest {
namespace {

struct Drive {
  std::string host;    // backslashes, no final one
  std::string remote;  // "\\SRV\SYS", or empty
};

// Keyed by the drive letter in upper case; lookups convert their letter first.
std::map<char, Drive> g_drives;
// The table as it was before the wrappers went in; it has a value only while they are installed.
std::optional<zv::platform::HostCallTable> g_saved;

std::string Backslashed(std::string s) {
  // "C:/tmp/a/" becomes "C:\tmp\a". The length check keeps the backslash of a root such as "C:\",
  // which would mean something else without it.
  for (char& c : s)
    if (c == '/') c = '\\';
  while (s.size() > 3 && s.back() == '\\') s.pop_back();
  return s;
}

// Compares without regard to case, byte by byte. The casts are needed because toupper is undefined
// for negative char values.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The host form of a path on a mapped drive or share; other paths as given.
std::string Mapped(const char* path) {
  if (!path) return std::string();
  std::string p = path;
  // A host path into a mapped folder (the scratch folders are on the
  // host's C: as well) is the host's own.
  for (const auto& [letter, d] : g_drives) {
    const std::string bs = Backslashed(p);
    const std::size_t n = d.host.size();
    // The match must end at a separator or at the end of the path: a host folder "C:\tmp\s1"
    // covers "C:\tmp\s1\x" but not "C:\tmp\s12". Without this check for host paths, a path already
    // translated would be mapped a second time.
    if (bs.size() >= n && SameText(bs.substr(0, n), d.host) && (bs.size() == n || bs[n] == '\\')) return p;
  }
  if (p.size() >= 2 && p[1] == ':') {
    auto it = g_drives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(p[0]))));
    // A host path of the mapped folder itself (on C:, as the scratch
    // folders are) is left as it is.
    if (it != g_drives.end()) {
      const std::string& host = it->second.host;
      std::string bs = Backslashed(p);
      if (bs.size() >= host.size() && SameText(bs.substr(0, host.size()), host) &&
          (bs.size() == host.size() || bs[host.size()] == '\\'))
        return p;
      // With C: on "C:\tmp\s1", "C:\WORK\X" becomes "C:\tmp\s1\WORK\X".
      return host + p.substr(2);
    }
  }
  if (p.size() > 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/')) {
    std::string bs = Backslashed(p);
    for (const auto& [letter, d] : g_drives) {
      const std::size_t n = d.remote.size();
      // Drives without a share have n = 0 and are passed over, since an empty prefix would match
      // any path. With F: on \\SRV\SYS, "\\srv\sys\a" becomes the host folder of F: followed by
      // "\a".
      if (n && bs.size() >= n && SameText(bs.substr(0, n), d.remote) && (bs.size() == n || bs[n] == '\\'))
        return d.host + bs.substr(n);
    }
  }
  return p;
}

// May be called only while a map is installed. Wrappers must use this table and not the live one,
// whose entries are the wrappers themselves and would call each other without end.
const zv::platform::HostCallTable& Saved() { return *g_saved; }

HANDLE WINAPI CreateFileMapped(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                               DWORD flags, HANDLE tmpl) {
  return Saved().create_file(Mapped(name).c_str(), access, share, sa, disposition, flags, tmpl);
}
BOOL WINAPI GetAttributesMapped(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  return Saved().get_file_attributes_ex(Mapped(name).c_str(), level, info);
}
BOOL WINAPI SetAttributesMapped(LPCSTR name, DWORD attributes) {
  return Saved().set_file_attributes(Mapped(name).c_str(), attributes);
}
BOOL WINAPI CreateDirectoryMapped(LPCSTR name, LPSECURITY_ATTRIBUTES sa) {
  return Saved().create_directory(Mapped(name).c_str(), sa);
}
BOOL WINAPI RemoveDirectoryMapped(LPCSTR name) { return Saved().remove_directory(Mapped(name).c_str()); }
BOOL WINAPI DeleteFileMapped(LPCSTR name) { return Saved().delete_file(Mapped(name).c_str()); }
BOOL WINAPI MoveFileMapped(LPCSTR from, LPCSTR to, DWORD flags) {
  return Saved().move_file_ex(Mapped(from).c_str(), Mapped(to).c_str(), flags);
}
// Only the front of the path is replaced, so wildcards in the mask stay as they are.
HANDLE WINAPI FindFirstMapped(LPCSTR mask, LPWIN32_FIND_DATAA data) {
  return Saved().find_first_file(Mapped(mask).c_str(), data);
}
DWORD WINAPI ProfileMapped(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size, LPCSTR file) {
  return Saved().get_private_profile_string(section, key, def, out, size, Mapped(file).c_str());
}
// The current folder in the mapped form when a mapped drive holds it.
DWORD WINAPI CurrentDirectoryMapped(DWORD size, LPSTR out) {
  char real[MAX_PATH];
  DWORD n = Saved().get_current_directory(sizeof real, real);
  if (n == 0 || n >= sizeof real) return n;
  std::string cwd = Backslashed(real), shown = cwd;
  for (const auto& [letter, d] : g_drives) {
    if (cwd.size() >= d.host.size() && SameText(cwd.substr(0, d.host.size()), d.host) &&
        (cwd.size() == d.host.size() || cwd[d.host.size()] == '\\')) {
      // With C: on "C:\tmp\s1", the host folder "C:\tmp\s1\WORK" is shown as "C:\WORK". For the
      // mapped folder itself only "C:" is left, so the next line adds the root's backslash.
      shown = std::string(1, letter) + ":" + cwd.substr(d.host.size());
      if (shown.size() == 2) shown += '\\';
      break;
    }
  }
  // Keeps the convention of GetCurrentDirectoryA: a buffer too small gives the size needed with
  // the terminating null, success gives the length without it. "C:\WORK" needs 8 and returns 7.
  if (shown.size() + 1 > size) return static_cast<DWORD>(shown.size() + 1);
  std::memcpy(out, shown.c_str(), shown.size() + 1);
  return static_cast<DWORD>(shown.size());
}
DWORD WINAPI ConnectionMapped(LPCSTR local, LPSTR remote, LPDWORD length) {
  if (local && local[0] && local[1] == ':') {
    auto it = g_drives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(local[0]))));
    if (it != g_drives.end()) {
      const std::string& r = it->second.remote;
      // A mapped drive without a share counts as a local one, whatever the host has under that
      // letter. Letters that are not mapped go on to the system.
      if (r.empty()) return ERROR_NOT_CONNECTED;
      // `length` counts the terminating null; when it is too small it receives the size needed.
      if (*length < r.size() + 1) {
        *length = static_cast<DWORD>(r.size() + 1);
        return ERROR_MORE_DATA;
      }
      std::memcpy(remote, r.c_str(), r.size() + 1);
      return NO_ERROR;
    }
  }
  return Saved().wnet_get_connection(local, remote, length);
}

}  // namespace

void SetWin32DriveMap(const std::string& text) {
  zv::platform::HostCallTable& t = zv::platform::HostCalls();
  // The real table must be back before a new map is saved, or g_saved would hold the wrappers and
  // they would call themselves.
  if (g_saved) {
    t = *g_saved;
    g_saved.reset();
  }
  g_drives.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(at, end - at);
    at = end + 1;
    // Skips items without a letter, '=' and at least one more character, such as an empty item or
    // "C=".
    if (item.size() < 3 || item[1] != '=') continue;
    std::string rest = item.substr(2);
    if (rest == "/") continue;  // the host root: Wine's own Z:
    Drive d;
    // A second '=' separates the share from the folder, as in "F=C:\tmp\b=\\SRV\SYS", so a host
    // path in the map must not contain one.
    std::size_t eq = rest.find('=');
    d.host = Backslashed(rest.substr(0, eq));
    if (eq != std::string::npos) d.remote = Backslashed(rest.substr(eq + 1));
    g_drives[static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])))] = d;
  }
  // An empty map, or one with only the host root, leaves the restored table without wrappers.
  if (g_drives.empty()) return;
  // Copies the whole table before any entry changes; entries not replaced below keep working as
  // before.
  g_saved = t;
  t.create_file = CreateFileMapped;
  t.get_file_attributes_ex = GetAttributesMapped;
  t.set_file_attributes = SetAttributesMapped;
  t.create_directory = CreateDirectoryMapped;
  t.remove_directory = RemoveDirectoryMapped;
  t.delete_file = DeleteFileMapped;
  t.move_file_ex = MoveFileMapped;
  t.find_first_file = FindFirstMapped;
  t.get_private_profile_string = ProfileMapped;
  t.get_current_directory = CurrentDirectoryMapped;
  t.wnet_get_connection = ConnectionMapped;
}

}  // namespace zvtest
#endif
