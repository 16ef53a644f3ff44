// The session's key sets.
//
// Building a coding string from (s, n): characters 1-8 are the 8 bytes that
// follow the length byte of s (whatever its length), characters 9-12 the
// site's fixed text (coding.fixed_text); for n != 0 the four bytes of
// v = n + coding.addend (little-endian, modulo 2^32) are added, each modulo
// 256, to characters 1-4, 5-8 and 9-12. n = -1 gives the empty string.
//
// Example with the default settings ("zvKx", 0x5A17C3E9), s = "ABCDEFGH",
// n = 1: v = 0x5A17C3EA, so 'A' + 0xEA = 0x2B, 'B' + 0xC3 = 0x05,
// 'C' + 0x17 = 0x5A, 'D' + 0x5A = 0x9E, ..., 'z' + 0xEA = 0x64.
//
// The mixed string replaces the 12 characters by a mixing of them: three
// little-endian words are multiplied by the site's odd constants and folded
// into each other over three rounds, so that every output byte depends on
// several input bytes.
#include "codedfile/coding_keys.h"

#include <cstring>

#include "codedfile/des.h"
#include "frame/byte_order.h"
#include "frame/site_settings.h"

namespace zv::codedfile {
namespace {

constexpr int kBuiltChars = 12;
constexpr std::uint8_t kDirectCapacity = 13;  // BuiltDeCodingStr holds 13 characters

KeySet g_coding;
KeySet g_decoding;

void Build(std::uint8_t* built, const std::uint8_t* s, std::int32_t n) {
  std::memset(built, 0, sizeof KeySet::BuiltStr);
  if (n == -1) return;
  built[0] = kBuiltChars;
  std::memcpy(built + 1, s + 1, 8);
  const std::string& text = site::Text("coding.fixed_text");
  for (std::size_t i = 0; i < 4 && i < text.size(); ++i) built[9 + i] = static_cast<std::uint8_t>(text[i]);
  if (n == 0) return;
  std::uint32_t v = static_cast<std::uint32_t>(n) + site::Number("coding.addend");
  for (int group = 0; group < 3; ++group)
    for (int k = 0; k < 4; ++k) built[1 + 4 * group + k] = static_cast<std::uint8_t>(built[1 + 4 * group + k] + (v >> (8 * k)));
}

void Mix(std::uint8_t* chars) {
  std::uint32_t m1 = site::Number("coding.mix_multiplier1");
  std::uint32_t m2 = site::Number("coding.mix_multiplier2");
  std::uint32_t m3 = site::Number("coding.mix_multiplier3");
  std::uint32_t a = frame::GetLE32(chars) + site::Number("coding.mix_offset");
  std::uint32_t b = frame::GetLE32(chars + 4);
  std::uint32_t c = frame::GetLE32(chars + 8);
  for (int round = 0; round < 3; ++round) {
    a = a * m1 + c;
    b = b * m2 - (a >> 13);
    c = c * m3 + (b >> 11) - a;
    a += c >> 15;
  }
  frame::PutLE32(chars, a);
  frame::PutLE32(chars + 4, b);
  frame::PutLE32(chars + 8, c);
}

void Refresh(KeySet& set) {
  std::memcpy(set.MixedStr, set.BuiltStr, sizeof set.BuiltStr);
  std::memset(set.MixedStr + sizeof set.BuiltStr, 0, sizeof set.MixedStr - sizeof set.BuiltStr);
  if (set.MixedStr[0] != 0) Mix(set.MixedStr + 1);
}

void Derive(KeySet& set, const std::uint8_t* s, std::int32_t n) {
  if (s[0] == 0 || n == -1) {
    std::memset(set.Key1, 0, 8);
    std::memset(set.Key2, 0, 8);
    return;
  }
  std::uint8_t k[8], m[8];
  std::memcpy(k, set.BuiltStr + 1, 8);
  std::memcpy(m, s + 9, 8);
  SetKey(k);
  EncryptBlock(k);
  EncryptBlock(m);
  std::memcpy(set.Key1, k, 8);
  std::memcpy(set.Key2, m, 8);
}

void SetAll(KeySet& set, const std::uint8_t* s, std::int32_t n) {
  Build(set.BuiltStr, s, n);
  Refresh(set);
  Derive(set, s, n);
}

}  // namespace

KeySet& CodingSet() { return g_coding; }
KeySet& DeCodingSet() { return g_decoding; }

void ResetKeySets() {
  g_coding = KeySet{};
  g_decoding = KeySet{};
}

void SetCodingStr(const std::uint8_t* s, std::int32_t n) { SetAll(g_coding, s, n); }
void SetDeCodingStr(const std::uint8_t* s, std::int32_t n) { SetAll(g_decoding, s, n); }
void SetDeCodingStr0(const std::uint8_t* s, std::int32_t n) { Build(g_decoding.BuiltStr, s, n); }

void SetDeCodingStrDirect(const std::uint8_t* s) {
  std::uint8_t n = s[0] > kDirectCapacity ? kDirectCapacity : s[0];
  std::memset(g_decoding.BuiltStr, 0, sizeof g_decoding.BuiltStr);
  g_decoding.BuiltStr[0] = n;
  std::memcpy(g_decoding.BuiltStr + 1, s + 1, n);
}

void GetDeCodingStrDirect(std::uint8_t* out) {
  std::memcpy(out, g_decoding.BuiltStr, static_cast<std::size_t>(g_decoding.BuiltStr[0]) + 1);
}

}  // namespace zv::codedfile
