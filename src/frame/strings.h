// Small routines on zero-terminated texts and short strings. Case changes
// and case-insensitive comparisons touch the ASCII letters only; bytes of
// 0x80 and above are left as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/short_string.h"

namespace zv::frame {

char UpperChar(char c);
char LowerChar(char c);

char* AddBackslash(char* path);          // unless empty or already there
int StripBackslash(char* path);          // 1 when one was removed
int StripDirBackslash(char* path);       // keeps the backslash of a root
char* UpperCase(char* text);
char* LowerCase(char* text);
char* TrimRight(char* text);             // spaces and tabs
char* TrimLeft(char* text);
char* Trim(char* text);
void DeleteChars(char* text, int pos, int n);
int FindSubText(const char* sub, const char* text);           // index or -1
// Puts `text` in front of `buf` when length(buf) + length(text) < size;
// otherwise logs "InsertStr preteka: ..." and leaves buf unchanged.
void InsertStr(char* buf, const char* text, std::size_t size);
void AppendChar(char* text, char ch, std::size_t size);
char* EndOfText(char* text);
int CompareTextN(const char* a, const char* b, std::size_t n);
int SameShortText(const ShortString* a, const ShortString* b);  // 0 when equal
int CompareWithShort(const char* text, const ShortString* s);
std::uint32_t HexToNumber(const char* text);
std::uint32_t ShortHexToNumber(const ShortString* s);
char* NumberToHex8(char* out, std::uint32_t n);            // "%8.8lX"
ShortString* NumberToShortHex8(ShortString* out, std::uint32_t n);
int StartsSNotM(const ShortString* s);
// Two static buffers for passing short strings to log formats; each call
// overwrites its buffer.
const char* ShortToStatic1(const ShortString* s);
const char* ShortToStatic2(const ShortString* s);

// Copies at most size - 1 characters and terminates (a safe strcpy).
char* CopyText(char* dest, const char* src, std::size_t size);
template <std::size_t N>
char* CopyText(char (&dest)[N], const char* src) {
  return CopyText(dest, src, N);
}

}  // namespace zv::frame
