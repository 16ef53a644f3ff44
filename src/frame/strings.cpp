/*
 * Edits zero-terminated texts in place and converts between them and short strings, mostly without
 * allocating. The editing routines return the buffer they were given, so calls can be nested, as
 * Trim does. Only InsertStr, AppendChar and CopyText take a buffer size; elsewhere the caller must
 * provide the room. The comparisons fold both sides through UpperChar, and the short-string number
 * routines go through a local C text.
 */
#include "frame/strings.h"

#include <cstdio>
#include <cstring>

#include "frame/trace.h"

namespace zv::frame {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

char* AddBackslash(char* path) {
  std::size_t n = std::strlen(path);
  // An added backslash lengthens the text by one, so the buffer needs a spare byte beyond the
  // terminator.
  if (n > 0 && path[n - 1] != '\\') {
    path[n] = '\\';
    path[n + 1] = '\0';
  }
  return path;
}

int StripBackslash(char* path) {
  std::size_t n = std::strlen(path);
  if (n == 0 || path[n - 1] != '\\') return 0;
  path[n - 1] = '\0';
  return 1;
}

int StripDirBackslash(char* path) {
  std::size_t n = std::strlen(path);
  if (n == 0 || path[n - 1] != '\\') return 0;
  if (path[0] == '\\' && path[1] == '\\') {
    // \\SERVER\SHARE\ keeps its backslash; \\SERVER\SHARE\DIR\ loses it.
    const char* server_end = std::strchr(path + 2, '\\');
    if (!server_end) return 0;
    const char* share_end = std::strchr(server_end + 1, '\\');
    if (!share_end || share_end[1] == '\0') return 0;
  } else if (n < 4) {
    // Up to three characters, such as "C:\" or "\", count as a root; "C:\A\" becomes "C:\A".
    return 0;
  }
  path[n - 1] = '\0';
  return 1;
}

char* UpperCase(char* text) {
  for (char* p = text; *p; ++p) *p = UpperChar(*p);
  return text;
}

char* LowerCase(char* text) {
  for (char* p = text; *p; ++p) *p = LowerChar(*p);
  return text;
}

char* TrimRight(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = '\0';
  return text;
}

char* TrimLeft(char* text) {
  std::size_t skip = 0;
  while (text[skip] == ' ' || text[skip] == '\t') ++skip;
  if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return text;
}

char* Trim(char* text) { return TrimLeft(TrimRight(text)); }

void DeleteChars(char* text, int pos, int n) {
  int len = static_cast<int>(std::strlen(text));
  if (pos < 0 || n <= 0 || pos >= len) return;
  if (n > len - pos) n = len - pos;
  // The extra 1 carries the terminator along: for "abcdef", pos 2 and n 3, two bytes move and
  // "abf" is left.
  std::memmove(text + pos, text + pos + n, static_cast<std::size_t>(len - pos - n + 1));
}

int FindSubText(const char* sub, const char* text) {
  const char* p = std::strstr(text, sub);
  return p ? static_cast<int>(p - text) : -1;
}

void InsertStr(char* buf, const char* text, std::size_t size) {
  std::size_t a = std::strlen(buf), b = std::strlen(text);
  if (a + b < size) {
    // The old text moves first, with its terminator, because the copy that follows overwrites its
    // beginning.
    std::memmove(buf + b, buf, a + 1);
    std::memcpy(buf, text, b);
  } else {
    LogLine("InsertStr preteka: %d\n%s\n%s\n", static_cast<int>(size), buf, text);
  }
}

void AppendChar(char* text, char ch, std::size_t size) {
  std::size_t n = std::strlen(text);
  if (n + 1 < size) {
    text[n] = ch;
    text[n + 1] = '\0';
  }
}

char* EndOfText(char* text) { return text + std::strlen(text); }

int CompareTextN(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Comparing as unsigned puts bytes of 0x80 and above after the ASCII characters, whatever the
    // signedness of char.
    unsigned char ca = static_cast<unsigned char>(UpperChar(a[i]));
    unsigned char cb = static_cast<unsigned char>(UpperChar(b[i]));
    if (ca != cb) return ca - cb;
    if (ca == 0) break;
  }
  return 0;
}

int SameShortText(const ShortString* a, const ShortString* b) {
  if (a[0] != b[0]) return 1;
  for (int i = 1; i <= a[0]; ++i)
    if (UpperChar(static_cast<char>(a[i])) != UpperChar(static_cast<char>(b[i]))) return 1;
  return 0;
}

// The sign is that of text against s: 1 when text sorts later or is longer, -1 when it sorts
// earlier.
int CompareWithShort(const char* text, const ShortString* s) {
  std::size_t i = 0;
  for (; i < s[0]; ++i) {
    unsigned char t = static_cast<unsigned char>(UpperChar(text[i]));
    unsigned char c = static_cast<unsigned char>(UpperChar(static_cast<char>(s[i + 1])));
    if (c < t) return 1;
    if (c > t) return -1;
  }
  return text[i] != '\0' ? 1 : 0;
}

std::uint32_t HexToNumber(const char* text) {
  std::uint32_t v = 0;
  for (int i = 0; i < 19 && text[i]; ++i) {
    char c = UpperChar(text[i]);
    if (c == ' ') continue;
    int d = c - '0';
    // 'A' is 17 above '0', so taking off 7 gives 10; "1F" then yields 1 * 16 + 15 = 31. Beyond
    // eight digits only the low 32 bits remain.
    if (c >= 'A') d -= 7;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

std::uint32_t ShortHexToNumber(const ShortString* s) {
  char text[256];
  return HexToNumber(ShortToC(text, s));
}

char* NumberToHex8(char* out, std::uint32_t n) {
  std::snprintf(out, 9, "%8.8lX", static_cast<unsigned long>(n));
  return out;
}

ShortString* NumberToShortHex8(ShortString* out, std::uint32_t n) {
  char text[16];
  return strC2Pascal(out, NumberToHex8(text, n));
}

// "S" alone and "SA" give 1; "SM", "sm" and an empty string give 0.
int StartsSNotM(const ShortString* s) {
  if (s[0] < 1 || UpperChar(static_cast<char>(s[1])) != 'S') return 0;
  if (s[0] >= 2 && UpperChar(static_cast<char>(s[2])) == 'M') return 0;
  return 1;
}

const char* ShortToStatic1(const ShortString* s) {
  static char buf[256];
  return ShortToC(buf, s);
}

const char* ShortToStatic2(const ShortString* s) {
  static char buf[256];
  return ShortToC(buf, s);
}

char* CopyText(char* dest, const char* src, std::size_t size) {
  std::size_t n = std::strlen(src);
  // size must be at least 1, since size - 1 would wrap around at zero.
  if (n > size - 1) n = size - 1;
  std::memmove(dest, src, n);
  dest[n] = '\0';
  return dest;
}

}  // namespace zv::frame
