// The host call table of the host this build is for (posix/ or win32/),
// the seam through which tests make host calls fail.
#pragma once

#if defined(_WIN32)
#include "platform/win32/syscalls.h"
#else
#include "platform/posix/syscalls.h"
#endif
