// The byte scrambler: the byte at file position p is coded with the
// character c = s[(p mod L) + 1] of the coding string s (length L) as
//   out = ((in XOR c) + (p AND 0xFF)) XOR ((p >> 16) AND 0xFF)
// in 8 bits, and decoded by the inverse steps in reverse order.
//
// Example: s = "AB" (0x41 0x42), in = 0x00 at p = 0x10005: c = s[2] = 0x42,
// ((0x00 ^ 0x42) + 0x05) ^ 0x01 = 0x46.
//
// Runs of bytes: the pair (c, p AND 0xFF) repeats with the period
// lcm(L, 256), and (p >> 16) is constant over 64 KiB. Long runs therefore
// use a table of one period of both values, built once per string, so that
// the inner loop is a plain element-wise operation over arrays, done 16
// bytes at a time. Positions are taken as unsigned 32-bit offsets.
#include "codedfile/scrambler.h"

#include <cstring>
#include <numeric>
#include <vector>

namespace zv::codedfile {
namespace {

constexpr std::uint32_t kTableRun = 512;  // shorter runs go byte by byte

struct PeriodTable {
  std::uint8_t str[256] = {};        // the short string the table was made for
  std::uint32_t period = 0;
  std::vector<std::uint8_t> chars;   // c for positions 0..period-1
  std::vector<std::uint8_t> lows;    // p AND 0xFF likewise
};

PeriodTable g_table;

const PeriodTable& TableFor(const std::uint8_t* s) {
  std::uint32_t len = s[0];
  if (g_table.period != 0 && std::memcmp(g_table.str, s, len + 1) == 0) return g_table;
  g_table.period = static_cast<std::uint32_t>(std::lcm(len, 256u));
  g_table.chars.resize(g_table.period);
  g_table.lows.resize(g_table.period);
  for (std::uint32_t i = 0; i < g_table.period; ++i) {
    g_table.chars[i] = s[i % len + 1];
    g_table.lows[i] = static_cast<std::uint8_t>(i);
  }
  std::memcpy(g_table.str, s, len + 1);
  return g_table;
}

// 16 bytes at a time in the compiler's vector type (one SSE2 register on
// x86-64; the generic lowering elsewhere gives the same results).
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

inline Bytes16 Load(const std::uint8_t* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(std::uint8_t* p, Bytes16 v) { std::memcpy(p, &v, sizeof v); }

template <bool kCode>
inline std::uint8_t One(std::uint8_t b, std::uint8_t c, std::uint8_t lo, std::uint8_t hi) {
  if (kCode) return static_cast<std::uint8_t>(((b ^ c) + lo) ^ hi);
  return static_cast<std::uint8_t>(((b ^ hi) - lo) ^ c);
}

template <bool kCode>
void Run(std::uint8_t* data, std::uint32_t count, std::uint32_t pos, const std::uint8_t* s) {
  std::uint32_t len = s[0];
  if (count < kTableRun) {
    std::uint32_t j = pos % len;
    for (std::uint32_t i = 0; i < count; ++i, ++pos) {
      std::uint8_t c = s[j + 1];
      if (++j == len) j = 0;
      data[i] = One<kCode>(data[i], c, static_cast<std::uint8_t>(pos), static_cast<std::uint8_t>(pos >> 16));
    }
    return;
  }
  const PeriodTable& t = TableFor(s);
  while (count > 0) {
    // A segment within one period of the table and one 64 KiB stretch of
    // positions (constant high byte); the table stays in the first-level
    // cache for the usual 12-character strings.
    std::uint32_t off = pos % t.period;
    std::uint32_t seg = 0x10000 - (pos & 0xFFFF);
    if (seg > t.period - off) seg = t.period - off;
    if (seg > count) seg = count;
    const std::uint8_t* cs = t.chars.data() + off;
    const std::uint8_t* ls = t.lows.data() + off;
    std::uint8_t hi = static_cast<std::uint8_t>(pos >> 16);
    Bytes16 his = Bytes16{} + hi;
    std::uint32_t i = 0;
    for (; i + 16 <= seg; i += 16) {
      Bytes16 b = Load(data + i), c = Load(cs + i), lo = Load(ls + i);
      Store(data + i, kCode ? ((b ^ c) + lo) ^ his : ((b ^ his) - lo) ^ c);
    }
    for (; i < seg; ++i) data[i] = One<kCode>(data[i], cs[i], ls[i], hi);
    data += seg;
    pos += seg;
    count -= seg;
  }
}

}  // namespace

std::uint8_t ScrambleByte(std::uint8_t b, std::int32_t pos, const std::uint8_t* s) {
  if (s[0] == 0) return b;
  std::uint32_t p = static_cast<std::uint32_t>(pos);
  std::uint8_t c = s[p % s[0] + 1];
  return static_cast<std::uint8_t>(((b ^ c) + (p & 0xFF)) ^ ((p >> 16) & 0xFF));
}

std::uint8_t UnscrambleByte(std::uint8_t b, std::int32_t pos, const std::uint8_t* s) {
  if (s[0] == 0) return b;
  std::uint32_t p = static_cast<std::uint32_t>(pos);
  std::uint8_t c = s[p % s[0] + 1];
  return static_cast<std::uint8_t>(((b ^ ((p >> 16) & 0xFF)) - (p & 0xFF)) ^ c);
}

void ScrambleBytes(std::uint8_t* data, std::uint32_t count, std::int32_t pos, const std::uint8_t* s) {
  if (s[0] == 0) return;
  Run<true>(data, count, static_cast<std::uint32_t>(pos), s);
}

void UnscrambleBytes(std::uint8_t* data, std::uint32_t count, std::int32_t pos, const std::uint8_t* s) {
  if (s[0] == 0) return;
  Run<false>(data, count, static_cast<std::uint32_t>(pos), s);
}

}  // namespace zv::codedfile
