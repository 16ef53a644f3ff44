// Character set conversion between the internal character set of the mail
// system (code page 852, LATIN2) and the other character sets its users
// write in, with a 7-bit approximation for channels without national
// characters.
//
// Code page numbers: 0 "ROM" (7-bit text), 1 "KeybCS2" (Kamenicky),
// 2 "LATIN2" (the internal set), 3 "KOI-8" (KOI8-CS), 4 Windows code page
// 1250, 5 the internal set again. Bytes 0x00..0x7F are never changed; the
// tables hold the 128 entries for 0x80..0xFF. Numbers above 5 have no
// tables: texts and bytes pass unchanged.
#pragma once

#include <cstdint>

namespace zv::config {

inline constexpr int kCodePageCount = 6;
// Names of the code pages 0..3, as the library keeps them (11-byte slots).
inline constexpr const char kCodePageNames[4][11] = {"ROM", "KeybCS2", "LATIN2", "KOI-8"};

// Converts the zero-terminated `text` in place from the internal set to
// `codePage`. With `keepLetters` 0 letters with diacritics become their
// base letters first and only the remaining symbols are mapped; code page 0
// always takes the 7-bit approximation. Returns text.
char* ConvertFromInternal(int codePage, char* text, bool keepLetters);
// One byte from `codePage` to the internal set (code page 0 unchanged).
std::uint8_t ConvertToInternal(int codePage, std::uint8_t byte);
// One byte from the internal set to `codePage`, as ConvertFromInternal.
std::uint8_t ConvertByteFromInternal(int codePage, std::uint8_t byte, bool keepLetters);

}  // namespace zv::config
