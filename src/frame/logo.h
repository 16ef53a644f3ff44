// The mail system's logo: a small Group 3 fax raster (ITU-T T.4,
// one-dimensional Modified Huffman, 1728 pixels to a line, every line begun
// by EOL, zero fill bits so that each EOL ends on a byte boundary), ending
// with the return-to-control sequence.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::frame {

inline constexpr std::size_t kMailLogoSize = 566;
extern const std::uint8_t kMailLogo[kMailLogoSize];

}  // namespace zv::frame
