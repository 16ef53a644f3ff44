// Reading the fixed-size records of the configuration files.
#pragma once

#include <cstdint>

namespace zv::config {

// Reads until `count` bytes are in or the file ends: the number of bytes
// read, or -1 on a read error.
std::int64_t ReadUpTo(int handle, std::uint8_t* buf, std::uint32_t count);
// True when exactly `count` bytes were read.
inline bool ReadAll(int handle, void* buf, std::uint32_t count) {
  return ReadUpTo(handle, static_cast<std::uint8_t*>(buf), count) == count;
}

}  // namespace zv::config
