// DES (FIPS 46) with the SP-box formulation: the permutation P is folded
// into eight 64-entry tables (one per S-box), the expansion E into word
// rotations, and the initial and final permutations into five swaps of
// bit groups. Each round then costs two XORs with the round key, eight table
// look-ups and one XOR into the other half.
//
// Byte order: each 4-byte half of a block or key is a little-endian word
// whose most significant bit is DES bit 1 (bit 33 for the second half). The
// core works on (left, right) words in DES bit order, so the rule is only a
// matter of how the words are loaded and stored: GetLE32/PutLE32 instead of
// big-endian loads. Parity bits (the least significant bit of each key byte
// under this rule) are ignored.
//
// Round-key layout: the 48-bit round key is split into its eight 6-bit
// groups K0..K7 (K0 feeds S-box 1). Word 0 holds K0, K2, K4, K6 in the low
// six bits of bytes 3, 2, 1, 0; word 1 holds K1, K3, K5, K7 likewise. With
// the halves kept rotated left by one bit, rotating right by 4 lines the
// even groups of E(R) up with word 0 and the unrotated half lines the odd
// groups up with word 1.
#include "codedfile/des.h"

#include <array>
#include <cstring>

#include "frame/byte_order.h"

namespace zv::codedfile {
namespace {

constexpr std::uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr std::uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                   23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                   41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                   44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr std::uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7,  2, 13, 12, 0,  5, 10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5,  0, 14, 7,  11, 10, 4, 13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4, 2,  11, 6,  7,  12, 0, 5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0, 9,  3,  4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1, 2,  12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5, 6,  15,
     0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1, 3,  14,
     5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6,  8,  5, 3,  15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9,  8,  6, 4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7,  1,  14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0, 11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2, 12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8, 13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1,  10, 14, 3,  5,  12, 2, 15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0,  5,  9,  2,  6,  11, 13, 8, 1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4,  12, 5, 6,  11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0, 6,  10, 13,
     15, 3,  5,  8, 2,  1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6, 11},
};

constexpr std::uint32_t Rotl(std::uint32_t v, int n) { return (v << n) | (v >> ((32 - n) & 31)); }
constexpr std::uint32_t Rotr(std::uint32_t v, int n) { return (v >> n) | (v << ((32 - n) & 31)); }

using SpTables = std::array<std::array<std::uint32_t, 64>, 8>;

// SP[i][x]: S-box i+1 applied to the 6 bits x (first E bit in bit 5), its
// nibble placed at DES bits 4i+1..4i+4, then P, then rotated left by one to
// match the rotated halves of the core.
constexpr SpTables MakeSp() {
  SpTables sp{};
  for (int i = 0; i < 8; ++i)
    for (int x = 0; x < 64; ++x) {
      int row = ((x >> 4) & 2) | (x & 1);
      int col = (x >> 1) & 0xF;
      std::uint32_t in = static_cast<std::uint32_t>(kS[i][row * 16 + col]) << (28 - 4 * i);
      std::uint32_t out = 0;
      for (int j = 0; j < 32; ++j)
        if (in & (1u << (32 - kP[j]))) out |= 1u << (31 - j);
      sp[i][x] = Rotl(out, 1);
    }
  return sp;
}

constexpr SpTables kSp = MakeSp();

struct Schedule {
  std::uint32_t enc[32];  // two words per round, rounds 1..16
  std::uint32_t dec[32];  // the same pairs in reverse order
  std::uint8_t key[8];    // the key the schedule was made from
  bool valid;
};

Schedule g_slots[2];
int g_primary = 0;

void MakeSchedule(Schedule& s, const std::uint8_t key[8]) {
  if (s.valid && std::memcmp(s.key, key, 8) == 0) return;
  std::uint64_t k = (static_cast<std::uint64_t>(frame::GetLE32(key)) << 32) | frame::GetLE32(key + 4);
  auto bit64 = [&](int n) { return static_cast<std::uint32_t>((k >> (64 - n)) & 1); };
  std::uint32_t c = 0, d = 0;
  for (int i = 0; i < 28; ++i) {
    c = (c << 1) | bit64(kPc1[i]);
    d = (d << 1) | bit64(kPc1[28 + i]);
  }
  for (int round = 0; round < 16; ++round) {
    for (int n = 0; n < kShifts[round]; ++n) {
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    std::uint64_t cd = (static_cast<std::uint64_t>(c) << 28) | d;
    std::uint64_t rk = 0;
    for (int i = 0; i < 48; ++i) rk = (rk << 1) | ((cd >> (56 - kPc2[i])) & 1);
    std::uint32_t g[8];
    for (int i = 0; i < 8; ++i) g[i] = static_cast<std::uint32_t>((rk >> (42 - 6 * i)) & 0x3F);
    s.enc[2 * round] = (g[0] << 24) | (g[2] << 16) | (g[4] << 8) | g[6];
    s.enc[2 * round + 1] = (g[1] << 24) | (g[3] << 16) | (g[5] << 8) | g[7];
  }
  for (int round = 0; round < 16; ++round) {
    s.dec[2 * round] = s.enc[30 - 2 * round];
    s.dec[2 * round + 1] = s.enc[31 - 2 * round];
  }
  std::memcpy(s.key, key, 8);
  s.valid = true;
}

inline void Swap(std::uint32_t& a, std::uint32_t& b, int shift, std::uint32_t mask) {
  std::uint32_t t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

inline std::uint32_t F(std::uint32_t r, const std::uint32_t* k) {
  std::uint32_t w = Rotr(r, 4) ^ k[0];
  std::uint32_t f = kSp[6][w & 0x3F] | kSp[4][(w >> 8) & 0x3F] | kSp[2][(w >> 16) & 0x3F] | kSp[0][(w >> 24) & 0x3F];
  w = r ^ k[1];
  return f | kSp[7][w & 0x3F] | kSp[5][(w >> 8) & 0x3F] | kSp[3][(w >> 16) & 0x3F] | kSp[1][(w >> 24) & 0x3F];
}

// DES on N blocks in memory at once with the round keys `k`. The rounds of
// one block form a chain of dependent look-ups; running independent blocks
// side by side lets the processor overlap their chains.
template <int N>
inline void Crypt(std::uint8_t* blocks, const std::uint32_t* k) {
  std::uint32_t l[N], r[N];
  for (int j = 0; j < N; ++j) {
    l[j] = frame::GetLE32(blocks + 8 * j);
    r[j] = frame::GetLE32(blocks + 8 * j + 4);
    // Initial permutation.
    Swap(l[j], r[j], 4, 0x0F0F0F0F);
    Swap(l[j], r[j], 16, 0x0000FFFF);
    Swap(r[j], l[j], 2, 0x33333333);
    Swap(r[j], l[j], 8, 0x00FF00FF);
    r[j] = Rotl(r[j], 1);
    std::uint32_t t = (l[j] ^ r[j]) & 0xAAAAAAAA;
    l[j] ^= t;
    r[j] ^= t;
    l[j] = Rotl(l[j], 1);
  }
  for (int round = 0; round < 16; round += 2) {
    for (int j = 0; j < N; ++j) l[j] ^= F(r[j], k + 2 * round);
    for (int j = 0; j < N; ++j) r[j] ^= F(l[j], k + 2 * round + 2);
  }
  for (int j = 0; j < N; ++j) {
    // Final permutation (the halves exchanged).
    r[j] = Rotr(r[j], 1);
    std::uint32_t t = (l[j] ^ r[j]) & 0xAAAAAAAA;
    l[j] ^= t;
    r[j] ^= t;
    l[j] = Rotr(l[j], 1);
    Swap(l[j], r[j], 8, 0x00FF00FF);
    Swap(l[j], r[j], 2, 0x33333333);
    Swap(r[j], l[j], 16, 0x0000FFFF);
    Swap(r[j], l[j], 4, 0x0F0F0F0F);
    frame::PutLE32(blocks + 8 * j, r[j]);
    frame::PutLE32(blocks + 8 * j + 4, l[j]);
  }
}

// A run of blocks, kWidth at a time, with one or two key schedules.
constexpr int kWidth = 3;

void CryptRun(std::uint8_t* blocks, std::uint32_t count, const std::uint32_t* k1, const std::uint32_t* k2) {
  std::uint32_t i = 0;
  for (; i + kWidth <= count; i += kWidth) {
    Crypt<kWidth>(blocks + 8 * i, k1);
    if (k2) Crypt<kWidth>(blocks + 8 * i, k2);
  }
  for (; i < count; ++i) {
    Crypt<1>(blocks + 8 * i, k1);
    if (k2) Crypt<1>(blocks + 8 * i, k2);
  }
}

const Schedule& Primary() { return g_slots[g_primary]; }
const Schedule& Secondary() { return g_slots[1 - g_primary]; }

}  // namespace

void SetKey(const std::uint8_t key[8]) { MakeSchedule(g_slots[g_primary], key); }
void SetKey2(const std::uint8_t key[8]) { MakeSchedule(g_slots[1 - g_primary], key); }
void SwapKeySlots() { g_primary = 1 - g_primary; }

void EncryptBlock(std::uint8_t block[8]) { Crypt<1>(block, Primary().enc); }
void DecryptBlock(std::uint8_t block[8]) { Crypt<1>(block, Primary().dec); }

void CodeBlock(std::uint8_t block[8], std::uint8_t type) { CodeBlocks(block, 1, type); }
void DecodeBlock(std::uint8_t block[8], std::uint8_t type) { DecodeBlocks(block, 1, type); }

void CodeBlocks(std::uint8_t* blocks, std::uint32_t count, std::uint8_t type) {
  CryptRun(blocks, count, Primary().enc, type == 2 ? nullptr : Secondary().enc);
}

void DecodeBlocks(std::uint8_t* blocks, std::uint32_t count, std::uint8_t type) {
  if (type == 2)
    CryptRun(blocks, count, Primary().dec, nullptr);
  else
    CryptRun(blocks, count, Secondary().dec, Primary().dec);
}

}  // namespace zv::codedfile
