// Whole-file reads of the Internet companion files (.mfd, .mst) into memory.
#pragma once

#include <cstdint>
#include <vector>

namespace zv::mime {

inline constexpr int kImageRead = 0;
inline constexpr int kImageMissing = 2;     // the file does not exist
inline constexpr int kImageUnreadable = 3;  // it exists but cannot be opened or read (Error() kept)
inline constexpr int kImageNoMemory = 4;

// Reads the file at `path` whole through the coded file store with the
// session's DeCodingType and de-coding set; `image` holds its logical bytes.
int ReadCodedImage(const char* path, std::vector<std::uint8_t>& image);

}  // namespace zv::mime
