// String and short-string routines, as tables of cases.
#include "frame/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/short_string.h"
#include "frame/traced_io.h"
#include "support/test_env.h"
#include "support/trace_capture.h"

namespace zv::frame {
namespace {

using zvtest::Short;

// Runs an in-place routine on a copy of `in` in a buffer filled with '#'.
template <typename F>
std::string InPlace(const char* in, F f) {
  // Must hold the longest input, its NUL and whatever the routine adds. The result is read up to
  // the first NUL, so a terminator that went missing shows up as trailing '#' in the comparison.
  char buf[300];
  std::memset(buf, '#', sizeof buf);
  std::strcpy(buf, in);
  f(buf);
  return buf;
}

TEST(Strings, InPlaceRoutinesTable) {
  struct Row {
    const char* what;
    const char* in;
    const char* want;
    int result;  // of the Strip routines, else 0
  } rows[] = {
      {"AddBackslash", "C:\\A", "C:\\A\\", 0},
      {"AddBackslash", "C:\\A\\", "C:\\A\\", 0},
      {"AddBackslash", "", "", 0},
      {"StripBackslash", "C:\\A\\", "C:\\A", 1},
      {"StripBackslash", "C:\\", "C:", 1},
      {"StripBackslash", "C:\\A", "C:\\A", 0},
      {"StripBackslash", "", "", 0},
      {"StripDirBackslash", "C:\\A\\", "C:\\A", 1},
      {"StripDirBackslash", "C:\\", "C:\\", 0},  // a drive root keeps it
      {"StripDirBackslash", "A\\", "A\\", 0},    // shorter than 4
      {"StripDirBackslash", "AB\\\\", "AB\\", 1},
      {"StripDirBackslash", "\\\\SRV\\SYS\\", "\\\\SRV\\SYS\\", 0},  // a share root keeps it
      {"StripDirBackslash", "\\\\SRV\\SYS\\MAIL\\", "\\\\SRV\\SYS\\MAIL", 1},
      {"StripDirBackslash", "\\\\SRV\\", "\\\\SRV\\", 0},
      {"StripDirBackslash", "C:\\A", "C:\\A", 0},
      {"UpperCase", "abc\xe8z1", "ABC\xe8Z1", 0},  // ASCII letters only
      {"LowerCase", "ABC\xc8Z1", "abc\xc8z1", 0},
      {"TrimRight", " a b \t ", " a b", 0},
      {"TrimLeft", " \t a b ", "a b ", 0},
      {"Trim", " \t a b \t", "a b", 0},
      {"Trim", "   ", "", 0},
      {"Trim", "", "", 0},
  };
  for (const Row& r : rows) {
    // Stays 0 for the routines whose result is not taken, which is what their rows expect.
    int result = 0;
    std::string what = r.what;
    std::string got = InPlace(r.in, [&](char* b) {
      // The row's name picks the call. A name that matches no branch runs nothing, so a routine
      // added to the table needs its own line here.
      if (what == "AddBackslash") AddBackslash(b);
      if (what == "StripBackslash") result = StripBackslash(b);
      if (what == "StripDirBackslash") result = StripDirBackslash(b);
      if (what == "UpperCase") UpperCase(b);
      if (what == "LowerCase") LowerCase(b);
      if (what == "TrimRight") TrimRight(b);
      if (what == "TrimLeft") TrimLeft(b);
      if (what == "Trim") Trim(b);
    });
    EXPECT_EQ(got, r.want) << "row " << r.what << "('" << r.in << "')";
    EXPECT_EQ(result, r.result) << "row " << r.what << "('" << r.in << "')";
  }
}

// A count past the end removes the rest of the text, while a position at the end or below zero
// changes nothing. With n = 0x7FFFFFFF, pos + n does not fit an int, so the routine has to cope
// with a count whose end cannot be computed by plain int addition.
TEST(Strings, DeleteCharsTable) {
  struct Row {
    const char* in;
    int pos, n;
    const char* want;
  } rows[] = {
      {"abcdef", 1, 2, "adef"},    {"abcdef", 4, 10, "abcd"},  {"abcdef", 6, 1, "abcdef"},
      {"abcdef", 0, 6, ""},        {"abcdef", 2, 0, "abcdef"}, {"abcdef", 2, 0x7FFFFFFF, "ab"},
      {"abcdef", -1, 2, "abcdef"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(InPlace(r.in, [&](char* b) { DeleteChars(b, r.pos, r.n); }), r.want)
        << "row '" << r.in << "' " << r.pos << " " << r.n;
}

TEST(Strings, SearchAndCompareTable) {
  EXPECT_EQ(FindSubText("cd", "abcdcd"), 2);
  EXPECT_EQ(FindSubText("CD", "abcd"), -1);  // case-sensitive
  EXPECT_EQ(FindSubText("", "abc"), 0);
  struct Cmp {
    const char* a;
    const char* b;
    std::size_t n;
    int want;
  } cmps[] = {
      {"abc", "ABC", 3, 0},
      {"abc", "ABD", 3, 'C' - 'D'},
      {"abc", "ABD", 2, 0},
      {"ab", "abc", 5, -'C'},
      {"ab\0x", "ab\0y", 4, 0},
      {"x", "a", 0, 0},
      {"\xe8", "\xc8", 1, 0xe8 - 0xc8},
  };
  for (const Cmp& c : cmps)
    EXPECT_EQ(CompareTextN(c.a, c.b, c.n), c.want) << "row '" << c.a << "' '" << c.b << "' " << c.n;
  struct Same {
    const char* a;
    const char* b;
    int want;
  } sames[] = {{"Post", "POST", 0}, {"Post", "Posts", 1}, {"", "", 0}, {"a", "b", 1}};
  for (const Same& s : sames)
    EXPECT_EQ(SameShortText(Short(s.a).data(), Short(s.b).data()), s.want)
        << "row '" << s.a << "' '" << s.b << "'";
  struct WithShort {
    const char* text;
    const char* s;
    int want;
  } withs[] = {{"abc", "ABC", 0},  {"abcd", "ABC", 1}, {"ab", "ABC", -1}, {"abd", "ABC", 1},
               {"abb", "ABC", -1}, {"", "", 0},        {"x", "", 1}};
  for (const WithShort& w : withs)
    EXPECT_EQ(CompareWithShort(w.text, Short(w.s).data()), w.want)
        << "row '" << w.text << "' '" << w.s << "'";
}

TEST(Strings, HexTable) {
  struct Row {
    const char* text;
    std::uint32_t want;
  } rows[] = {
      {"1a F", 0x1AF},
      {"G", 16},  // no validation
      {"0000ABCD", 0xABCD},
      {"ffffffff", 0xFFFFFFFF},
      {"", 0},
      {"  12", 0x12},
      {"123456789ABCDEF0123", 0xCDEF0123},  // 19 digits: the last 8 stay
  };
  for (const Row& r : rows) {
    // Each digit shifts the value by four bits and blanks are skipped without a shift, so "1a F"
    // gives 0x1AF and not 0x1A0F. 'G' counts on from 'F' to 16.
    EXPECT_EQ(HexToNumber(r.text), r.want) << "row '" << r.text << "'";
    EXPECT_EQ(ShortHexToNumber(Short(r.text).data()), r.want) << "row '" << r.text << "' as a short string";
  }
  // Only the first 19 characters count.
  EXPECT_EQ(HexToNumber("0000000000000000001F"), 1u);
  char out[16];
  std::memset(out, '#', sizeof out);
  EXPECT_STREQ(NumberToHex8(out, 0xabc), "00000ABC");
  // Eight digits and the NUL fill out[0] to out[8]; the next byte must stay untouched.
  EXPECT_EQ(out[9], '#');
  unsigned char s[256];
  NumberToShortHex8(s, 0xDEADBEEF);
  EXPECT_EQ(zvtest::FromShort(s), "DEADBEEF");
}

TEST(Strings, InsertAppendAndOverflow) {
  // Has to exist before the calls below, since it collects what they trace.
  zvtest::TraceCapture trace;
  char buf[16] = "world";
  InsertStr(buf, "hello ", sizeof buf);
  EXPECT_STREQ(buf, "hello world");
  InsertStr(buf, "big ", sizeof buf);  // 11 + 4 = 15 < 16: fits
  EXPECT_STREQ(buf, "big hello world");
  EXPECT_EQ(trace.Raw(), "");
  InsertStr(buf, "x", sizeof buf);  // 16 is not below 16
  EXPECT_STREQ(buf, "big hello world");
  // A refused insert leaves the buffer as it was and traces three lines: the length that would
  // have resulted (15 + 1 = 16), the buffer's text and the text to insert.
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"InsertStr preteka: 16", "big hello world", "x"}));
  char t[4] = "ab";
  AppendChar(t, 'c', sizeof t);
  EXPECT_STREQ(t, "abc");
  // "abc" and its NUL already fill the 4 bytes, so the character is dropped.
  AppendChar(t, 'd', sizeof t);
  EXPECT_STREQ(t, "abc");
  EXPECT_EQ(EndOfText(t), t + 3);
}

TEST(Strings, StartsSNotMTable) {
  struct Row {
    const char* s;
    int want;
  } rows[] = {{"S0001", 1}, {"s0001", 1}, {"SM001", 0}, {"Sm001", 0}, {"SX", 1},
              {"S", 1},     {"", 0},      {"M0001", 0}, {"XS", 0}};
  // Both letters are tested in either case, and a lone "S" passes because there is no second
  // letter to be an M.
  for (const Row& r : rows) EXPECT_EQ(StartsSNotM(Short(r.s).data()), r.want) << "row '" << r.s << "'";
}

TEST(ShortStrings, Conversions) {
  unsigned char s[300];
  // Empty both ways.
  strC2Pascal(s, "");
  EXPECT_EQ(s[0], 0);
  // Non-empty beforehand, so that the check fails if ShortToC writes no terminator for an empty
  // string.
  char c[260] = "junk";
  EXPECT_EQ(ShortToC(c, s), c);
  EXPECT_STREQ(c, "");
  // The same buffer both ways.
  std::strcpy(reinterpret_cast<char*>(s), "inplace");
  // The text moves up one byte to make room for the length. A plain forward copy would overwrite
  // each character before reading it; the way back moves it down again.
  strC2Pascal(s, reinterpret_cast<char*>(s));
  EXPECT_EQ(s[0], 7);
  EXPECT_EQ(std::memcmp(s + 1, "inplace", 7), 0);
  ShortToC(reinterpret_cast<char*>(s), s);
  EXPECT_STREQ(reinterpret_cast<char*>(s), "inplace");
  // 255 characters: no cut, nothing logged (tracing off anyway).
  std::string t255(255, 'q');
  strC2Pascal(s, t255.c_str());
  EXPECT_EQ(s[0], 255);
  // Fields narrower than 256.
  auto src = Short("abcdefgh");
  char field[5];
  std::memset(field, '#', sizeof field);
  // The size includes the NUL, so five bytes take four of the eight characters.
  ShortToCField(field, sizeof field, src.data());
  EXPECT_STREQ(field, "abcd");
  unsigned char copy[256];
  std::memset(copy, '#', sizeof copy);
  CopyShortString(copy, src.data());
  // The length byte and 8 characters make 9 bytes; nothing beyond them is written, although the
  // target has room for 256.
  EXPECT_EQ(std::memcmp(copy, src.data(), 9), 0);
  EXPECT_EQ(copy[9], '#');
  unsigned char* dup = DupShortString(src.data());
  EXPECT_EQ(std::memcmp(dup, src.data(), 9), 0);
  // The duplicate belongs to the caller, who releases it with TracedFree.
  TracedFree(dup);
  EXPECT_STREQ(ShortToStatic1(Short("one").data()), "one");
  // The pointer is used after the temporary short string is gone, so it must refer to the
  // routine's own buffer, not to the argument.
  const char* two = ShortToStatic2(Short("two").data());
  EXPECT_STREQ(ShortToStatic1(Short("uno").data()), "uno");
  EXPECT_STREQ(two, "two");  // the other buffer is untouched
}

}  // namespace
}  // namespace zv::frame
