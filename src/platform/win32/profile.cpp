// Profile (INI) reading: the host's own private profile reading.
//
// Pitfall: GetPrivateProfileStringA looks for a file named without a folder
// in the Windows folder; the library's callers always name the folder.
#include "platform/platform.h"
#include "platform/win32/syscalls.h"

namespace zv::platform {

std::uint32_t ReadProfileString(const char* section, const char* key, const char* def, char* out,
                                std::uint32_t size, const char* win_file) {
  if (size == 0) return 0;
  return HostCalls().get_private_profile_string(section, key, def ? def : "", out, size, win_file);
}

}  // namespace zv::platform
