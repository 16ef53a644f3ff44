// Short strings: one length byte n (0..255) and n characters, no terminator.
// The form of every string argument and result of the exports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::frame {

using ShortString = unsigned char;  // pointer to the length byte

// Copies the characters of `src` into `dest` with a terminator; `dest` may
// be `src` itself. Returns dest.
char* ShortToC(char* dest, const ShortString* src);
// As ShortToC, stopping at `size` - 1 characters (fields narrower than 256).
char* ShortToCField(char* dest, std::size_t size, const ShortString* src);
// Makes a short string of `src`; 256 characters or more are cut to 255 and
// logged with "strC2Pascal - delka %d: %s\n". `dest` may be `src`.
ShortString* strC2Pascal(ShortString* dest, const char* src);
void CopyShortString(ShortString* dest, const ShortString* src);
// A traced heap copy of the short string (n + 1 bytes).
ShortString* DupShortString(const ShortString* src);

}  // namespace zv::frame
