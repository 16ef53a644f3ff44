// Libraries of the host called by ordinal: the mail system's libraries of
// that kind (NWKBX.dll) are Windows libraries; this host has none.
#include "platform/platform.h"

namespace zv::platform {

void* LoadHostLibrary(const char*) {
  SetError(kErrNoEnt);
  return nullptr;
}

HostFunction LibraryFunction(void*, std::uint16_t) { return nullptr; }

}  // namespace zv::platform
