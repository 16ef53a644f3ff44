/*
 * Checks a byte scrambler that depends on a length-prefixed string and on the byte's position. The
 * single-byte functions serve as the reference: their values are pinned and inverted first, then
 * runs are compared with them byte by byte. Further tests cover concurrent use under different
 * strings and a string of length zero.
 */
#include "codedfile/scrambler.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "support/test_env.h"

namespace cf = zv::codedfile;

TEST(Scrambler, PinnedByte) {
  auto s = zvtest::Short("AB");
  // Position 0x10005 is odd, so with two characters it falls on 'B'. The pinned value matches 0x42
  // ^ 0x05 ^ 0x01, the character combined with the nonzero bytes of the position.
  EXPECT_EQ(cf::ScrambleByte(0x00, 0x10005, s.data()), 0x46);
  EXPECT_EQ(cf::UnscrambleByte(0x46, 0x10005, s.data()), 0x00);
  EXPECT_EQ(cf::ScrambleByte(0x41, 0, s.data()), 0x00) << "position 0 uses the first character";
}

TEST(Scrambler, UnscrambleInvertsEveryByteAndPosition) {
  auto s = zvtest::Short("k9#Qx0\x7f\x80zz\x01\xff");
  // The string has 12 characters, so 11 and 12 lie on either side of its first repeat; 255 and
  // 256, and 65535 and 65536, lie on either side of a carry into the next position byte.
  for (std::int32_t p : {0, 1, 11, 12, 255, 256, 65535, 65536, 0x123456, 0xFFFFFF, 0x7FFFFFFF})
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(cf::UnscrambleByte(cf::ScrambleByte(static_cast<std::uint8_t>(b), p, s.data()), p, s.data()),
                b)
          << "b " << b << " p " << p;
  // Every position up to 2^24 once, with varying bytes.
  std::vector<std::uint8_t> data(1 << 24), orig;
  std::mt19937 rng(5);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  orig = data;
  cf::ScrambleBytes(data.data(), static_cast<std::uint32_t>(data.size()), 0, s.data());
  EXPECT_NE(data, orig);
  cf::UnscrambleBytes(data.data(), static_cast<std::uint32_t>(data.size()), 0, s.data());
  EXPECT_TRUE(data == orig);
}

// Several rows cross a boundary inside the run: from 65530, 20 bytes pass 65536 after six. From
// 0x7FFFFF00, 600 bytes pass the largest signed position after 256, which is why the reference
// loop adds in unsigned arithmetic and then converts back.
TEST(Scrambler, RunsEqualByteByByte) {
  std::mt19937 rng(11);
  struct Row {
    int len;
    std::int32_t pos;
    std::uint32_t count;
  } rows[] = {
      {1, 0, 600},          {12, 0, 100000},       {12, 65530, 20},      {12, 65000, 3000}, {12, 767, 70000},
      {127, 12345, 200000}, {255, 0x1FFF0, 40000}, {7, 0x7FFFFF00, 600}, {12, 5, 511},      {12, 5, 512},
  };
  for (const Row& row : rows) {
    std::vector<std::uint8_t> s(256);
    s[0] = static_cast<std::uint8_t>(row.len);
    for (int i = 1; i <= row.len; ++i) s[i] = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> data(row.count), want(row.count);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (std::uint32_t i = 0; i < row.count; ++i)
      want[i] = cf::ScrambleByte(data[i], static_cast<std::int32_t>(static_cast<std::uint32_t>(row.pos) + i),
                                 s.data());
    auto orig = data;
    cf::ScrambleBytes(data.data(), row.count, row.pos, s.data());
    ASSERT_TRUE(data == want) << "coding, row len " << row.len << " pos " << row.pos << " count "
                              << row.count;
    cf::UnscrambleBytes(data.data(), row.count, row.pos, s.data());
    ASSERT_TRUE(data == orig) << "decoding, row len " << row.len << " pos " << row.pos;
  }
}

TEST(Scrambler, ThreadsWithOtherStringsKeepTheirOwnTables) {
  // Two threads alternate long runs under different strings; a table shared
  // between them would code some runs with the other thread's characters.
  auto work = [](const char* text, bool* ok) {
    auto s = zvtest::Short(text);
    std::vector<std::uint8_t> data(4096), want(4096);
    for (int round = 0; round < 300; ++round) {
      for (std::uint32_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + round);
      for (std::uint32_t i = 0; i < data.size(); ++i)
        want[i] = cf::ScrambleByte(data[i], static_cast<std::int32_t>(i), s.data());
      cf::ScrambleBytes(data.data(), static_cast<std::uint32_t>(data.size()), 0, s.data());
      if (data != want) *ok = false;
    }
  };
  bool ok1 = true, ok2 = true;
  // Each thread writes its own flag, and the flags are read after both joins, so they need no
  // lock.
  std::thread a(work, "first string", &ok1), b(work, "the second one", &ok2);
  a.join();
  b.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

TEST(Scrambler, EmptyStringLeavesBytes) {
  // The buffer holds 0x33 behind a length of 0, so the length byte alone must decide that there is
  // nothing to code with. Position 3 shows that the position is not mixed in either.
  std::vector<std::uint8_t> s(256, 0x33), data(1000, 0x5A);
  s[0] = 0;
  cf::ScrambleBytes(data.data(), 1000, 3, s.data());
  EXPECT_EQ(data, std::vector<std::uint8_t>(1000, 0x5A));
}
