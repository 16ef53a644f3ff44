// The implode compressor of the archive: a streaming coder of the PKWARE
// Data Compression Library format (its implode method).
//
// Format notes
//   byte 0   literal mode: 0 binary (literals are the plain 8 bits),
//            1 text (literals coded with the fixed literal code below)
//   byte 1   dictionary size in bits: 4 = 1024, 5 = 2048, 6 = 4096 bytes
//   byte 2.. bit stream, each byte filled from its least significant bit up;
//            the last byte is padded with zero bits.
//   Every symbol starts with a flag bit: 0 literal, 1 copy.
//   Copy: a length code (kImplodeLengthCodes, 16 codes for lengths 2..519,
//   followed by kImplodeLengthExtraBits extra bits, least significant first:
//   length = kImplodeLengthBase[code] + extra + 2), then the distance. Let D
//   be distance - 1. Length 2 sends the distance code of D >> 2 and the low
//   2 bits of D; longer copies send the distance code of D >> b and the low b
//   bits of D, b being the dictionary bits. Length 519 ends the stream.
//   Codes are stored as they are sent: the first bit sent is bit 0 of the
//   table value.
//   Example: the empty input in binary mode with dictionary 4096 gives
//   00 06 01 FF: the header, then the end symbol - flag 1, length code 15
//   (seven 0 bits), extra bits 255 - sixteen bits in all.
//   "AAAAA" in binary mode with dictionary 1024 gives 00 04 82 04 FD 08 F8 07:
//   two literals 'A' (flag 0 and the 8 bits of 0x41, nine bits each), a copy
//   of length 3 (flag 1, length code 1: bits 1 1), distance 2 (D = 1: distance
//   code 0, bits 1 1, then the 4 low bits of D, 1 0 0 0 in the order sent),
//   the end symbol, and five zero bits of padding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::archive {

// Size of the work area a caller hands to Implode.
inline constexpr std::size_t kImplodeWorkSize = 35304;

// Supplies up to `size` bytes of input in `buffer`; returns how many it
// placed there, 0 at the end of the input. A short read does not end it.
using ImplodeReader = std::uint16_t (*)(unsigned char* buffer, std::uint16_t& size, void* context);
// Receives `size` bytes of compressed output: pieces of 2048 bytes, then the
// rest at the end.
using ImplodeWriter = void (*)(unsigned char* buffer, std::uint16_t& size, void* context);

// Compresses everything `read` supplies into `write`. `work` is the caller's
// kImplodeWorkSize bytes (any alignment), zeroed at the start and again
// before the return; nothing is allocated. `context` is passed to both
// callbacks. The output depends only on the input and the two parameters.
// Results: 0 done; 1 dictionary size not 1024, 2048 or 4096; 2 literal mode
// not 0 or 1. On 1 and 2 neither callback is called. All state lives in the
// work area and the call itself: calls on different threads do not meet.
std::uint16_t Implode(ImplodeReader read, ImplodeWriter write, void* work, const std::uint16_t& literalMode,
                      const std::uint16_t& dictSize, void* context);

// The code tables of the format, as published. Text-mode literal codes:
inline constexpr int kImplodeLiteralCount = 256;
extern const std::uint8_t kImplodeLiteralBits[kImplodeLiteralCount];
extern const std::uint16_t kImplodeLiteralCodes[kImplodeLiteralCount];
// Length codes, their extra bits and the length each one starts at (minus 2).
inline constexpr int kImplodeLengthCount = 16;
extern const std::uint8_t kImplodeLengthBits[kImplodeLengthCount];
extern const std::uint8_t kImplodeLengthCodes[kImplodeLengthCount];
extern const std::uint8_t kImplodeLengthExtraBits[kImplodeLengthCount];
extern const std::uint16_t kImplodeLengthBase[kImplodeLengthCount];
// Distance codes (of the high bits of D).
inline constexpr int kImplodeDistanceCount = 64;
extern const std::uint8_t kImplodeDistanceBits[kImplodeDistanceCount];
extern const std::uint8_t kImplodeDistanceCodes[kImplodeDistanceCount];

// Longest copy, and the copy length that marks the end of the stream.
inline constexpr int kImplodeMaxCopy = 516;
inline constexpr int kImplodeEndLength = 519;

}  // namespace zv::archive
