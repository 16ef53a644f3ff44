/*
 * Gives tests their scratch folders, drive maps and plain access to host files. On Windows it also
 * keeps the folders made by the current test and the map text in globals, because child processes
 * are new programs that must be told both; there a ScratchDir first tries to take over a folder
 * handed down by a parent. On POSIX the folders come from mkdtemp and the map goes straight to the
 * platform layer. WorkFolderDrives builds on both, adding a change of the current folder.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/syscalls.h"

#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include "support/win32_drive_map.h"
#else
#include <unistd.h>

#include "platform/posix/drive_map.h"
#endif

namespace zvtest {

#ifdef _WIN32
namespace {

std::string g_test;                 // the test the folders below belong to
std::vector<std::string> g_made;    // made by the current test, in order
std::vector<std::string> g_handed;  // a child's: its parent's folders
// Index in g_handed of the folder the next ScratchDir takes.
std::size_t g_next = 0;
std::string g_map;

std::string CurrentTest() {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  return t ? std::string(t->test_suite_name()) + "." + t->name() : std::string();
}

// A child of RunInChildren takes its parent's folders, in the order made.
bool TakeHandedFolder(std::string& host) {
  // The list is read once per process. "A|B" gives A to the first ScratchDir and B to the second;
  // after that the function returns false and new folders are made.
  static bool read = false;
  if (!read) {
    read = true;
    const char* list = std::getenv("ZVTEST_SCRATCH");
    for (std::string rest = list ? list : ""; !rest.empty();) {
      std::size_t bar = rest.find('|');
      g_handed.push_back(rest.substr(0, bar));
      rest = bar == std::string::npos ? "" : rest.substr(bar + 1);
    }
  }
  if (g_next >= g_handed.size()) return false;
  host = g_handed[g_next++];
  return true;
}

}  // namespace

std::vector<std::string> ScratchDirsOfThisTest() {
  // g_made is cleared only when another test makes its first folder, so until then it may still
  // hold the folders of an earlier test; the name check keeps those out.
  return g_test == CurrentTest() ? g_made : std::vector<std::string>{};
}
const std::string& DriveMapText() { return g_map; }

// A folder of the process and a counter under the temporary folder.
ScratchDir::ScratchDir() {
  static unsigned counter = 0;
  // CreateDirectoryA fails while the parent's folder still exists, so `owned` becomes false and
  // the destructor leaves the folder alone. If the child had to make it anew, the child removes
  // it.
  if (TakeHandedFolder(host)) {
    // Gone already when the parent's test had let it go before the call.
    owned = CreateDirectoryA(host.c_str(), nullptr) != 0;
    return;
  }
  if (g_test != CurrentTest()) {
    g_test = CurrentTest();
    g_made.clear();
  }
  char tmp[MAX_PATH];
  // The result ends in a backslash, so the name is appended directly. A length not below the
  // buffer size means that the path did not fit.
  DWORD n = GetTempPathA(sizeof tmp, tmp);
  if (n == 0 || n >= sizeof tmp) throw std::runtime_error("no temporary folder");
  // A name already taken, such as a folder left by an earlier process with the same id, moves on
  // to the next counter value; any other error ends the attempts.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "zvkbx-test-%lx-%u", static_cast<unsigned long>(GetCurrentProcessId()),
                  ++counter);
    std::string path = std::string(tmp) + name;
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      host = path;
      g_made.push_back(path);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a scratch folder");
}

MappedDrives::MappedDrives(const std::string& map_text) {
  g_map = map_text;
  SetWin32DriveMap(map_text);
}
MappedDrives::~MappedDrives() {
  g_map.clear();
  SetWin32DriveMap("");
}

// The map must go in last, since it works by replacing entries of the host call table. With no map
// in force g_map is empty and no wrappers are installed.
void RestoreHostCalls() {
  zv::platform::ResetHostCalls();
  SetWin32DriveMap(g_map);
}
#else
ScratchDir::ScratchDir() {
  // mkdtemp writes the final name over the X's, hence a writable string that is kept as the
  // result.
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvkbx-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  host = tmpl;
}

MappedDrives::MappedDrives(const std::string& map_text) { zv::platform::SetDriveMap(map_text); }
MappedDrives::~MappedDrives() { zv::platform::ReloadDriveMapFromEnvironment(); }

void RestoreHostCalls() { zv::platform::ResetHostCalls(); }
#endif

ScratchDir::~ScratchDir() {
  if (!owned) return;
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(host, ec);
}

// Members are initialised in the order they are declared, so both scratch folders exist before the
// map text is put together from their paths.
WorkFolderDrives::WorkFolderDrives()
    : drives("C=" + c.host + ";F=" + f.host + "=\\\\SRV\\SYS;Z=/"),
      old_cwd(std::filesystem::current_path().string()) {
  std::filesystem::create_directory(c.host + "/WORK");
  std::filesystem::current_path(c.host + "/WORK");
}

// This body runs before the members are destroyed, so the process has left C:\WORK by the time its
// scratch folder is removed; Windows does not delete a current folder.
WorkFolderDrives::~WorkFolderDrives() {
  std::error_code ec;
  std::filesystem::current_path(old_cwd, ec);
}

void WriteHostFile(const std::string& host_path, const std::string& bytes) {
  std::ofstream f(host_path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + host_path);
}

// A file that cannot be opened gives an empty string, just as an empty file does; HostFileExists
// tells a missing one apart.
std::string ReadHostFile(const std::string& host_path) {
  std::ifstream f(host_path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool HostFileExists(const std::string& host_path) {
  std::error_code ec;
  return std::filesystem::exists(host_path, ec);
}

std::map<std::string, std::string> ReadTree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file())
      tree[std::filesystem::relative(e.path(), root).string()] = ReadHostFile(e.path().string());
  return tree;
}

// Byte 0 holds the length, the text follows and the rest is zero: "abc" gives 3, 'a', 'b', 'c', 0
// and so on. Text of 300 characters is cut to 255.
std::vector<unsigned char> Short(const std::string& text) {
  std::vector<unsigned char> out(256, 0);
  std::size_t n = text.size() > 255 ? 255 : text.size();
  out[0] = static_cast<unsigned char>(n);
  for (std::size_t i = 0; i < n; ++i) out[i + 1] = static_cast<unsigned char>(text[i]);
  return out;
}

std::string FromShort(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

}  // namespace zvtest
