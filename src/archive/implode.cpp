// The implode compressor. See implode.h for the stream format.
//
// The window holds the dictionary, then 516 bytes of look-ahead carried over
// from the previous block, then the block of up to 4096 bytes just read:
//
//   | dictionary (dictSize) | look-ahead (516) | new block (4096) |
//
// Each block is indexed by the pair of bytes that starts at each position
// (a counting sort into 2304 buckets, positions ascending within a bucket),
// and encoded up to 516 bytes before its end, so that a copy never needs
// data that has not been read; once the input has ended the encoding runs
// to the true end. Then the window slides by 4096 bytes.
//
// The same pass that counts the pairs also chains each position to the
// previous one whose first three bytes have the same hash (4096 heads, kept
// only while indexing). A match of 3 bytes or more can only lie on that
// chain, so the search walks it instead of the whole bucket: in text a
// bucket holds about four times the candidates of a chain. A match of only
// 2 bytes is of use no more than 256 bytes back, so when the chain yields
// nothing the bucket is walked over that short stretch alone, from the
// search's own entry, found from a per-bucket cursor that only moves on
// (searches come at rising positions).
//
// A search walks its candidates from the nearest back to the farthest
// within the dictionary and keeps only a strictly longer match, so the
// nearest of equally long matches wins and a full-length match ends the
// search at once. A candidate is compared only when it has the byte a
// longer match needs; the comparison runs 8 bytes at a time and never reads
// beyond the data read (the index reads up to 2 bytes past it, into the
// window's spare bytes, for positions no search uses).
#include "archive/implode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace zv::archive {

const std::uint8_t kImplodeLiteralBits[kImplodeLiteralCount] = {
    0x0B, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x08, 0x07, 0x0C, 0x0C, 0x07, 0x0C, 0x0C,
    0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0D, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C,
    0x04, 0x0A, 0x08, 0x0C, 0x0A, 0x0C, 0x0A, 0x08, 0x07, 0x07, 0x08, 0x09, 0x07, 0x06, 0x07, 0x08,
    0x07, 0x06, 0x07, 0x07, 0x07, 0x07, 0x08, 0x07, 0x07, 0x08, 0x08, 0x0C, 0x0B, 0x07, 0x09, 0x0B,
    0x0C, 0x06, 0x07, 0x06, 0x06, 0x05, 0x07, 0x08, 0x08, 0x06, 0x0B, 0x09, 0x06, 0x07, 0x06, 0x06,
    0x07, 0x0B, 0x06, 0x06, 0x06, 0x07, 0x09, 0x08, 0x09, 0x09, 0x0B, 0x08, 0x0B, 0x09, 0x0C, 0x08,
    0x0C, 0x05, 0x06, 0x06, 0x06, 0x05, 0x06, 0x06, 0x06, 0x05, 0x0B, 0x07, 0x05, 0x06, 0x05, 0x05,
    0x06, 0x0A, 0x05, 0x05, 0x05, 0x05, 0x08, 0x07, 0x08, 0x08, 0x0A, 0x0B, 0x0B, 0x0C, 0x0C, 0x0C,
    0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D,
    0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D,
    0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D,
    0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C,
    0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C,
    0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C,
    0x0D, 0x0C, 0x0D, 0x0D, 0x0D, 0x0C, 0x0D, 0x0D, 0x0D, 0x0C, 0x0D, 0x0D, 0x0D, 0x0D, 0x0C, 0x0D,
    0x0D, 0x0D, 0x0C, 0x0C, 0x0C, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D,
};

const std::uint16_t kImplodeLiteralCodes[kImplodeLiteralCount] = {
    0x0490, 0x0FE0, 0x07E0, 0x0BE0, 0x03E0, 0x0DE0, 0x05E0, 0x09E0, 0x01E0, 0x00B8, 0x0062, 0x0EE0,
    0x06E0, 0x0022, 0x0AE0, 0x02E0, 0x0CE0, 0x04E0, 0x08E0, 0x00E0, 0x0F60, 0x0760, 0x0B60, 0x0360,
    0x0D60, 0x0560, 0x1240, 0x0960, 0x0160, 0x0E60, 0x0660, 0x0A60, 0x000F, 0x0250, 0x0038, 0x0260,
    0x0050, 0x0C60, 0x0390, 0x00D8, 0x0042, 0x0002, 0x0058, 0x01B0, 0x007C, 0x0029, 0x003C, 0x0098,
    0x005C, 0x0009, 0x001C, 0x006C, 0x002C, 0x004C, 0x0018, 0x000C, 0x0074, 0x00E8, 0x0068, 0x0460,
    0x0090, 0x0034, 0x00B0, 0x0710, 0x0860, 0x0031, 0x0054, 0x0011, 0x0021, 0x0017, 0x0014, 0x00A8,
    0x0028, 0x0001, 0x0310, 0x0130, 0x003E, 0x0064, 0x001E, 0x002E, 0x0024, 0x0510, 0x000E, 0x0036,
    0x0016, 0x0044, 0x0030, 0x00C8, 0x01D0, 0x00D0, 0x0110, 0x0048, 0x0610, 0x0150, 0x0060, 0x0088,
    0x0FA0, 0x0007, 0x0026, 0x0006, 0x003A, 0x001B, 0x001A, 0x002A, 0x000A, 0x000B, 0x0210, 0x0004,
    0x0013, 0x0032, 0x0003, 0x001D, 0x0012, 0x0190, 0x000D, 0x0015, 0x0005, 0x0019, 0x0008, 0x0078,
    0x00F0, 0x0070, 0x0290, 0x0410, 0x0010, 0x07A0, 0x0BA0, 0x03A0, 0x0240, 0x1C40, 0x0C40, 0x1440,
    0x0440, 0x1840, 0x0840, 0x1040, 0x0040, 0x1F80, 0x0F80, 0x1780, 0x0780, 0x1B80, 0x0B80, 0x1380,
    0x0380, 0x1D80, 0x0D80, 0x1580, 0x0580, 0x1980, 0x0980, 0x1180, 0x0180, 0x1E80, 0x0E80, 0x1680,
    0x0680, 0x1A80, 0x0A80, 0x1280, 0x0280, 0x1C80, 0x0C80, 0x1480, 0x0480, 0x1880, 0x0880, 0x1080,
    0x0080, 0x1F00, 0x0F00, 0x1700, 0x0700, 0x1B00, 0x0B00, 0x1300, 0x0DA0, 0x05A0, 0x09A0, 0x01A0,
    0x0EA0, 0x06A0, 0x0AA0, 0x02A0, 0x0CA0, 0x04A0, 0x08A0, 0x00A0, 0x0F20, 0x0720, 0x0B20, 0x0320,
    0x0D20, 0x0520, 0x0920, 0x0120, 0x0E20, 0x0620, 0x0A20, 0x0220, 0x0C20, 0x0420, 0x0820, 0x0020,
    0x0FC0, 0x07C0, 0x0BC0, 0x03C0, 0x0DC0, 0x05C0, 0x09C0, 0x01C0, 0x0EC0, 0x06C0, 0x0AC0, 0x02C0,
    0x0CC0, 0x04C0, 0x08C0, 0x00C0, 0x0F40, 0x0740, 0x0B40, 0x0340, 0x0300, 0x0D40, 0x1D00, 0x0D00,
    0x1500, 0x0540, 0x0500, 0x1900, 0x0900, 0x0940, 0x1100, 0x0100, 0x1E00, 0x0E00, 0x0140, 0x1600,
    0x0600, 0x1A00, 0x0E40, 0x0640, 0x0A40, 0x0A00, 0x1200, 0x0200, 0x1C00, 0x0C00, 0x1400, 0x0400,
    0x1800, 0x0800, 0x1000, 0x0000,
};

const std::uint8_t kImplodeLengthBits[kImplodeLengthCount] = {
    0x03, 0x02, 0x03, 0x03, 0x04, 0x04, 0x04, 0x05, 0x05, 0x05, 0x05, 0x06, 0x06, 0x06, 0x07, 0x07,
};
const std::uint8_t kImplodeLengthCodes[kImplodeLengthCount] = {
    0x05, 0x03, 0x01, 0x06, 0x0A, 0x02, 0x0C, 0x14, 0x04, 0x18, 0x08, 0x30, 0x10, 0x20, 0x40, 0x00,
};
const std::uint8_t kImplodeLengthExtraBits[kImplodeLengthCount] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8,
};
const std::uint16_t kImplodeLengthBase[kImplodeLengthCount] = {
    0x000, 0x001, 0x002, 0x003, 0x004, 0x005, 0x006, 0x007,
    0x008, 0x00A, 0x00E, 0x016, 0x026, 0x046, 0x086, 0x106,
};

const std::uint8_t kImplodeDistanceBits[kImplodeDistanceCount] = {
    0x02, 0x04, 0x04, 0x05, 0x05, 0x05, 0x05, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06,
    0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
    0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
    0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
};
const std::uint8_t kImplodeDistanceCodes[kImplodeDistanceCount] = {
    0x03, 0x0D, 0x05, 0x19, 0x09, 0x11, 0x01, 0x3E, 0x1E, 0x2E, 0x0E, 0x36, 0x16, 0x26, 0x06, 0x3A,
    0x1A, 0x2A, 0x0A, 0x32, 0x12, 0x22, 0x42, 0x02, 0x7C, 0x3C, 0x5C, 0x1C, 0x6C, 0x2C, 0x4C, 0x0C,
    0x74, 0x34, 0x54, 0x14, 0x64, 0x24, 0x44, 0x04, 0x78, 0x38, 0x58, 0x18, 0x68, 0x28, 0x48, 0x08,
    0xF0, 0x70, 0xB0, 0x30, 0xD0, 0x50, 0x90, 0x10, 0xE0, 0x60, 0xA0, 0x20, 0xC0, 0x40, 0x80, 0x00,
};

namespace {

constexpr int kBlock = 4096;                      // bytes read per block
constexpr int kLookAhead = kImplodeMaxCopy;       // bytes kept beyond the encoded range
constexpr int kMaxDict = 4096;
constexpr int kWindowMax = kMaxDict + kLookAhead + kBlock;
constexpr int kBuckets = 2304;                    // pair (a, b) goes to bucket a * 8 + b
constexpr int kHashBits = 12;                     // heads of the chains of 3-byte hashes
constexpr int kOutPiece = 2048;
constexpr int kSymbolCount = 256 + 517 + 1;       // literals, copies of 2..518, end of stream
constexpr int kEndSymbol = 256 + kImplodeEndLength - 2;

// The caller's work area, laid over its bytes at the first even address.
struct WorkArea {
  std::uint8_t symbolBits[kSymbolCount];          // bits of each literal / copy-length symbol, flag included
  std::uint16_t symbolCodes[kSymbolCount];        // their codes, flag in bit 0
  std::uint8_t distanceBits[kImplodeDistanceCount];
  std::uint8_t distanceCodes[kImplodeDistanceCount];
  std::uint16_t bucketStart[kBuckets + 1];        // first entry of each bucket in `positions`; [kBuckets] = total
  std::uint8_t out[kOutPiece + 2];                // whole output bytes not yet written
  std::uint8_t window[kWindowMax + 2];            // and 2 spare bytes the index may read
  std::uint16_t positions[kWindowMax];            // window offsets, grouped by bucket, ascending
};
static_assert(sizeof(WorkArea) + alignof(WorkArea) - 1 <= kImplodeWorkSize,
              "the work area must fit the caller's bytes at any alignment");
static_assert(kWindowMax <= 0xFFFF, "window offsets are kept in 16 bits");
static_assert(kBuckets <= 1 << kHashBits, "the bucket cursors share the chain heads' room");

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::uint16_t Load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Length of the common prefix of a and b, at most `limit` bytes; both ranges
// must be readable for `limit` bytes.
inline int CommonLength(const std::uint8_t* a, const std::uint8_t* b, int limit) {
  int n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x = Load64(a + n) ^ Load64(b + n);
    if (x != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return n + std::countr_zero(x) / 8;
      else
        return n + std::countl_zero(x) / 8;
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

struct Compressor {
  WorkArea* w;
  ImplodeReader read;
  ImplodeWriter write;
  void* context;
  int dictSize;
  int dictBits;
  unsigned dictMask;
  std::uint16_t* link;      // per indexed position: the previous one of its hash chain, 0 for none
  std::uint16_t* scratch;   // 1 << kHashBits: chain heads while indexing, then bucket cursors

  std::uint64_t bits = 0;   // pending output bits, the oldest in bit 0
  int bitCount = 0;
  int outBytes = 0;         // whole bytes in w->out

  // Adds a code of at most 16 bits. With fewer than 8 bits pending that
  // makes at most 2 whole bytes, stored at once into the 2 spare bytes
  // behind a piece if need be.
  void Put(unsigned code, int count) {
    bits |= static_cast<std::uint64_t>(code) << bitCount;
    bitCount += count;
    w->out[outBytes] = static_cast<std::uint8_t>(bits);
    w->out[outBytes + 1] = static_cast<std::uint8_t>(bits >> 8);
    int whole = bitCount >> 3;
    outBytes += whole;
    bits >>= whole * 8;
    bitCount &= 7;
    if (outBytes >= kOutPiece) {
      std::uint16_t n = kOutPiece;
      write(w->out, n, context);
      outBytes -= kOutPiece;
      w->out[0] = w->out[kOutPiece];
    }
  }

  void Literal(std::uint8_t byte) { Put(w->symbolCodes[byte], w->symbolBits[byte]); }

  void Copy(int length, unsigned d) {
    int symbol = 256 + length - 2;
    Put(w->symbolCodes[symbol], w->symbolBits[symbol]);
    if (length == 2) {
      Put(w->distanceCodes[d >> 2], w->distanceBits[d >> 2]);
      Put(d & 3, 2);
    } else {
      Put(w->distanceCodes[d >> dictBits], w->distanceBits[d >> dictBits]);
      Put(d & dictMask, dictBits);
    }
  }

  // Indexes the positions [from, to) of the window: a counting sort by the
  // pair of bytes starting at each position, and the chains of 3-byte
  // hashes. Reads window[to] and window[to + 1]. Positions start at 1, so
  // 0 ends a chain.
  void Index(int from, int to) {
    std::uint16_t* start = w->bucketStart;
    const std::uint8_t* win = w->window;
    std::memset(start, 0, sizeof w->bucketStart);
    std::uint16_t* head = scratch;
    std::memset(head, 0, sizeof *head << kHashBits);
    for (int q = from; q < to; ++q) {
      ++start[win[q] * 8 + win[q + 1]];
      std::uint32_t x = static_cast<std::uint32_t>(win[q] | win[q + 1] << 8 | win[q + 2] << 16);
      unsigned h = (x * 2654435761u) >> (32 - kHashBits);
      link[q] = head[h];
      head[h] = static_cast<std::uint16_t>(q);
    }
    unsigned sum = 0;
    for (int b = 0; b < kBuckets; ++b) {
      sum += start[b];
      start[b] = static_cast<std::uint16_t>(sum);  // one past the bucket's last entry for now
    }
    start[kBuckets] = static_cast<std::uint16_t>(sum);
    for (int q = to - 1; q >= from; --q) {
      int b = win[q] * 8 + win[q + 1];
      w->positions[--start[b]] = static_cast<std::uint16_t>(q);
    }
    std::memcpy(scratch, start, sizeof *start * kBuckets);
  }

  // Longest earlier occurrence of the bytes at window[p], at most `limit`
  // bytes long, 2 to dictSize - 1 bytes back; among equally long ones the
  // nearest. Returns its length and D in `d`; 0 when shorter than 2 or
  // when only 2 bytes long and more than 256 bytes back, which no copy
  // uses. p must be an indexed position, and the searches within one index
  // must come at rising positions.
  int FindMatch(int p, int limit, unsigned& d) {
    if (limit < 2) return 0;
    const std::uint8_t* win = w->window;
    const std::uint8_t* here = win + p;
    int oldest = p - dictSize + 1;
    if (limit > 2) {
      int best = 2;
      std::uint8_t next = here[best];  // a longer match must have this byte after the best's end
      int c = link[p];
      if (c == p - 1) c = link[c];  // a copy never starts one byte back
      for (; c >= oldest; c = link[c]) {
        const std::uint8_t* there = win + c;
        if (there[best] != next) continue;
        int n = CommonLength(there, here, limit);
        if (n > best) {
          best = n;
          d = static_cast<unsigned>(p - c - 1);
          if (n == limit) break;
          next = here[best];
        }
      }
      if (best > 2) return best;
    }
    // The nearest earlier entry of the bucket with the same pair, at most
    // 256 bytes back and not 1; the bucket's entries are in rising order and
    // p is one of them. The cursor mostly moves a step or two, taken without
    // a branch.
    int b = here[0] * 8 + here[1];
    int lo = w->bucketStart[b];
    const std::uint16_t* pos = w->positions;
    std::uint16_t* cursor = scratch;
    int u = cursor[b];
    u += pos[u] < p;
    u += pos[u] < p;
    u += pos[u] < p;
    while (pos[u] < p) ++u;
    cursor[b] = static_cast<std::uint16_t>(u);
    int nearest = std::max(oldest, p - 256);
    std::uint16_t head = Load16(here);
    for (int i = u - 1; i >= lo; --i) {
      int c = pos[i];
      if (c < nearest) break;
      if (c + 1 < p && Load16(win + c) == head) {
        d = static_cast<unsigned>(p - c - 1);
        return 2;
      }
    }
    return 0;
  }

  // Encodes the window from p up to `end`; `dataEnd` is the end of the data
  // read, known to be final when `ended`. Returns the next position, which
  // may lie past `end` when a copy reached into the look-ahead.
  int Encode(int p, int end, int dataEnd, bool ended) {
    const std::uint8_t* win = w->window;
    auto limitAt = [&](int q) { return ended ? std::min(kImplodeMaxCopy, dataEnd - q) : kImplodeMaxCopy; };
    while (p < end) {
      unsigned d = 0;
      int length = FindMatch(p, limitAt(p), d);
      for (;;) {
        if (length < 2 || (length == 2 && d >= 256)) {
          Literal(win[p]);
          ++p;
          break;
        }
        if (length < 8 && p + 1 < end) {
          // A longer match one byte on may pay for a literal now.
          unsigned d2 = 0;
          int next = FindMatch(p + 1, limitAt(p + 1), d2);
          if (next > length && (next > length + 1 || d > 128)) {
            Literal(win[p]);
            ++p;
            length = next;
            d = d2;
            continue;
          }
        }
        Copy(length, d);
        p += length;
        break;
      }
    }
    return p;
  }

  void Run() {
    const int blockStart = dictSize + kLookAhead;
    int p = blockStart;
    int validFrom = blockStart;  // first window offset holding input
    bool first = true;
    for (;;) {
      int loaded = 0;
      bool ended = false;
      while (loaded < kBlock) {
        std::uint16_t want = static_cast<std::uint16_t>(kBlock - loaded);
        std::uint16_t got = read(w->window + blockStart + loaded, want, context);
        if (got == 0) {
          ended = true;
          break;
        }
        // A reader claiming more than it was asked for is held to the request.
        loaded += std::min<int>(got, kBlock - loaded);
      }
      if (ended && loaded == 0 && first) break;
      first = false;
      int dataEnd = blockStart + loaded;
      int end = ended ? dataEnd : dataEnd - kLookAhead;
      Index(std::max(validFrom, p - dictSize + 1), end);
      p = Encode(p, end, dataEnd, ended);
      if (ended) break;
      std::memmove(w->window, w->window + kBlock, static_cast<std::size_t>(blockStart));
      p -= kBlock;
      validFrom = std::max(0, validFrom - kBlock);
    }
    Put(w->symbolCodes[kEndSymbol], w->symbolBits[kEndSymbol]);
    if (bitCount > 0) w->out[outBytes++] = static_cast<std::uint8_t>(bits);
    if (outBytes > 0) {
      std::uint16_t n = static_cast<std::uint16_t>(outBytes);
      write(w->out, n, context);
    }
  }
};

void BuildSymbols(WorkArea* w, int literalMode) {
  for (int i = 0; i < 256; ++i) {
    if (literalMode == 1) {
      w->symbolBits[i] = static_cast<std::uint8_t>(kImplodeLiteralBits[i] + 1);
      w->symbolCodes[i] = static_cast<std::uint16_t>(kImplodeLiteralCodes[i] << 1);
    } else {
      w->symbolBits[i] = 9;
      w->symbolCodes[i] = static_cast<std::uint16_t>(i << 1);
    }
  }
  int symbol = 256;
  for (int code = 0; code < kImplodeLengthCount; ++code) {
    int extra = kImplodeLengthExtraBits[code];
    int codeBits = kImplodeLengthBits[code];
    for (int k = 0; k < (1 << extra); ++k, ++symbol) {
      w->symbolBits[symbol] = static_cast<std::uint8_t>(extra + codeBits + 1);
      w->symbolCodes[symbol] = static_cast<std::uint16_t>((((k << codeBits) | kImplodeLengthCodes[code]) << 1) | 1);
    }
  }
  std::memcpy(w->distanceBits, kImplodeDistanceBits, sizeof w->distanceBits);
  std::memcpy(w->distanceCodes, kImplodeDistanceCodes, sizeof w->distanceCodes);
}

}  // namespace

std::uint16_t Implode(ImplodeReader read, ImplodeWriter write, void* work, const std::uint16_t& literalMode,
                      const std::uint16_t& dictSize, void* context) {
  std::memset(work, 0, kImplodeWorkSize);
  int dictBits;
  switch (dictSize) {
    case 1024: dictBits = 4; break;
    case 2048: dictBits = 5; break;
    case 4096: dictBits = 6; break;
    default: return 1;
  }
  if (literalMode > 1) return 2;

  void* aligned = work;
  std::size_t room = kImplodeWorkSize;
  std::align(alignof(WorkArea), sizeof(WorkArea), aligned, room);
  WorkArea* w = new (aligned) WorkArea();
  BuildSymbols(w, literalMode);

  // Both written by Index before they are read.
  std::uint16_t link[kWindowMax];
  std::uint16_t scratch[1 << kHashBits];
  Compressor c{w, read, write, context, dictSize, dictBits, (1u << dictBits) - 1, link, scratch};
  c.Put(literalMode, 8);
  c.Put(static_cast<unsigned>(dictBits), 8);
  c.Run();
  w->~WorkArea();
  std::memset(work, 0, kImplodeWorkSize);
  return 0;
}

}  // namespace zv::archive
