/*
 * Covers the sealing of a password into a fixed-size record: scrambling the text, deriving a key
 * stream from two names in the record, and storing the result. Sealing combines these steps and
 * writes the length and characters between the two names; unsealing needs the same names in place
 * to recover the password. The records start out filled with a sentinel, so bytes that were
 * cleared can be told from bytes that were left alone.
 */
#include "codedfile/password_seal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "zvkbx/codedfile.h"

namespace cf = zv::codedfile;

namespace {

constexpr int kRecordSize = 430;

// A record filled with a sentinel, with the two key names set.
std::vector<std::uint8_t> Record(const std::string& sender, const std::string& addressee) {
  // Each name takes 31 bytes, a length and up to 30 characters: the sender at 0 and the addressee
  // at 142. Everything else keeps 0xA5.
  std::vector<std::uint8_t> r(kRecordSize, 0xA5);
  auto s = zvtest::Short(sender), a = zvtest::Short(addressee);
  std::memcpy(r.data(), s.data(), 31);
  std::memcpy(r.data() + 142, a.data(), 31);
  return r;
}

std::string Hex(const std::uint8_t* p, std::size_t n) {
  std::string out;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    out += b;
  }
  return out;
}

}  // namespace

TEST(ScrambleText, PinnedBytes) {
  struct Row {
    const char* in;
    const char* out_hex;
  } rows[] = {
      {"", ""}, {"x", "78"}, {"ab", "0060"}, {"abc", "610301"},
  };
  for (const Row& row : rows) {
    auto s = zvtest::Short(row.in);
    cf::ScrambleText(s.data());
    EXPECT_EQ(Hex(s.data() + 1, s[0]), row.out_hex) << "row " << row.in;
  }
}

// The whole 256-byte buffer is compared, so a changed length byte or a write past the text fails
// too. Lengths 0 and 1 are exempt from the change check because such texts stay as they are.
TEST(ScrambleText, UnscrambleInvertsEveryLength) {
  std::mt19937 rng(7);
  for (int len = 0; len <= 255; ++len) {
    std::vector<std::uint8_t> s(256), orig;
    s[0] = static_cast<std::uint8_t>(len);
    for (int i = 1; i <= len; ++i) s[i] = static_cast<std::uint8_t>(rng());
    orig = s;
    cf::ScrambleText(s.data());
    if (len >= 2) {
      EXPECT_NE(s, orig) << "length " << len << " left unchanged";
    }
    cf::UnscrambleText(s.data());
    ASSERT_EQ(s, orig) << "length " << len;
  }
}

// With "ABC", positions 1, 3, 5 and 7 take offsets 0, 2, 1 and 0, giving A, C, B, A. With "xy",
// even positions have odd offsets, so 'x' is never picked.
TEST(KeyStream, AlternatesTheTwoNamesAndUsesAtForEmpty) {
  auto r = Record("ABC", "xy");
  std::uint8_t key[8];
  cf::KeyStream(key, 8, r.data());
  // odd i from the sender at (i-1) mod 3, even i from the addressee at (i-1) mod 2
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 8), "AyCyByAy");
  auto empty = Record("", "");
  cf::KeyStream(key, 8, empty.data());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(key[i], 0x40) << "key[" << i + 1 << "]";
}

TEST(SealPassword, PinnedOneCharacter) {
  auto r = Record("AB", "");
  auto pw = zvtest::Short("x");
  zvHesloDoZASu(r.data(), pw.data());
  EXPECT_EQ(r[71], 0);
  EXPECT_EQ(r[72], 1);
  EXPECT_EQ(r[73], 0x78 ^ 0x41) << "one character is only keyed, not scrambled";
  for (int i = 74; i < 142; ++i) ASSERT_EQ(r[i], 0) << "byte " << i;
  EXPECT_EQ(r[70], 0xA5);
  EXPECT_EQ(r[142], 0);  // addressee name length, untouched
  EXPECT_EQ(r[173], 0xA5);
  EXPECT_EQ(pw[0], 1);
  EXPECT_EQ(pw[1], 0x39) << "the password buffer holds the sealed form";
}

TEST(SealPassword, RoundTripsAndUsesTheAreaByLength) {
  struct Row {
    std::string password;
    std::string expected;  // what unsealing gives
  } rows[] = {
      {"", "\xFE"},
      {"a", "a"},
      {"secret", "secret"},
      {std::string(28, 'p'), std::string(28, 'p')},
      {std::string(29, 'q'), std::string(29, 'q')},
      {"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL", "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL"},
      {std::string(60, 'z'), std::string(48, 'z')},
  };
  for (const Row& row : rows) {
    auto r = Record("Novak Jan", "Svobodova Eva");
    auto pw = zvtest::Short(row.password);
    zvHesloDoZASu(r.data(), pw.data());
    int n = r[72];
    EXPECT_EQ(n, static_cast<int>(row.expected.size())) << "row " << row.password;
    EXPECT_EQ(r[71], 0);
    // The first 28 characters go to bytes 73 to 100 and up to 20 more to bytes 122 to 141, which
    // makes the limit of 48. For a length of 29, bytes 101 to 121 and 123 to 141 must be zero.
    for (int i = 73 + (n < 28 ? n : 28); i < 122; ++i) ASSERT_EQ(r[i], 0) << "row " << row.password << " byte " << i;
    for (int i = 122 + (n > 28 ? n - 28 : 0); i < 142; ++i)
      ASSERT_EQ(r[i], 0) << "row " << row.password << " byte " << i;
    if (n > 28) {
      EXPECT_NE(Hex(r.data() + 122, n - 28), std::string(2 * (n - 28), '0'));
    }
    unsigned char out[256];
    std::memset(out, 0xCC, sizeof out);
    EXPECT_EQ(zvHesloZeZASu(r.data(), out), out);
    EXPECT_EQ(zvtest::FromShort(out), row.expected) << "row " << row.password;
  }
}

TEST(SealPassword, StoredLengthOver48GivesEmpty) {
  auto r = Record("a", "b");
  auto pw = zvtest::Short("abc");
  zvHesloDoZASu(r.data(), pw.data());
  // One more than the two areas can hold. The 0xCC fill below ensures that the zero length was
  // really written.
  r[72] = 49;
  unsigned char out[256];
  std::memset(out, 0xCC, sizeof out);
  zvHesloZeZASu(r.data(), out);
  EXPECT_EQ(out[0], 0);
}
