// Libraries of the host, loaded by name and called by ordinal.
#include "platform/platform.h"
#include "platform/win32/win32_util.h"

namespace zv::platform {

void* LoadHostLibrary(const char* name) {
  HMODULE module = ::LoadLibraryA(name);
  if (!module) FailHost();
  return reinterpret_cast<void*>(module);
}

HostFunction LibraryFunction(void* library, std::uint16_t ordinal) {
  if (!library) return nullptr;
  FARPROC f = ::GetProcAddress(reinterpret_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal));
  return reinterpret_cast<HostFunction>(f);
}

}  // namespace zv::platform
