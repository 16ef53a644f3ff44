/*
 * Gathers a record across short reads, so a count below the one asked for means the file ended
 * there.
 */
#include "config/record_read.h"

#include "platform/platform.h"

namespace zv::config {

std::int64_t ReadUpTo(int handle, std::uint8_t* buf, std::uint32_t count) {
  std::uint32_t got = 0;
  while (got < count) {
    int n = platform::Read(handle, buf + got, count - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::uint32_t>(n);
  }
  return got;
}

}  // namespace zv::config
