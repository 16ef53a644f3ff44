// Path normalisation and the network form of arbitrary text: never a write
// past the 260-byte path buffers, whatever the input.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "frame/paths.h"
#include "platform/posix/drive_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool mapped = [] {
    zv::platform::SetDriveMap("Z=/tmp;F=/tmp=\\\\SRV\\SYS");
    return true;
  }();
  (void)mapped;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, 259);
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  char out[zv::frame::kPathSize];
  zv::frame::NormalizePath(out, text.c_str());
  if (std::strlen(out) >= sizeof out) __builtin_trap();
  zv::frame::NetPath(text.c_str(), out);
  return 0;
}
