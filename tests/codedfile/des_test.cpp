// The block cipher against the published DES vectors and a DES of another make (peer_des.h).
#include "codedfile/des.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "peer_des.h"

namespace cf = zv::codedfile;

namespace {

// The string must hold at least 16 digits, because each pass reads two of them into one byte:
// "133457799BBCDFF1" gives out[0] = 0x13 and out[7] = 0xF1.
void FromHex(const char* hex, std::uint8_t* out) {
  for (int i = 0; i < 8; ++i) std::sscanf(hex + 2 * i, "%2hhx", &out[i]);
}

std::string ToHex(const std::uint8_t* b) {
  char s[17];
  // The size 3 leaves room for two digits and a terminator. The next pass overwrites that
  // terminator, so only the last one stays, in s[16].
  for (int i = 0; i < 8; ++i) std::snprintf(s + 2 * i, 3, "%02X", b[i]);
  return s;
}

}  // namespace

TEST(Des, PublishedVectorsWithTheByteOrderRule) {
  struct Row {
    const char* key;
    const char* plain;
    const char* cipher;  // all in the standard's byte order
  } rows[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "ED39D950FA74BCC4"},
  };
  for (const Row& row : rows) {
    std::uint8_t key[8], block[8], want[8];
    FromHex(row.key, key);
    FromHex(row.plain, block);
    FromHex(row.cipher, want);
    // The library reverses the bytes within each 4-byte half, so the key 13 34 57 79 9B BC DF F1
    // goes in as 79 57 34 13 F1 DF BC 9B. Without the swaps the published rows would not match.
    zvtest::SwapHalves(key);
    zvtest::SwapHalves(block);
    zvtest::SwapHalves(want);
    cf::SetKey(key);
    cf::EncryptBlock(block);
    EXPECT_EQ(ToHex(block), ToHex(want)) << "row key " << row.key;
    cf::DecryptBlock(block);
    // Swapped back so that the text can be compared with the row as written. ToHex prints
    // capitals, so the rows must use capitals too.
    zvtest::SwapHalves(block);
    EXPECT_EQ(ToHex(block), row.plain) << "row key " << row.key << " decrypted";
  }
}

TEST(Des, ParityBitIsTheLowBitOfEachKeyByte) {
  std::uint8_t key[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  std::uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8];
  std::memcpy(b, a, 8);
  cf::SetKey(key);
  cf::EncryptBlock(a);
  // Flips only the low bit, 0x10 to 0x11 and so on. DES leaves the parity bits out of its key
  // schedule, so both keys must give the same cipher block.
  for (auto& k : key) k ^= 1;
  cf::SetKey(key);
  cf::EncryptBlock(b);
  EXPECT_EQ(ToHex(a), ToHex(b));
}

TEST(Des, MatchesThePeerOnRandomKeysAndBlocks) {
  // The fixed seed repeats the same keys and blocks on each run, so a reported case number can be
  // reproduced.
  std::mt19937_64 rng(2024);
  for (int i = 0; i < 5000; ++i) {
    std::uint8_t key[8], block[8], ours[8], peer[8];
    for (auto& k : key) k = static_cast<std::uint8_t>(rng());
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    std::memcpy(ours, block, 8);
    std::memcpy(peer, block, 8);
    cf::SetKey(key);
    cf::EncryptBlock(ours);
    zvtest::PeerEcb(key, peer, DES_ENCRYPT);
    ASSERT_EQ(ToHex(ours), ToHex(peer)) << "encrypt, case " << i << " key " << ToHex(key);
    cf::DecryptBlock(ours);
    ASSERT_EQ(ToHex(ours), ToHex(block)) << "decrypt, case " << i;
    // peer still holds its own cipher block from the encryption above, so this undoes it and
    // checks the peer's direction flag as well.
    zvtest::PeerEcb(key, peer, DES_DECRYPT);
    ASSERT_EQ(ToHex(peer), ToHex(block));
  }
}

TEST(Des, TypeThreeIsKeyOneThenKeyTwo) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 1000; ++i) {
    std::uint8_t k1[8], k2[8], block[8], peer[8];
    for (auto& k : k1) k = static_cast<std::uint8_t>(rng());
    for (auto& k : k2) k = static_cast<std::uint8_t>(rng());
    // k2 is overwritten after it was drawn, so the later random values stay the same. A scheme
    // that encrypted with one key and decrypted with the other would return the plain block here.
    if (i == 0) std::memcpy(k2, k1, 8);  // equal keys: DES applied twice with one key
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    std::memcpy(peer, block, 8);
    cf::SetKey(k1);
    cf::SetKey2(k2);
    std::uint8_t coded[8];
    std::memcpy(coded, block, 8);
    cf::CodeBlock(coded, 3);
    zvtest::PeerEcb(k1, peer, DES_ENCRYPT);
    zvtest::PeerEcb(k2, peer, DES_ENCRYPT);
    ASSERT_EQ(ToHex(coded), ToHex(peer)) << "case " << i;
    cf::DecodeBlock(coded, 3);
    ASSERT_EQ(ToHex(coded), ToHex(block)) << "case " << i;
  }
}

TEST(Des, RunsOfBlocksEqualBlockByBlock) {
  std::uint8_t k1[8] = {1, 2, 3, 4, 5, 6, 7, 8}, k2[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  cf::SetKey(k1);
  cf::SetKey2(k2);
  for (std::uint8_t type : {2, 3}) {
    std::uint8_t run[80], single[80];
    // The 80 bytes all differ, since 7 is odd and the values wrap modulo 256. A block skipped or
    // coded in the wrong place therefore shows.
    for (int i = 0; i < 80; ++i) run[i] = single[i] = static_cast<std::uint8_t>(i * 7);
    cf::CodeBlocks(run, 10, type);
    for (int b = 0; b < 10; ++b) cf::CodeBlock(single + 8 * b, type);
    EXPECT_EQ(0, std::memcmp(run, single, 80)) << "type " << int(type);
    cf::DecodeBlocks(run, 10, type);
    for (int i = 0; i < 80; ++i) ASSERT_EQ(run[i], static_cast<std::uint8_t>(i * 7)) << "type " << int(type);
  }
}

TEST(Des, SwappingSlotsSwapsTheKeys) {
  std::uint8_t k1[8] = {1, 1, 1, 1, 2, 2, 2, 2}, k2[8] = {3, 3, 3, 3, 4, 4, 4, 4};
  std::uint8_t a[8] = {}, b[8] = {};
  cf::SetKey(k1);
  cf::SetKey2(k2);
  // EncryptBlock takes its key from the first slot, so after the swap it must work with k2.
  cf::SwapKeySlots();
  cf::EncryptBlock(a);  // now with k2
  cf::SwapKeySlots();
  zvtest::PeerEcb(k2, b, DES_ENCRYPT);
  EXPECT_EQ(ToHex(a), ToHex(b));
}
