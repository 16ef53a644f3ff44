/*
 * Keeps a writable copy of a constant table of real Win32 functions; callers reach that copy by
 * reference, and a reset overwrites it whole.
 */
#include "platform/win32/syscalls.h"

namespace zv::platform {
namespace {

// Filled by position, so the order must match HostCallTable's fields; swapping CloseHandle and
// FlushFileBuffers, which share a type, would still compile.
const HostCallTable kRealCalls = {
    ::CreateFileA,          ::CloseHandle,       ::ReadFile,
    ::WriteFile,            ::SetFilePointerEx,  ::SetEndOfFile,
    ::GetFileSizeEx,        ::GetFileType,       ::LockFileEx,
    ::UnlockFileEx,         ::GetFileInformationByHandle, ::GetFileAttributesExA,
    ::SetFileAttributesA,   ::SetFileTime,       ::CreateDirectoryA,
    ::RemoveDirectoryA,     ::DeleteFileA,       ::MoveFileExA,
    ::FlushFileBuffers,     ::FindFirstFileA,    ::FindNextFileA,
    ::FindClose,            ::GetCurrentDirectoryA, ::GetPrivateProfileStringA,
    ::WNetGetConnectionA,
};

HostCallTable g_calls = kRealCalls;

}  // namespace

HostCallTable& HostCalls() { return g_calls; }
void ResetHostCalls() { g_calls = kRealCalls; }

bool WriteAllToHost(HANDLE h, const char* p, std::size_t n) {
  while (n > 0) {
    DWORD piece = n > 0x10000000u ? 0x10000000u : static_cast<DWORD>(n);
    DWORD written = 0;
    if (!HostCalls().write_file(h, p, piece, &written, nullptr)) return false;
    // A write that succeeds with zero bytes would leave n unchanged and loop forever, so it counts
    // as a failure.
    if (written == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    p += written;
    n -= written;
  }
  return true;
}

}  // namespace zv::platform
