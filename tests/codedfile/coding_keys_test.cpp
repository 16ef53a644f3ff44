/*
 * Checks how a character string and a number become the contents of a key set: a built string, a
 * mixed string and two DES keys. The setters write a coding or a decoding set that outlives each
 * call, and CodingSet and DeCodingSet return references to those live sets, so the fixture clears
 * both around every test. Strings travel as length-prefixed buffers, with the length at index 0
 * and the characters from index 1. OpenSSL's DES, reached through PeerEncrypt, supplies the
 * expected keys.
 */
#include "codedfile/coding_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/site_settings.h"
#include "peer_des.h"
#include "support/test_env.h"
#include "zvkbx/codedfile.h"

namespace cf = zv::codedfile;

namespace {

std::string Bytes(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Encrypts a copy, because PeerEcb works in place and callers pass pointers into the live key set
// or the input string.
std::string PeerEncrypt(const std::uint8_t* key, const std::uint8_t* block) {
  std::uint8_t b[8];
  std::memcpy(b, block, 8);
  zvtest::PeerEcb(key, b, DES_ENCRYPT);
  return Bytes(b, 8);
}

struct KeysTest : ::testing::Test {
  void SetUp() override { cf::ResetKeySets(); }
  void TearDown() override { cf::ResetKeySets(); }
};

}  // namespace

// For a nonzero n, the four bytes of v = n + addend, lowest first, are added to each group of four
// characters, with no carry between bytes. With n 1, v is 0x5A17C3EA: 'A' gives 0x41 + 0xEA =
// 0x12B, kept as 0x2B, and 'B' gives 0x42 + 0xC3 = 0x105, kept as 0x05. With n 0 the characters
// stay as they are.
TEST_F(KeysTest, BuildsTheStringFromCharactersTextAndNumber) {
  struct Row {
    const char* s;
    std::int32_t n;
    std::string built;
  } rows[] = {
      {"ABCDEFGHIJKLMNOP", 0, "ABCDEFGHzvKx"},
      {"ABCDEFGH", 1, "\x2B\x05\x5A\x9E\x2F\x09\x5E\xA2\x64\x39\x62\xD2"},
      {"ABCDEFGH", -1, ""},
      {"", 0, std::string(8, '\0') + "zvKx"},
      // n + addend wraps modulo 2^32: v = 0x5A17C3E7.
      {"ABCDEFGH", -2, "\x28\x05\x5A\x9E\x2C\x09\x5E\xA2\x61\x39\x62\xD2"},
  };
  for (const Row& row : rows) {
    auto s = zvtest::Short(row.s);
    zvSetCodingStr(s.data(), row.n);
    const cf::KeySet& set = cf::CodingSet();
    EXPECT_EQ(Bytes(set.BuiltStr + 1, set.BuiltStr[0]), row.built) << "row " << row.s << " n " << row.n;
  }
}

TEST_F(KeysTest, MinusOneGivesEmptyStringsAndZeroKeys) {
  auto s = zvtest::Short("ABCDEFGHIJKLMNOP");
  zvSetCodingStr(s.data(), 5);
  // The call with 5 has filled the set, so the zeros below prove that -1 clears earlier contents.
  zvSetCodingStr(s.data(), -1);
  const cf::KeySet& set = cf::CodingSet();
  EXPECT_EQ(set.BuiltStr[0], 0);
  EXPECT_EQ(set.MixedStr[0], 0);
  EXPECT_EQ(Bytes(set.Key1, 8) + Bytes(set.Key2, 8), std::string(16, '\0'));
}

TEST_F(KeysTest, EmptyStringCodesBytesButHasNoDesKeys) {
  auto s = zvtest::Short("");
  zvSetDeCodingStr(s.data(), 0);
  const cf::KeySet& set = cf::DeCodingSet();
  EXPECT_EQ(set.BuiltStr[0], 12);
  EXPECT_EQ(set.MixedStr[0], 12);
  EXPECT_EQ(Bytes(set.Key1, 8) + Bytes(set.Key2, 8), std::string(16, '\0'));
}

TEST_F(KeysTest, KeysAreTheBuiltAndTrailingCharactersEncryptedUnderTheBuilt) {
  for (std::int32_t n : {0, 7, 0x12345678}) {
    auto s = zvtest::Short("Pk3x!mQ9zR2#vW8e");
    zvSetCodingStr(s.data(), n);
    const cf::KeySet& set = cf::CodingSet();
    const std::uint8_t* k = set.BuiltStr + 1;
    EXPECT_EQ(Bytes(set.Key1, 8), PeerEncrypt(k, k)) << "n " << n;
    // Index 9 skips the length byte and eight characters, so Key2 comes from characters 9 to 16.
    EXPECT_EQ(Bytes(set.Key2, 8), PeerEncrypt(k, s.data() + 9)) << "n " << n;
  }
}

TEST_F(KeysTest, MixedStringDependsOnTheTwelveCharactersAlone) {
  auto s = zvtest::Short("ABCDEFGHIJKLMNOP");
  zvSetCodingStr(s.data(), 3);
  zvSetDeCodingStr(s.data(), 3);
  const cf::KeySet& c = cf::CodingSet();
  const cf::KeySet& d = cf::DeCodingSet();
  EXPECT_EQ(Bytes(c.MixedStr, 13), Bytes(d.MixedStr, 13));
  EXPECT_NE(Bytes(c.MixedStr + 1, 12), Bytes(c.BuiltStr + 1, 12));
  // A copy is needed here: c refers to the live set, which the next setter call overwrites.
  std::string before = Bytes(c.MixedStr + 1, 12);
  s[1] ^= 1;  // one input bit
  zvSetCodingStr(s.data(), 3);
  std::string after = Bytes(c.MixedStr + 1, 12);
  int changed = 0;
  for (int i = 0; i < 12; ++i) changed += before[i] != after[i];
  EXPECT_GE(changed, 6) << "one changed input byte changed only " << changed << " output bytes";
}

TEST_F(KeysTest, DeCodingStr0BuildsTheStringOnly) {
  auto a = zvtest::Short("ABCDEFGHIJKLMNOP"), b = zvtest::Short("qrstuvwxyz012345");
  zvSetDeCodingStr(a.data(), 1);
  cf::KeySet before = cf::DeCodingSet();
  zvSetDeCodingStr0(b.data(), 2);
  const cf::KeySet& after = cf::DeCodingSet();
  EXPECT_NE(Bytes(after.BuiltStr, 13), Bytes(before.BuiltStr, 13));
  EXPECT_EQ(Bytes(after.MixedStr, 17), Bytes(before.MixedStr, 17));
  EXPECT_EQ(Bytes(after.Key1, 8), Bytes(before.Key1, 8));
  EXPECT_EQ(Bytes(after.Key2, 8), Bytes(before.Key2, 8));
  EXPECT_EQ(cf::CodingSet().BuiltStr[0], 0) << "the coding set is not touched";
}

TEST_F(KeysTest, DirectStringRoundTripsAndIsCutTo13) {
  struct Row {
    std::string in, out;
  } rows[] = {{"", ""}, {"abc", "abc"}, {"0123456789abc", "0123456789abc"}, {"0123456789abcdef", "0123456789abc"}};
  for (const Row& row : rows) {
    auto s = zvtest::Short(row.in);
    zvSetDeCodingStrDirect(s.data());
    unsigned char out[256];
    std::memset(out, 0xCC, sizeof out);
    EXPECT_EQ(zvGetDeCodingStrDirect(out), out);
    EXPECT_EQ(zvtest::FromShort(out), row.out) << "row " << row.in;
    EXPECT_EQ(out[row.out.size() + 1], 0xCC) << "row " << row.in << ": wrote past the string";
  }
}

TEST_F(KeysTest, SiteFileOverridesTheFixedTextAndAddend) {
  zvtest::ScratchDir dir;
  zvtest::WriteHostFile(dir.host + "/site", "# test site\ncoding.fixed_text = \"Ab\\x01Z\"\ncoding.addend = 0\n");
  ASSERT_EQ(zv::site::Reload((dir.host + "/site").c_str()), 0);
  auto s = zvtest::Short("ABCDEFGH");
  zvSetCodingStr(s.data(), 1);
  // The addend is 0, so v is 1 and just the first character of each group of four moves: 'A' to
  // 'B', 'E' to 'F', 'A' to 'B'. The \x01 escape in the file arrives as one byte.
  EXPECT_EQ(Bytes(cf::CodingSet().BuiltStr + 1, 12), "BBCDFFGHBb\x01Z");
  zv::site::Reload();
}
