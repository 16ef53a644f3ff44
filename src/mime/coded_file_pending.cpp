// TEMPORARY, removed when the coded file store is merged: plain-file
// stand-ins (weak) for the three coded file operations the Internet
// companion readers call, so this branch links and reads plain files.
#include "codedfile/coded_file.h"
#include "platform/platform.h"

namespace zv::codedfile {

__attribute__((weak)) int CodedOpen(int, std::uint8_t, const char* path, int flags) {
  return platform::Open(path, flags);
}
__attribute__((weak)) std::int32_t CodedRead(int handle, void* buf, std::uint32_t count) {
  return platform::Read(handle, buf, count);
}
__attribute__((weak)) int CodedClose(int handle) { return platform::Close(handle); }

}  // namespace zv::codedfile
