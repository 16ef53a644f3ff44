// The position-dependent byte scrambler of coded byte streams (types 0, 1).
// s is a short string of length 1..127; p the byte's offset in the file.
#pragma once

#include <cstdint>

namespace zv::codedfile {

std::uint8_t ScrambleByte(std::uint8_t b, std::int32_t pos, const std::uint8_t* s);
std::uint8_t UnscrambleByte(std::uint8_t b, std::int32_t pos, const std::uint8_t* s);
// A run of bytes starting at file position `pos`, in place.
void ScrambleBytes(std::uint8_t* data, std::uint32_t count, std::int32_t pos, const std::uint8_t* s);
void UnscrambleBytes(std::uint8_t* data, std::uint32_t count, std::int32_t pos, const std::uint8_t* s);

}  // namespace zv::codedfile
