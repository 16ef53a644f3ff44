// The scratch folder of a fuzz target and the writing of inputs into it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzenv {

// A new folder under /tmp, named after the target.
inline std::string ScratchFolder(const std::string& target) {
  std::string tmpl = "/tmp/zvkbx-fuzz-" + target + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

// Writes `size` bytes as the whole file at the host path.
inline void PutFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace fuzzenv
