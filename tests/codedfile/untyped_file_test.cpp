/*
 * Exercises the routines for untyped files through a file variable, a raw buffer that takes the
 * handle in its first 4 bytes and holds the path from byte 72. Errors are mostly left for
 * zvIOResult, which hands out the number once and then returns 0, so the tests ask for it right
 * after the call they check. Coding types, strings and keys are set outside the variable, so the
 * tests choose a type before opening a file, and the fixture resets the shared state around each
 * test. Most tests write a file, then read it back through the same routines or look at its raw
 * bytes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codedfile/coding_keys.h"
#include "frame/session.h"
#include "platform/syscalls.h"
#include "fault_calls.h"
#include "support/test_env.h"
#include "zvkbx/zvkbx.h"

namespace {

constexpr std::size_t kFileVarSize = 600;

struct UntypedFileTest : ::testing::Test {
  // Declared before drives, so it is destroyed after them and the folder outlives the mapping that
  // points to it.
  zvtest::ScratchDir dir;
  std::unique_ptr<zvtest::MappedDrives> drives;

  void SetUp() override {
    drives = std::make_unique<zvtest::MappedDrives>("C=" + dir.host + ";Z=/");
    zv::frame::ResetSession();
    zv::codedfile::ResetKeySets();
    auto s = zvtest::Short("Pk3x!mQ9zR2#vW8e");
    zvSetCodingStr(s.data(), 0);
    // Writing and reading keep separate strings and keys. Both are set alike, or a file written by
    // a test would not decode when read back.
    zvSetDeCodingStr(s.data(), 0);
  }
  void TearDown() override {
    zv::codedfile::ResetKeySets();
    zv::frame::ResetSession();
    // Puts the real host calls back even if a test ends before its own reset.
    zv::platform::ResetHostCalls();
  }

  // A file variable filled with a sentinel, naming C:\<name>.
  static std::vector<std::uint8_t> FileVar(const std::string& name) {
    // The 0xEE filling lets a test see whether a routine wrote to bytes it should leave alone.
    std::vector<std::uint8_t> f(kFileVarSize, 0xEE);
    std::string path = "C:\\" + name;
    // Copies the terminating zero as well, since the bytes after the path are sentinels and would
    // run on into the name.
    std::memcpy(f.data() + 72, path.c_str(), path.size() + 1);
    return f;
  }
  static std::int32_t Handle(const std::vector<std::uint8_t>& f) {
    std::int32_t h;
    std::memcpy(&h, f.data(), 4);
    return h;
  }
  std::string Raw(const std::string& name) const { return zvtest::ReadHostFile(dir.host + "/" + name); }
};

}  // namespace

TEST_F(UntypedFileTest, ResetOfAMissingFile) {
  auto f = FileVar("missing.dat");
  auto before = f;
  zvReset2(f.data(), 0, 0);
  EXPECT_EQ(Handle(f), -1);
  // 2 is the error number for a missing file. The second call gives 0 because the first one
  // cleared it.
  EXPECT_EQ(zvIOResult(), 2);
  EXPECT_EQ(zvIOResult(), 0);
  EXPECT_TRUE(std::equal(f.begin() + 4, f.end(), before.begin() + 4)) << "bytes after the handle changed";
  // The routines on the failed variable transfer nothing.
  std::uint32_t done = 99;
  char buf[8];
  // done starts at 99, so a 0 afterwards shows that the routine set the count itself.
  zvBlockRead1(f.data(), buf, 8, &done);
  EXPECT_EQ(done, 0u);
  zvBlockWrite2(f.data(), "abc", 3, &done);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(zvFilePos1(f.data()), -1);
  EXPECT_NE(zvIOResult(), 0) << "the position -1 reports an error number";
  EXPECT_EQ(zvClose1(f.data()), -1);
}

TEST_F(UntypedFileTest, WriteReadAndTheBuffersLeftBehind) {
  for (std::uint8_t type : {0, 1, 2, 3, 255}) {
    SCOPED_TRACE("type " + std::to_string(type));
    zvSetCodingType(type);
    zvSetDeCodingType(type);
    auto f = FileVar("t.dat");
    zvRewrite1(f.data(), 1);
    ASSERT_GE(Handle(f), 0);
    EXPECT_EQ(zvIOResult(), 0);
    std::string a = "0123456789", b = "abcdefghij";
    std::uint32_t done = 0;
    zvBlockWrite1(f.data(), a.data(), 10, &done);
    EXPECT_EQ(done, 10u);
    // Type 255 stores the data as it is, so only then does the buffer keep its text. zvBlockWrite2
    // below leaves its buffer unchanged for each type.
    EXPECT_EQ(a != "0123456789", type != 255) << "zvBlockWrite1 leaves the buffer coded";
    zvBlockWrite2(f.data(), b.data(), 10, &done);
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(b, "abcdefghij");
    EXPECT_EQ(zvFilePos1(f.data()), 20);
    EXPECT_EQ(zvFileSize1(f.data()), 20);
    EXPECT_EQ(zvEof1(f.data()), 1);
    zvSeek1(f.data(), 5);
    EXPECT_EQ(zvIOResult(), 0);
    EXPECT_EQ(zvEof1(f.data()), 0);
    // Cuts the file at the current position, so of the 20 bytes written only the first 5, "01234",
    // remain.
    EXPECT_EQ(zvTruncate1(f.data()), 0);
    EXPECT_EQ(zvClose1(f.data()), 0);
    EXPECT_GE(Handle(f), 0) << "the handle stays in the variable";

    auto g = FileVar("t.dat");
    zvReset2(g.data(), 0, 0);
    ASSERT_GE(Handle(g), 0);
    char buf[32] = {};
    // Asks for 32 bytes of a file that has 5. The short read sets done to 5 and is not an error.
    zvBlockRead1(g.data(), buf, 32, &done);
    EXPECT_EQ(zvIOResult(), 0);
    EXPECT_EQ(std::string(buf, done), "01234");
    zvClose1(g.data());
  }
}

TEST_F(UntypedFileTest, SeekPastTheEndOfABlockFile) {
  zvSetCodingType(2);
  auto f = FileVar("s.dat");
  zvRewrite2(f.data(), 0);
  std::uint32_t done;
  zvBlockWrite2(f.data(), "abc", 3, &done);
  zvSeek1(f.data(), 100);
  EXPECT_EQ(zvIOResult(), 0);
  // The file has 3 bytes and the position asked for is 100. Going past the end is allowed and
  // counts as end of file.
  EXPECT_EQ(zvEof1(f.data()), 1);
  zvClose1(f.data());
}

TEST_F(UntypedFileTest, SeekToANegativePositionIsAnError) {
  for (std::uint8_t type : {0, 2, 255}) {
    zvSetCodingType(type);
    auto f = FileVar("neg.dat");
    zvRewrite1(f.data(), 0);
    ASSERT_GE(Handle(f), 0);
    zvSeek1(f.data(), -1);
    // 22 is the number for an invalid argument. The failed seek leaves the position at 0.
    EXPECT_EQ(zvIOResult(), 22) << "type " << int(type) << ": the position -1 was not reached";
    EXPECT_EQ(zvFilePos1(f.data()), 0);
    zvClose1(f.data());
  }
}

TEST_F(UntypedFileTest, WriteStringOfAnEmptyString) {
  zvSetCodingType(255);
  auto f = FileVar("w.dat");
  zvRewrite1(f.data(), 0);
  auto empty = zvtest::Short(""), hi = zvtest::Short("hi");
  EXPECT_EQ(zvWriteString1(f.data(), empty.data()), 1);
  EXPECT_EQ(zvWriteString1(f.data(), hi.data()), 1);
  zvClose1(f.data());
  // The empty string is stored as the single byte 0, and "hi" as its length 2 and two characters.
  // The explicit 4 is needed because the literal starts with a zero byte.
  EXPECT_EQ(Raw("w.dat"), std::string("\0\x02hi", 4));
}

TEST_F(UntypedFileTest, BothRewritesGiveTheSameFileAndReset3Appends) {
  for (std::uint8_t type : {0, 2, 3}) {
    zvSetCodingType(type);
    std::uint32_t done;
    auto f1 = FileVar("r1.dat"), f2 = FileVar("r2.dat");
    zvRewrite1(f1.data(), 0);
    zvRewrite2(f2.data(), 0);
    zvBlockWrite2(f1.data(), "same data, 19 bytes", 19, &done);
    zvBlockWrite2(f2.data(), "same data, 19 bytes", 19, &done);
    zvClose1(f1.data());
    zvClose1(f2.data());
    EXPECT_EQ(Raw("r1.dat"), Raw("r2.dat")) << "type " << int(type);

    zvReset3(f1.data(), 0);
    EXPECT_EQ(zvIOResult(), 0);
    // 19 bytes end 3 bytes into the third 8-byte block. For the block types, appending one byte
    // therefore has to extend a partly filled block, not start a new one.
    zvSeek1(f1.data(), zvFileSize1(f1.data()));
    zvBlockWrite2(f1.data(), "+", 1, &done);
    zvClose1(f1.data());
    zvSetDeCodingType(type);
    zvReset2(f1.data(), 0, 0);
    char buf[64];
    zvBlockRead1(f1.data(), buf, 64, &done);
    EXPECT_EQ(std::string(buf, done), "same data, 19 bytes+") << "type " << int(type);
    zvClose1(f1.data());
  }
}

TEST_F(UntypedFileTest, FailedReadReportsItsErrorNumber) {
  zvSetCodingType(255);
  auto f = FileVar("e.dat");
  zvRewrite1(f.data(), 0);
  std::uint32_t done = 7;
  zvBlockWrite2(f.data(), "abc", 3, &done);
  // Back at the start there are 3 bytes to read, so only the replaced host call can make the read
  // fail.
  zvSeek1(f.data(), 0);
  zvtest::InstallDeniedRead();
  char buf[4];
  zvBlockRead1(f.data(), buf, 3, &done);
  zv::platform::ResetHostCalls();
  EXPECT_EQ(done, 0u);
  // 13 is the number for access denied. It is still reported after the host calls are restored, so
  // it was recorded when the read failed.
  EXPECT_EQ(zvIOResult(), 13);
  zvClose1(f.data());
}
