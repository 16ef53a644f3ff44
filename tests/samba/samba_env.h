// A real Samba server on the loopback interface for the tests, and an SMB2
// client beside the library (tests/samba/smb_client.py, a process driven by
// lines on its stdin).
//
// The server is one smbd of this test program, started before the first
// test and stopped after the last, with a generated smb.conf whose every
// folder lies in a scratch folder. Its shares all show one host folder,
// Share(): "post" with the settings a post office needs, "lower" with them
// and every name kept in lower case (for a lower-case drive of the
// library), the others each with one of them left at Samba's default, to
// show what that default does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace sambatest {

// The host folder behind the shares (emptied by ClearShare()), and the
// server's port; empty / 0 while no server runs.
const std::string& Share();
int Port();
// Why the server is not running ("" when it is).
const std::string& ServerProblem();
// Removes everything inside Share().
void ClearShare();

// Starts and stops the server (the test program's environment calls them).
bool StartServer();
void StopServer();
// From a signal handler: asks smbd to end, without waiting.
void StopServerOnSignal();

// One SMB2 connection to a share of the server.
struct SmbClient {
  explicit SmbClient(const std::string& share = "post");
  ~SmbClient();
  SmbClient(const SmbClient&) = delete;
  SmbClient& operator=(const SmbClient&) = delete;

  // Sends one command line, returns its answer line ("" when the helper is
  // gone or gives no answer within a minute).
  std::string Ask(const std::string& line);
  // The next answer line, for commands that answer twice (a waiting lock).
  std::string Next();
  // Sends a command without reading its answer.
  void Send(const std::string& line);
  // SIGKILL: the connection goes as when a workstation dies.
  void Kill();

  // Convenience forms of the commands; false (with the answer in
  // last_answer) when the answer is not the expected one.
  bool Put(const std::string& name, const std::string& bytes);
  bool Get(const std::string& name, std::string& bytes);
  bool Mkdir(const std::string& name);
  // The oplock level granted (kOplockLease: the lease state follows in
  // last_answer), -1 when the open failed. `caching`: "", "batch" or "lease".
  int Open(const std::string& slot, const std::string& name, const std::string& caching = "");
  bool Read(const std::string& slot, std::uint64_t offset, std::uint32_t count, std::string& bytes);
  // "granted" or "refused 0x........" (NT status).
  std::string Lock(const std::string& slot, std::uint64_t offset, std::uint64_t length);
  bool Unlock(const std::string& slot, std::uint64_t offset, std::uint64_t length);
  bool Close(const std::string& slot);

  pid_t pid = -1;
  int to = -1, from = -1;
  std::string pending;     // bytes read past the last line
  std::string first_line;  // "ready" once connected
  std::string last_answer;
};

inline constexpr const char* kLockNotGranted = "refused 0xc0000055";  // STATUS_LOCK_NOT_GRANTED
inline constexpr const char* kLockConflict = "error 0xc0000054";      // STATUS_FILE_LOCK_CONFLICT
inline constexpr int kOplockNone = 0;
inline constexpr int kOplockBatch = 9;
inline constexpr int kOplockLease = 255;

std::string Hex(const std::string& bytes);
std::string Unhex(const std::string& hex);

}  // namespace sambatest
