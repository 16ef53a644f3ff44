// Helpers of the Win32 layer: failures and file times.
#pragma once

#include <windows.h>

#include <ctime>

namespace zv::platform {

// Sets Error() from a Win32 error code (the thread's last error when none
// is given) and returns -1.
int FailHost(DWORD err);
int FailHost();

// Between calendar time (seconds since 1970, UTC) and FILETIME (100 ns
// steps since 1601, UTC).
FILETIME ToFileTime(std::time_t t);
std::time_t FromFileTime(const FILETIME& ft);

}  // namespace zv::platform
