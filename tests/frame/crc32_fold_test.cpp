// The CRC-32 at every length around the boundaries of its 16- and 64-byte
// folding, against zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "frame/crc32.h"

// Compares CrcUpdate with zlib's crc32 over seeded pseudo-random bytes, for each start offset from
// 0 to 15 and each listed length, once from the start value and once continued from the CRC of the
// bytes before the offset.
TEST(Crc32Fold, EveryLengthAndAlignmentAgreesWithZlib) {
  std::mt19937 rng(77);
  std::vector<std::uint8_t> buf(4200);
  for (auto& b : buf) b = static_cast<std::uint8_t>(rng());
  std::vector<std::size_t> lengths;
  for (std::size_t len = 0; len <= 300; ++len) lengths.push_back(len);
  // The furthest read ends at 15 + 4184 = 4199, inside the 4200 bytes of buf.
  for (std::size_t len : {1023, 1024, 1025, 4095, 4096, 4184}) lengths.push_back(len);
  for (std::size_t off = 0; off < 16; ++off)
    for (std::size_t len : lengths) {
      // zlib inverts before and after by itself; CrcUpdate leaves both to its caller.
      std::uint32_t ours = ~zv::frame::CrcUpdate(0xFFFFFFFFu, buf.data() + off, len);
      auto theirs = static_cast<std::uint32_t>(crc32(0, buf.data() + off, static_cast<uInt>(len)));
      ASSERT_EQ(ours, theirs) << "offset " << off << " length " << len;
      // A running value other than the start one.
      std::uint32_t chained = ~zv::frame::CrcUpdate(zv::frame::CrcUpdate(0xFFFFFFFFu, buf.data(), off),
                                                     buf.data() + off, len);
      ASSERT_EQ(chained, static_cast<std::uint32_t>(crc32(0, buf.data(), static_cast<uInt>(off + len))))
          << "offset " << off << " length " << len;
    }
}
