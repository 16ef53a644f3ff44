// Character set conversion: the fixed cases, and code pages 852/1250 and
// the 7-bit approximation against glibc's iconv (a Linux peer: those cases
// stay on Linux).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <iconv.h>
#endif

#include <clocale>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "config/charset.h"

namespace {

using zv::config::ConvertByteFromInternal;
using zv::config::ConvertFromInternal;
using zv::config::ConvertToInternal;

#ifndef _WIN32
// One conversion through iconv; false when iconv cannot convert the byte.
bool Iconv(const char* from, const char* to, const std::string& in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string src = in;
  char buf[16];
  char* ip = src.data();
  size_t il = src.size();
  char* op = buf;
  size_t ol = sizeof buf;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return false;
  out.assign(buf, static_cast<size_t>(op - buf));
  return true;
}

// Letters of a code page: bytes whose character is a letter for the C
// library in a UTF-8 locale.
bool IsLetter(const char* code_page, unsigned b) {
  std::string u;
  if (!Iconv(code_page, "WCHAR_T", std::string(1, static_cast<char>(b)), u) || u.size() != sizeof(wchar_t))
    return false;
  wchar_t w;
  std::memcpy(&w, u.data(), sizeof w);
  return std::iswalpha(static_cast<wint_t>(w)) != 0;
}

class CharsetPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};
#endif

std::string From(int cp, std::string text, bool keep) {
  ConvertFromInternal(cp, text.data(), keep);
  return text;
}

TEST(Charset, FixedCases) {
  struct Row {
    const char* name;
    int cp;
    bool keep;
    std::string in, out;
  } rows[] = {
      {"ROM c e z", 0, true, "\x9F\x82\xA7", "cez"},
      {"ROM ignores keepLetters", 0, false, "\x9F\x82\xA7", "cez"},
      {"KeybCS2 keeps C caron", 1, true, "\xAC", "\x80"},
      {"KeybCS2 approximates first", 1, false, "\xAC", "C"},
      {"LATIN2 unchanged", 2, true, "\xAC\x9F\xB0\xFE", "\xAC\x9F\xB0\xFE"},
      {"same as internal", 5, false, "\xB0\xFE", "\xB0\xFE"},
      {"no table above 5", 9, true, "\xAC\xB0", "\xAC\xB0"},
      {"ASCII untouched", 4, true, "Abc 123~\x7F", "Abc 123~\x7F"},
      {"symbol mapped after approximation", 4, false, "\xAC\xB0", "C\x7F"},
      {"1250 letters", 4, true, "\xAC\x9F\xA7", "\xC8\xE8\x9E"},
      {"cedilla approximated", 0, true, "\x80\x87", "Cc"},
  };
  for (const Row& r : rows) {
    std::string got = From(r.cp, r.in, r.keep);
    EXPECT_EQ(got, r.out) << r.name;
  }
}

TEST(Charset, ToInternalBytes) {
  struct Row {
    int cp;
    unsigned in, out;
  } rows[] = {
      {1, 0x80, 0xAC}, {3, 0x41, 0x41}, {0, 0xC8, 0xC8}, {2, 0xC8, 0xC8},
      {5, 0xE8, 0xE8}, {4, 0xC8, 0xAC}, {4, 0x80, 0x20}, {7, 0xC8, 0xC8},
  };
  for (const auto& r : rows)
    EXPECT_EQ(ConvertToInternal(r.cp, static_cast<std::uint8_t>(r.in)), r.out)
        << "cp " << r.cp << " byte " << std::hex << r.in;
}

#ifndef _WIN32
// Code page 852 letters to 1250 and back, as iconv converts them.
TEST_F(CharsetPeer, CodePage1250AgreesWithIconv) {
  int letters = 0;
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    if (!IsLetter("CP852", b)) continue;
    ++letters;
    std::string want;
    std::uint8_t got = ConvertByteFromInternal(4, static_cast<std::uint8_t>(b), true);
    if (Iconv("CP852", "CP1250", std::string(1, static_cast<char>(b)), want))
      EXPECT_EQ(got, static_cast<std::uint8_t>(want[0])) << "852 byte 0x" << std::hex << b;
    else
      EXPECT_EQ(got, 0x7F) << "852 byte 0x" << std::hex << b << " has no 1250 form";
  }
  EXPECT_GT(letters, 60);
  for (unsigned c = 0x80; c <= 0xFF; ++c) {
    if (!IsLetter("CP1250", c)) continue;
    std::string want;
    std::uint8_t got = ConvertToInternal(4, static_cast<std::uint8_t>(c));
    if (Iconv("CP1250", "CP852", std::string(1, static_cast<char>(c)), want))
      EXPECT_EQ(got, static_cast<std::uint8_t>(want[0])) << "1250 byte 0x" << std::hex << c;
    else  // the micro sign: 852 has none, a space stands for it
      EXPECT_LT(got, 0x80) << "1250 byte 0x" << std::hex << c;
  }
}

// Every byte of 852 and 1250, symbols included: the tables follow iconv
// except at the bytes listed here, where they keep the mail system's own
// choice (a similar symbol, or 0x7F / an ASCII look-alike where iconv has
// an exact character). The list is exact: a byte that differs and is not
// listed, or one listed that no longer differs, fails.
TEST_F(CharsetPeer, TablesDifferFromIconvOnlyAtKnownSymbols) {
  struct Known {
    unsigned byte, table;
    int iconv;  // -1: iconv has no form for it
  };
  struct Direction {
    const char *name, *from, *to;
    std::vector<Known> known;
    std::uint8_t (*convert)(std::uint8_t);
    bool (*stand_in_ok)(std::uint8_t);  // the table's answer where iconv has none
  } directions[] = {
      {"852 to 1250", "CP852", "CP1250",
       {{0xAA, 0x7F, 0xAC}, {0xEF, 0x7F, 0xB4}, {0xF0, 0x7F, 0xAD}, {0xF1, 0x7F, 0xBD}, {0xF2, 0xB8, 0xB2},
        {0xF6, 0x7F, 0xF7}, {0xF7, 0x7F, 0xB8}, {0xFA, 0xB7, 0xFF}, {0xFE, 0x95, -1}, {0xFF, 0x7F, 0xA0}},
       [](std::uint8_t b) { return ConvertByteFromInternal(4, b, true); },
       [](std::uint8_t t) { return t == 0x7F; }},
      {"1250 to 852", "CP1250", "CP852",
       {{0x95, 0xFE, -1}, {0xA0, 0x20, 0xFF}, {0xAC, 0x2D, 0xAA}, {0xAD, 0x2D, 0xF0}, {0xB2, 0x2C, 0xF2},
        {0xB4, 0x27, 0xEF}, {0xB7, 0xFA, -1}, {0xB8, 0xF2, 0xF7}, {0xBD, 0x22, 0xF1}, {0xF7, 0x3A, 0xF6},
        {0xFF, 0x20, 0xFA}},
       [](std::uint8_t c) { return ConvertToInternal(4, c); },
       [](std::uint8_t t) { return t < 0x80; }},
  };
  for (const Direction& d : directions) {
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
      std::string out;
      bool converts = Iconv(d.from, d.to, std::string(1, static_cast<char>(b)), out);
      int peer = converts ? static_cast<std::uint8_t>(out[0]) : -1;
      std::uint8_t got = d.convert(static_cast<std::uint8_t>(b));
      bool agrees = converts ? got == peer : d.stand_in_ok(got);
      const Known* known = nullptr;
      for (const Known& k : d.known)
        if (k.byte == b) known = &k;
      if (known) {
        EXPECT_FALSE(agrees) << d.name << " 0x" << std::hex << b << ": now agrees with iconv, drop it from the list";
        EXPECT_EQ(got, known->table) << d.name << " 0x" << std::hex << b;
        EXPECT_EQ(peer, known->iconv) << d.name << " 0x" << std::hex << b << ": iconv changed";
      } else {
        EXPECT_TRUE(agrees) << d.name << " 0x" << std::hex << b << ": table 0x" << +got << ", iconv "
                            << (converts ? "0x" : "none ") << peer;
      }
    }
  }
}

// The 7-bit form of every letter is the base letter iconv's
// transliteration gives, where that is one letter.
TEST_F(CharsetPeer, ToAsciiAgreesWithTransliteration) {
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    if (!IsLetter("CP852", b)) continue;
    std::string base;
    if (!Iconv("CP852", "ASCII//TRANSLIT", std::string(1, static_cast<char>(b)), base)) continue;
    std::uint8_t got = ConvertByteFromInternal(0, static_cast<std::uint8_t>(b), false);
    if (base.size() == 1 && std::isalpha(static_cast<unsigned char>(base[0])))
      EXPECT_EQ(got, static_cast<std::uint8_t>(base[0])) << "852 byte 0x" << std::hex << b;
    else  // sharp s ("ss"), caron ("?"): no one-letter base, the byte stays
      EXPECT_EQ(got, b) << "852 byte 0x" << std::hex << b << " iconv " << base;
  }
}

// KeybCS2 and KOI-8 have no iconv peer here; their two tables are inverse
// to each other on the letters of 852. The one exception: s with cedilla
// (0xAD), which KeybCS2 lacks.
TEST_F(CharsetPeer, KeybCS2AndKoi8RoundTripLetters) {
  for (int cp : {1, 3}) {
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
      if (!IsLetter("CP852", b) || (cp == 1 && b == 0xAD)) continue;
      std::uint8_t out = ConvertByteFromInternal(cp, static_cast<std::uint8_t>(b), true);
      EXPECT_EQ(ConvertToInternal(cp, out), b) << "cp " << cp << " byte 0x" << std::hex << b << " via 0x" << +out;
    }
  }
}
#endif

}  // namespace
