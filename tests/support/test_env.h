// Test fixtures shared by the test programs: a scratch folder mapped as a
// drive, and helpers to write and read files there.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zvtest {

// A fresh host folder under the system's temporary folder, removed at the
// end of the fixture's life.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string host;  // host path, no final slash
  bool owned = true;  // removed at the end (a child's folders stay its parent's)
};

#ifdef _WIN32
// The scratch folders the current test has made so far, in order, and the
// drive map in force: what a child process of the test (processes.h) is
// given.
std::vector<std::string> ScratchDirsOfThisTest();
const std::string& DriveMapText();
#endif

// Maps drive C: (and optionally more, "F=...;...") to scratch folders for
// the life of the object; restores the environment's map afterwards.
struct MappedDrives {
  explicit MappedDrives(const std::string& map_text);
  ~MappedDrives();
};

// The drives of the path tests: C: is a scratch folder with the host's
// current folder at C:\WORK, F: a network drive of \\SRV\SYS on a second
// scratch folder, Z: the host root. The current folder is restored at the end.
struct WorkFolderDrives {
  WorkFolderDrives();
  ~WorkFolderDrives();
  WorkFolderDrives(const WorkFolderDrives&) = delete;
  WorkFolderDrives& operator=(const WorkFolderDrives&) = delete;
  ScratchDir c, f;
  MappedDrives drives;
  std::string old_cwd;
};

// The real host calls again, under the drive map in force (on Windows the
// map is a wrapper of the host calls, put back here).
void RestoreHostCalls();

void WriteHostFile(const std::string& host_path, const std::string& bytes);
std::string ReadHostFile(const std::string& host_path);
bool HostFileExists(const std::string& host_path);
// Every file under a host folder: its path below the folder ("a/b.zas") and
// its bytes.
std::map<std::string, std::string> ReadTree(const std::string& root);
// A short string of `text` in a 256-byte buffer.
std::vector<unsigned char> Short(const std::string& text);
std::string FromShort(const unsigned char* s);

}  // namespace zvtest
