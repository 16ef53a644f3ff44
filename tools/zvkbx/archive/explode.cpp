// Explode: table-driven decoding of the implode format. Each code table is
// turned into a lookup table indexed by the next bits of the stream (bit 0
// first), giving the symbol and its bit count; all three codes of the format
// are complete, so an unassigned entry would only show a damaged table.
#include "archive/explode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "archive/implode.h"

namespace zvtool {
namespace {

using namespace zv::archive;

constexpr int kLiteralLookupBits = 13;
constexpr int kLengthLookupBits = 7;
constexpr int kDistanceLookupBits = 8;
constexpr std::uint16_t kUnassigned = 0xFFFF;
constexpr std::size_t kSourcePiece = 1 << 16;

struct Lookup {
  // entry: symbol | bits << 8 (bits 1..13); kUnassigned when no code fits.
  std::array<std::uint16_t, 1 << kLiteralLookupBits> literal;
  std::array<std::uint16_t, 1 << kLengthLookupBits> length;
  std::array<std::uint16_t, 1 << kDistanceLookupBits> distance;
};

template <std::size_t N>
void Fill(std::array<std::uint16_t, N>& table, int symbols, const std::uint8_t* bits, const auto* codes) {
  table.fill(kUnassigned);
  for (int s = 0; s < symbols; ++s)
    for (std::size_t i = codes[s]; i < N; i += std::size_t{1} << bits[s])
      table[i] = static_cast<std::uint16_t>(s | (bits[s] << 8));
}

const Lookup& Tables() {
  static const Lookup lookup = [] {
    Lookup t;
    Fill(t.literal, kImplodeLiteralCount, kImplodeLiteralBits, kImplodeLiteralCodes);
    Fill(t.length, kImplodeLengthCount, kImplodeLengthBits, kImplodeLengthCodes);
    Fill(t.distance, kImplodeDistanceCount, kImplodeDistanceBits, kImplodeDistanceCodes);
    return t;
  }();
  return lookup;
}

// Bits of the stream, bit 0 of each byte first. Past the end it reads zero
// bits but counts them as missing.
// With a source, `data` is a buffer that the source refills when it is
// used up, until it gives nothing.
struct BitReader {
  const unsigned char* data;
  std::size_t size;
  const ExplodeSource* source = nullptr;
  unsigned char* buffer = nullptr;  // with a source: `data`, `room` bytes
  std::size_t room = 0;
  std::size_t before = 0;  // stream bytes of the buffers used up
  std::size_t next = 0;    // next byte of `data` to load
  std::uint64_t bits = 0;  // loaded bits, the next one in bit 0
  int count = 0;           // loaded bits that exist in the stream

  void Fill() {
    while (count <= 56) {
      if (next == size) {
        if (!source) return;
        std::size_t n = (*source)(buffer, room);
        if (n == 0) {
          source = nullptr;
          return;
        }
        before += size;
        data = buffer;
        size = std::min(n, room);
        next = 0;
      }
      bits |= static_cast<std::uint64_t>(data[next++]) << count;
      count += 8;
    }
  }
  unsigned Peek(int n) {
    if (count < n) Fill();
    return static_cast<unsigned>(bits & ((std::uint64_t{1} << n) - 1));
  }
  // Takes n bits; false when the stream has fewer left.
  bool Take(int n, unsigned& value) {
    value = Peek(n);
    if (count < n) return false;
    bits >>= n;
    count -= n;
    return true;
  }
  // Takes one code through `table`; false when the stream ends inside it.
  template <std::size_t N>
  bool Code(const std::array<std::uint16_t, N>& table, unsigned& entry) {
    static_assert((N & (N - 1)) == 0, "lookup tables are indexed by whole bits");
    entry = table[Peek(std::countr_zero(N)) & (N - 1)];
    if (entry == kUnassigned) return true;
    int n = static_cast<int>(entry >> 8);
    if (count < n) return false;
    bits >>= n;
    count -= n;
    entry &= 0xFF;
    return true;
  }
  std::size_t BytesUsed() const { return before + next - static_cast<std::size_t>(count / 8); }
};

// Output with the last 4096 bytes kept for copies, handed on in pieces.
struct Output {
  static constexpr std::size_t kHistory = 4096;
  static constexpr std::size_t kPiece = 1 << 16;
  const ExplodeSink& sink;
  std::vector<unsigned char> buf = std::vector<unsigned char>(kHistory + kPiece + kImplodeEndLength);
  std::size_t pos = 0;       // next byte of buf to write
  std::size_t flushed = 0;   // buf[flushed, pos) not yet handed on
  std::uint64_t total = 0;
  bool failed = false;

  bool Flush() {
    if (pos > flushed && !sink(buf.data() + flushed, pos - flushed)) failed = true;
    flushed = pos;
    return !failed;
  }
  // Makes room for one more symbol (at most 518 bytes).
  bool Room() {
    if (pos < kHistory + kPiece) return true;
    if (!Flush()) return false;
    std::memmove(buf.data(), buf.data() + pos - kHistory, kHistory);
    pos = flushed = kHistory;
    return true;
  }
};

}  // namespace

namespace {

ExplodeOutcome Decode(BitReader& in, const ExplodeSink& sink, const ExplodeObserver& observer) {
  ExplodeOutcome result;
  unsigned mode = 0, dictBits = 0;
  if (!in.Take(8, mode) || !in.Take(8, dictBits)) {
    result.error = "stream shorter than its 2-byte header";
    return result;
  }
  if (mode > 1) {
    result.error = "literal mode " + std::to_string(mode) + " is not 0 (binary) or 1 (text)";
    return result;
  }
  if (dictBits < 4 || dictBits > 6) {
    result.error = "dictionary size code " + std::to_string(dictBits) + " is not 4, 5 or 6";
    return result;
  }
  const Lookup& t = Tables();
  Output out{sink};
  auto fail = [&](std::string message) {
    out.Flush();
    result.produced = out.total;
    result.error = std::move(message) + " (input byte " + std::to_string(in.BytesUsed()) + ", output byte " +
                   std::to_string(out.total) + ")";
    return result;
  };
  const char* kTruncated = "stream ends without its end symbol";
  for (;;) {
    if (!out.Room()) return fail("output could not be written");
    unsigned flag;
    if (!in.Take(1, flag)) return fail(kTruncated);
    if (flag == 0) {
      unsigned byte;
      if (mode == 0) {
        if (!in.Take(8, byte)) return fail(kTruncated);
      } else {
        if (!in.Code(t.literal, byte)) return fail(kTruncated);
        if (byte == kUnassigned) return fail("literal code not in the tables");
      }
      out.buf[out.pos++] = static_cast<unsigned char>(byte);
      ++out.total;
      if (observer) observer({ExplodeSymbol::kLiteral, static_cast<unsigned char>(byte), 0, 0});
      continue;
    }
    unsigned code, extra = 0;
    if (!in.Code(t.length, code)) return fail(kTruncated);
    if (code == kUnassigned) return fail("length code not in the tables");
    if (kImplodeLengthExtraBits[code] > 0 && !in.Take(kImplodeLengthExtraBits[code], extra)) return fail(kTruncated);
    const int length = static_cast<int>(kImplodeLengthBase[code] + extra) + 2;
    if (length == kImplodeEndLength) {
      if (!out.Flush()) return fail("output could not be written");
      if (observer) observer({ExplodeSymbol::kEnd, 0, 0, 0});
      result.ok = true;
      result.consumed = in.BytesUsed();
      result.produced = out.total;
      return result;
    }
    unsigned high, low;
    if (!in.Code(t.distance, high)) return fail(kTruncated);
    if (high == kUnassigned) return fail("distance code not in the tables");
    const int lowBits = length == 2 ? 2 : static_cast<int>(dictBits);
    if (!in.Take(lowBits, low)) return fail(kTruncated);
    const int distance = static_cast<int>((high << lowBits) | low) + 1;
    if (static_cast<std::uint64_t>(distance) > out.total)
      return fail("copy distance " + std::to_string(distance) + " reaches before the start of the output");
    // Byte by byte: a copy may overlap the bytes it produces.
    unsigned char* dst = out.buf.data() + out.pos;
    const unsigned char* src = dst - distance;
    for (int i = 0; i < length; ++i) dst[i] = src[i];
    out.pos += static_cast<std::size_t>(length);
    out.total += static_cast<std::uint64_t>(length);
    if (observer) observer({ExplodeSymbol::kCopy, 0, length, distance});
  }
}

}  // namespace

ExplodeOutcome Explode(const unsigned char* data, std::size_t size, const ExplodeSink& sink,
                       const ExplodeObserver& observer) {
  BitReader in{data, size};
  return Decode(in, sink, observer);
}

ExplodeOutcome Explode(const ExplodeSource& source, const ExplodeSink& sink, const ExplodeObserver& observer) {
  std::vector<unsigned char> buffer(kSourcePiece);
  BitReader in{buffer.data(), 0, &source, buffer.data(), buffer.size()};
  return Decode(in, sink, observer);
}

ExplodeOutcome ExplodeToVector(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out) {
  return Explode(data, size, [&out](const unsigned char* piece, std::size_t n) {
    out.insert(out.end(), piece, piece + n);
    return true;
  });
}

}  // namespace zvtool
