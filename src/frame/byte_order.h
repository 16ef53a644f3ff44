// Little-endian integers of the mail system's files, read and written
// byte by byte (no unaligned access, the same on any host).
#pragma once

#include <cstdint>

namespace zv::frame {

inline std::uint16_t GetLE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// A value as it was stored in a file, rebuilt in the file's byte order; on a
// little-endian host the value is unchanged.
inline std::uint16_t FromLE16(std::uint16_t v) {
  std::uint8_t b[2];
  __builtin_memcpy(b, &v, 2);
  return GetLE16(b);
}
inline std::uint32_t FromLE32(std::uint32_t v) {
  std::uint8_t b[4];
  __builtin_memcpy(b, &v, 4);
  return GetLE32(b);
}

}  // namespace zv::frame
