// The processes of the tests on Windows (processes.h): children are the
// test program started again on the current test; a lock is held by
// zvtest_lock_holder.exe beside the test program.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/processes.h"
#include "support/test_env.h"

namespace zvtest {
namespace {

// The limit for one wait on the semaphore, not for the whole start: with 4 children the parent may
// wait up to 4 times 120 seconds.
constexpr DWORD kReadyTimeoutMs = 120000;

// Gives an empty string on failure and also when the path does not fit, as GetModuleFileNameA then
// returns the full buffer size.
std::string OwnProgram() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

// Parent and children build the same name from the parent's process id, so two test programs
// running at once do not share objects. "ready" and 1234 give "Local\zvtest-ready-1234".
std::string ObjectName(const char* what, DWORD parent) {
  return std::string("Local\\zvtest-") + what + "-" + std::to_string(parent);
}

// The handle is inheritable because Start passes it on as a standard handle of the child.
HANDLE NulHandle(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

// Starts `command` with the environment of this process, standard output
// and input as given (standard error shared); the process handle or null.
HANDLE Start(const std::string& command, HANDLE in, HANDLE out) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a non-const command line, so it gets a writable copy with its own
  // terminating null.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  // Handles must be inherited (TRUE) for the standard handles to work in the child. The null
  // environment means a copy of ours, so variables set just before the call reach it.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// A child of RunInChildren: comes as far as the call, waits for its
// siblings, runs the body and ends there.
[[noreturn]] void RunAsChild(int index, const std::function<int(int)>& body) {
  const DWORD parent = static_cast<DWORD>(std::strtoul(std::getenv("ZVTEST_PARENT"), nullptr, 10));
  HANDLE ready = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, ObjectName("ready", parent).c_str());
  HANDLE gate = OpenEventA(SYNCHRONIZE, FALSE, ObjectName("gate", parent).c_str());
  int result = 1;
  // The release counts this child as arrived, and the wait holds it until the parent sets the
  // gate. If any step fails the body is not run and the result stays 1, which the parent counts as
  // a failure.
  if (ready && gate && ReleaseSemaphore(ready, 1, nullptr) && WaitForSingleObject(gate, INFINITE) == WAIT_OBJECT_0)
    result = body(index);
  std::fflush(nullptr);
  // Ends the process at once, without destructors or the rest of the test; buffered output would
  // be lost, hence the flush before it.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  for (;;) {
  }
}

}  // namespace

int RunInChildren(int n, const std::function<int(int)>& body) {
  // In a child this call does not return, so everything below runs in the parent alone.
  if (const char* child = std::getenv("ZVTEST_CHILD")) RunAsChild(std::atoi(child), body);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return 0;
  const DWORD self = GetCurrentProcessId();
  HANDLE ready = CreateSemaphoreA(nullptr, 0, n, ObjectName("ready", self).c_str());
  // A manual-reset event: one SetEvent lets all children through, and it stays set for one that
  // has reported but not yet begun to wait.
  HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, ObjectName("gate", self).c_str());
  HANDLE nul_in = NulHandle(GENERIC_READ), nul_out = NulHandle(GENERIC_WRITE);
  std::string folders;
  // The separator '|' cannot occur in a Windows file name, so the child can split the list without
  // quoting.
  for (const std::string& f : ScratchDirsOfThisTest()) folders += (folders.empty() ? "" : "|") + f;
  // The filter names just this test. Disabled tests are allowed too, or a child of a disabled test
  // that was run on request would find nothing to run.
  const std::string command = "\"" + OwnProgram() + "\" --gtest_filter=" + test->test_suite_name() + "." +
                              test->name() + " --gtest_also_run_disabled_tests";
  SetEnvironmentVariableA("ZVTEST_PARENT", std::to_string(self).c_str());
  SetEnvironmentVariableA("ZVTEST_SCRATCH", folders.c_str());
  std::fflush(nullptr);
  std::vector<HANDLE> children;
  for (int i = 0; i < n && ready && gate; ++i) {
    SetEnvironmentVariableA("ZVTEST_CHILD", std::to_string(i).c_str());
    if (HANDLE h = Start(command, nul_in, nul_out)) children.push_back(h);
  }
  // The children already have their own copies; clearing the variables keeps them from processes
  // started later.
  for (const char* name : {"ZVTEST_CHILD", "ZVTEST_PARENT", "ZVTEST_SCRATCH"}) SetEnvironmentVariableA(name, nullptr);
  // Every child at the call before any runs the body.
  bool all_ready = children.size() == static_cast<std::size_t>(n);
  // Each child adds one to the semaphore, so one successful wait per child means that all have
  // come. The loop stops at the first wait that fails.
  for (std::size_t i = 0; all_ready && i < children.size(); ++i)
    all_ready = WaitForSingleObject(ready, kReadyTimeoutMs) == WAIT_OBJECT_0;
  EXPECT_TRUE(all_ready) << "not every child came as far as RunInChildren";
  if (all_ready) SetEvent(gate);
  int ok = 0;
  for (HANDLE h : children) {
    // The gate was not opened in this case, so the children are ended here; otherwise the endless
    // wait below could hang.
    if (!all_ready) TerminateProcess(h, 1);
    DWORD code = 1;
    if (WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(h, &code) && code == 0) ++ok;
    CloseHandle(h);
  }
  // CreateFileA reports failure as INVALID_HANDLE_VALUE, the other calls as null, so both are left
  // out.
  for (HANDLE h : {ready, gate, nul_in, nul_out})
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return all_ready ? ok : 0;
}

LockHolder::LockHolder(const std::string& win_path, std::uint32_t offset, std::uint32_t length) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, in_read = nullptr, in_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &sa, 0)) return;
  if (!CreatePipe(&in_read, &in_write, &sa, 0)) {
    CloseHandle(out_read);
    CloseHandle(out_write);
    return;
  }
  // Our ends stay with us.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  // If the holder inherited this write end, its standard input would stay open after Release()
  // closed ours, and the wait there would not end.
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  std::string program = OwnProgram();
  // Keeps the folder with its last separator: "C:\t\a.exe" becomes "C:\t\zvtest_lock_holder.exe".
  program = program.substr(0, program.find_last_of("\\/") + 1) + "zvtest_lock_holder.exe";
  SetEnvironmentVariableA("ZVTEST_DRIVES", DriveMapText().c_str());
  process = Start("\"" + program + "\" \"" + win_path + "\" " + std::to_string(offset) + " " + std::to_string(length),
                  in_read, out_write);
  SetEnvironmentVariableA("ZVTEST_DRIVES", nullptr);
  // With our copy closed, ReadFile fails when the holder ends without an answer, and `locked`
  // stays false.
  CloseHandle(out_write);
  CloseHandle(in_read);
  char got = 0;
  DWORD n = 0;
  if (process && ReadFile(out_read, &got, 1, &n, nullptr) && n == 1) locked = got == '1';
  CloseHandle(out_read);
  release = in_write;
}

void LockHolder::Release() {
  // The holder ends when its input closes, so this must come before the wait without time limit.
  // Both members are set to null, which makes a second call do nothing.
  if (release) CloseHandle(static_cast<HANDLE>(release));
  release = nullptr;
  if (process) {
    WaitForSingleObject(static_cast<HANDLE>(process), INFINITE);
    CloseHandle(static_cast<HANDLE>(process));
  }
  process = nullptr;
}

LockHolder::~LockHolder() { Release(); }

}  // namespace zvtest
#endif
