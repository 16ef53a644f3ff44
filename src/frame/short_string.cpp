/*
 * Converts between length-prefixed and zero-terminated text. The conversions move the characters
 * before they write the length byte or terminator, so source and destination can share a buffer.
 */
#include "frame/short_string.h"

#include <cstring>

#include "frame/trace.h"
#include "frame/traced_io.h"

namespace zv::frame {

// Needs up to 256 bytes at dest: 255 characters and the terminator.
char* ShortToC(char* dest, const ShortString* src) {
  std::size_t n = src[0];
  std::memmove(dest, src + 1, n);
  dest[n] = '\0';
  return dest;
}

char* ShortToCField(char* dest, std::size_t size, const ShortString* src) {
  std::size_t n = src[0];
  if (n > size - 1) n = size - 1;
  std::memmove(dest, src + 1, n);
  dest[n] = '\0';
  return dest;
}

ShortString* strC2Pascal(ShortString* dest, const char* src) {
  std::size_t n = std::strlen(src);
  if (n >= 256) {
    LogLine("strC2Pascal - delka %d: %s\n", static_cast<int>(n), src);
    n = 255;
  }
  // Writing the length first would overwrite the first character when both share a buffer.
  std::memmove(dest + 1, src, n);
  dest[0] = static_cast<unsigned char>(n);
  return dest;
}

void CopyShortString(ShortString* dest, const ShortString* src) {
  std::memmove(dest, src, static_cast<std::size_t>(src[0]) + 1);
}

ShortString* DupShortString(const ShortString* src) {
  auto* copy = static_cast<ShortString*>(TracedAlloc(static_cast<std::size_t>(src[0]) + 1));
  if (copy) std::memcpy(copy, src, static_cast<std::size_t>(src[0]) + 1);
  return copy;
}

}  // namespace zv::frame
