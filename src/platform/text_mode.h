// Text mode of the run-time library's handles, on both hosts: CR LF on the
// disk is LF to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::platform {

// Turns each CR LF of the `n` bytes read into `p` into LF and returns the
// new count. A CR that ends the piece is joined with the next byte when
// that is an LF: `read_next(c)` reads one more byte (false at the end or on
// a failure), `put_back()` gives back a byte that is not an LF.
template <typename ReadNext, typename PutBack>
std::size_t JoinCrLf(char* p, std::size_t n, ReadNext read_next, PutBack put_back) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == '\r') {
      if (i + 1 < n) {
        if (p[i + 1] == '\n') continue;
      } else {
        char next;
        if (read_next(next)) {
          if (next == '\n') {
            p[out++] = '\n';
            break;
          }
          put_back();
        }
      }
    }
    p[out++] = p[i];
  }
  return out;
}

// The `count` bytes at `p` with every LF written as CR LF.
inline std::string ExpandLf(const char* p, std::uint32_t count) {
  std::string expanded;
  expanded.reserve(count + count / 8 + 1);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (p[i] == '\n') expanded += '\r';
    expanded += p[i];
  }
  return expanded;
}

}  // namespace zv::platform
