// Inputs written as the coded files of a post office: the fuzzer's bytes
// are the plain content, so that its mutations reach the readers behind
// the decoding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "frame/session.h"

namespace fuzzenv {

// Writes `size` plain bytes as the whole file `win_path`, coded with `type`
// under the coding string `coding` (a short string) and key number `key`;
// then the first `plain` bytes are put back uncoded (the volume headers of
// the archive are written so). The session's coding type is left as it was.
inline void PutCoded(const std::string& win_path, const std::string& host_path, std::uint8_t type,
                     const std::uint8_t* coding, std::int32_t key, const std::uint8_t* data, std::size_t size,
                     std::size_t plain = 0) {
  zv::codedfile::SetCodingStr(coding, key);
  std::vector<std::uint8_t> copy(data, data + size);
  int h = zv::codedfile::CodedOpen(1, type, win_path.c_str(), zv::codedfile::kFlagsReadWriteCreateTruncate);
  if (h < 0) std::abort();
  if (size) zv::codedfile::CodedWrite(h, copy.data(), static_cast<std::uint32_t>(size));
  zv::codedfile::CodedClose(h);
  if (plain == 0) return;
  FILE* f = std::fopen(host_path.c_str(), "r+b");
  if (!f) std::abort();
  std::fwrite(data, 1, plain < size ? plain : size, f);
  std::fclose(f);
}

// The next piece of the input: a 16-bit little-endian length, then that
// many bytes (fewer when the input ends). 0xFFFF: no file at all.
struct Pieces {
  const std::uint8_t* at;
  std::size_t left;
  bool Next(const std::uint8_t*& data, std::size_t& size) {
    std::size_t n = 0;
    if (left >= 2) {
      n = at[0] | static_cast<std::size_t>(at[1]) << 8;
      at += 2;
      left -= 2;
    } else {
      at += left;
      left = 0;
    }
    data = at;
    if (n == 0xFFFF) {
      size = 0;
      return false;
    }
    size = n < left ? n : left;
    at += size;
    left -= size;
    return true;
  }
};

}  // namespace fuzzenv
