// The key sets of the session built from the installed GEM record's coding
// string, and the letter coding of that record.
#pragma once

#include <cstdint>

namespace zv::delivery {

// The coding set (files opened to write) from the GEM coding string and `n`.
void SetGemCodingKey(std::int32_t n);
// The de-coding set (files opened to read) from the GEM coding string and `n`.
void SetGemDeCodingKey(std::int32_t n);
// The low byte of the GEM LetterCoding word; 0 without a record.
std::uint8_t LetterCodingByte();

}  // namespace zv::delivery
