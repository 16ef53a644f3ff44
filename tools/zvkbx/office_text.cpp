/*
 * Converts texts between UTF-8 and the post office's internal set. On the way in, a text is
 * checked as UTF-8, taken to code page 1250 by iconv and then byte by byte to the internal set by
 * the library. FromOfficeText goes the same way back and escapes what has no character, while
 * OfficeUtf8 skips 1250 and reads the bytes straight from a table of code page 852. The functions
 * keep no state between calls apart from that table.
 */
#include "office_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "commands.h"
#include "config/charset.h"

namespace zvtool {
namespace {

constexpr int kWindows1250 = 4;  // the library's number for code page 1250

// Converts `in` with iconv from one set to the other; false with the byte
// offset of the first input it could not convert.
bool Iconv(const char* to, const char* from, const std::string& in, std::string& out, std::size_t& bad_at) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    bad_at = 0;
    return false;
  }
  // Four bytes of output for each byte of input is more than either direction needs, so a full
  // buffer is no cause of failure. The extra 4 keep the buffer from being empty for an empty text.
  std::vector<char> buf(in.size() * 4 + 4);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = buf.data();
  std::size_t dst_left = buf.size();
  const std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || r != 0) {  // r > 0: characters replaced
    // iconv leaves the source at the first input it could not take, so the bytes already used up
    // are the offset of that character.
    bad_at = in.size() - src_left;
    return false;
  }
  out.assign(buf.data(), buf.size() - dst_left);
  return true;
}

// The UTF-8 character starting at `at` (at most 4 bytes).
std::string CharacterAt(const std::string& s, std::size_t at) {
  std::size_t n = 1;
  while (at + n < s.size() && n < 4 && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) ++n;
  return s.substr(at, n);
}

// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    // The lead bytes C0 and C1 could only start overlong forms, and those above F4 would pass
    // U+10FFFF. The last test refuses a sequence whose n following bytes would run past the end;
    // for a plain ASCII byte it cannot fail.
    if (n == 9 || c == 0xC0 || c == 0xC1 || c > 0xF4 || i + n >= s.size() + (n ? 0 : 1)) return false;
    // The mask keeps the payload of the lead byte: 1F, 0F or 07 for one, two or three following
    // bytes.
    std::uint32_t cp = n == 0 ? c : c & (0x3F >> n);
    for (std::size_t k = 1; k <= n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Overlong forms of three and four bytes show only in the finished number: E0 80 80 gives 0,
    // which is below 0x800.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string Describe(const std::string& utf8_char) {
  std::string hex;
  for (unsigned char c : utf8_char) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", c);
    hex += b;
  }
  return "\"" + utf8_char + "\" (UTF-8 " + hex + ")";
}

}  // namespace

bool ToOfficeText(const std::string& utf8, std::string& internal, std::string& why) {
  if (!IsUtf8(utf8)) {
    why = "not UTF-8 text";
    return false;
  }
  std::string cp1250;
  std::size_t bad = 0;
  if (!Iconv("CP1250", "UTF-8", utf8, cp1250, bad)) {
    why = "the character " + Describe(CharacterAt(utf8, bad)) + " is not in the post office's character set";
    return false;
  }
  internal.clear();
  std::size_t utf8_at = 0;
  // Code page 1250 has one byte for each character, so the loop walks both texts in step and can
  // name the character that fails. A "Č" is one byte here but C4 8C in UTF-8, so utf8_at moves on
  // by 2.
  for (char c : cp1250) {
    const std::uint8_t b = static_cast<std::uint8_t>(c);
    const std::uint8_t in = zv::config::ConvertToInternal(kWindows1250, b);
    const std::string one = CharacterAt(utf8, utf8_at);
    utf8_at += one.size();
    if (zv::config::ConvertByteFromInternal(kWindows1250, in, true) != b) {
      why = "the character " + Describe(one) + " is not in the post office's character set";
      return false;
    }
    internal += static_cast<char>(in);
  }
  return true;
}

std::string OfficeTextArgument(const std::string& utf8, const char* what) {
  std::string internal, why;
  if (!ToOfficeText(utf8, internal, why)) {
    std::fprintf(stderr, "zvkbx: %s: %s\n", what, why.c_str());
    std::exit(kExitUsage);
  }
  return internal;
}

std::string FromOfficeText(const std::string& internal) {
  std::string out;
  for (char c : internal) {
    const std::uint8_t b = static_cast<std::uint8_t>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
      continue;
    }
    std::string utf8;
    std::size_t bad = 0;
    const char w[1] = {static_cast<char>(zv::config::ConvertByteFromInternal(kWindows1250, b, true))};
    // Going back to the internal set must give the same byte; otherwise the 1250 byte is only a
    // substitute and the escape is written. Control bytes and 7F fail at the first test, so a line
    // feed becomes "\x0A".
    const bool printable = b >= 0x80 && zv::config::ConvertToInternal(kWindows1250, static_cast<std::uint8_t>(w[0])) == b;
    if (printable && Iconv("UTF-8", "CP1250", std::string(w, 1), utf8, bad)) {
      out += utf8;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      out += esc;
    }
  }
  return out;
}

std::string OfficeUtf8(const std::string& internal) {
  // The upper half of code page 852, one UTF-8 character per byte, made once.
  static const std::vector<std::string> upper = [] {
    std::vector<std::string> t(128);
    for (int b = 0x80; b <= 0xFF; ++b) {
      std::size_t bad = 0;
      if (!Iconv("UTF-8", "CP852", std::string(1, static_cast<char>(b)), t[b - 0x80], bad))
        t[b - 0x80] = "\xEF\xBF\xBD";  // U+FFFD, should the host lack the code page
    }
    return t;
  }();
  std::string out;
  for (char c : internal) {
    const std::uint8_t b = static_cast<std::uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += upper[b - 0x80];
    }
  }
  return out;
}

// Plain ASCII gives the same result either way; the choice matters only for paths with bytes from
// 80 up.
std::string PathUtf8(const std::string& path) { return IsUtf8(path) ? path : OfficeUtf8(path); }

}  // namespace zvtool
