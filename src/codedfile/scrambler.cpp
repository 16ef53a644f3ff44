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
// the inner loop is a plain element-wise operation over arrays, done 32
// bytes at a time. Positions are taken as unsigned 32-bit offsets.
#include "codedfile/scrambler.h"

#include <cstring>
#include <numeric>
#include <vector>

namespace zv::codedfile {
namespace {

constexpr std::uint32_t kTableRun = 512;  // shorter runs go byte by byte

struct PeriodTable {
  std::uint8_t str[256] = {};  // the short string the table was made for
  std::uint32_t period = 0;
  std::vector<std::uint8_t> chars;  // c for positions 0..period-1
  std::vector<std::uint8_t> lows;   // p AND 0xFF likewise
};

// One table per thread: programs that code files in several threads never
// share it.
thread_local PeriodTable g_table;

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

template <bool kCode>
inline std::uint8_t One(std::uint8_t b, std::uint8_t c, std::uint8_t lo, std::uint8_t hi) {
  if (kCode) return static_cast<std::uint8_t>(((b ^ c) + lo) ^ hi);
  return static_cast<std::uint8_t>(((b ^ hi) - lo) ^ c);
}

// One segment: table entries cs/ls beside the data, a constant high byte.
// 32 bytes at a time in the compiler's vector type; on x86-64 the loop is
// built twice, for AVX2 (one register) and for the base instruction set
// (two SSE2 registers), and the loader picks the one the processor runs.
using Bytes32 = std::uint8_t __attribute__((vector_size(32)));

template <bool kCode>
inline __attribute__((always_inline)) void Segment(std::uint8_t* data, const std::uint8_t* cs,
                                                   const std::uint8_t* ls, std::uint32_t seg,
                                                   std::uint8_t hi) {
  Bytes32 his = Bytes32{} + hi;
  std::uint32_t i = 0;
  for (; i + 32 <= seg; i += 32) {
    Bytes32 b, c, lo;
    std::memcpy(&b, data + i, sizeof b);
    std::memcpy(&c, cs + i, sizeof c);
    std::memcpy(&lo, ls + i, sizeof lo);
    b = kCode ? ((b ^ c) + lo) ^ his : ((b ^ his) - lo) ^ c;
    std::memcpy(data + i, &b, sizeof b);
  }
  for (; i < seg; ++i) data[i] = One<kCode>(data[i], cs[i], ls[i], hi);
}

#if defined(__x86_64__)
#define ZV_SEGMENT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZV_SEGMENT_CLONES
#endif

ZV_SEGMENT_CLONES void CodeSegment(std::uint8_t* data, const std::uint8_t* cs, const std::uint8_t* ls,
                                   std::uint32_t seg, std::uint8_t hi) {
  Segment<true>(data, cs, ls, seg, hi);
}

ZV_SEGMENT_CLONES void DecodeSegment(std::uint8_t* data, const std::uint8_t* cs, const std::uint8_t* ls,
                                     std::uint32_t seg, std::uint8_t hi) {
  Segment<false>(data, cs, ls, seg, hi);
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
    auto hi = static_cast<std::uint8_t>(pos >> 16);
    if (kCode)
      CodeSegment(data, t.chars.data() + off, t.lows.data() + off, seg, hi);
    else
      DecodeSegment(data, t.chars.data() + off, t.lows.data() + off, seg, hi);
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
