/*
 * Runs the coded file calls against real files in a scratch directory and compares both sides of
 * the coding: the logical bytes a caller reads back and the raw bytes on the host disk. The raw
 * side is checked against separate workings, which are a peer DES for the block types 2 and 3, a
 * byte formula for the streams 0, 1 and 255, and a plain string model for random operations. A
 * test normally sets up content with Put, works on a handle from Open, closes it and then looks
 * through Get or Raw. The coding strings and the host calls are state shared by the whole process,
 * so the fixture sets and resets them around each test.
 */
#include "codedfile/coded_file.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codedfile/coding_keys.h"
#include "codedfile/scrambler.h"
#include "frame/trace.h"
#include "peer_des.h"
#include "platform/platform.h"
#include "platform/syscalls.h"
#include "fault_calls.h"
#include "support/test_env.h"

namespace cf = zv::codedfile;

namespace {

// The usable types: 2 and 3 store blocks of 8 bytes, 0 and 1 are scrambled streams, and 255 stores
// the bytes as they are. Type 4 stays out because it transfers nothing and has its own test. The
// many-files test indexes this array modulo 5, so a new entry needs a change there too.
constexpr std::uint8_t kTypes[] = {0, 1, 2, 3, 255};

// Gives each test its own directory, mapped as drive C:, and known keys. dir is declared before
// drives, so the mapping is destroyed while the directory object still lives.
struct CodedFileTest : ::testing::Test {
  zvtest::ScratchDir dir;
  std::unique_ptr<zvtest::MappedDrives> drives;

  void SetUp() override {
    drives = std::make_unique<zvtest::MappedDrives>("C=" + dir.host + ";Z=/");
    cf::ResetKeySets();
    auto s = zvtest::Short("Pk3x!mQ9zR2#vW8e");
    // Coding and decoding get the same string and number; otherwise Get could not read back what
    // Put wrote.
    cf::SetCodingStr(s.data(), 42);
    cf::SetDeCodingStr(s.data(), 42);
  }
  // Resets the host calls here as well, because a failed ASSERT leaves a test before its own reset
  // and the replaced call would then reach the next test.
  void TearDown() override {
    cf::ResetKeySets();
    zv::platform::ResetHostCalls();
  }

  // Host and Win name the same file for the two sides: the host path for looking at raw bytes, the
  // C: form for the library.
  std::string Host(const std::string& name) const { return dir.host + "/" + name; }
  static std::string Win(const std::string& name) { return "C:\\" + name; }

  // The first argument is 0 only when flags equals kFlagsRead exactly; any other flags pass 1. The
  // default flags create a missing file but keep the content of an existing one.
  int Open(std::uint8_t type, const std::string& name, int flags = cf::kFlagsReadWriteCreate) {
    return cf::CodedOpen(flags == cf::kFlagsRead ? 0 : 1, type, Win(name).c_str(), flags);
  }
  // Replaces the whole file. The close is part of the write: for a block type it puts the final
  // block on disk. A failing ASSERT leaves only Put, so the calling test goes on with the failure
  // recorded.
  void Put(std::uint8_t type, const std::string& name, const std::string& bytes) {
    int h = Open(type, name, cf::kFlagsReadWriteCreateTruncate);
    ASSERT_GE(h, 0);
    ASSERT_EQ(cf::CodedWriteKeep(h, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
              static_cast<std::int32_t>(bytes.size()));
    ASSERT_EQ(cf::CodedClose(h), 0);
  }
  // Reads to the end in pieces of 4096 bytes. The loop also stops at a negative result, so a read
  // error shows up as a string that is too short. EXPECT is used because ASSERT cannot stand in a
  // function that returns a value.
  std::string Get(std::uint8_t type, const std::string& name) {
    int h = Open(type, name, cf::kFlagsRead);
    EXPECT_GE(h, 0);
    std::string out;
    char buf[4096];
    for (std::int32_t n; (n = cf::CodedRead(h, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    cf::CodedClose(h);
    return out;
  }
  std::string Raw(const std::string& name) const { return zvtest::ReadHostFile(Host(name)); }
};

// Takes the length explicitly so that zero bytes inside the literal are kept; building the string
// from the pointer alone would stop at the first one.
std::string Block(const char* text, std::size_t n = 8) { return std::string(text, n); }

// The block coded as the library must code it, by the peer.
std::string PeerCode(std::uint8_t type, std::string block) {
  // Codes the by-value copy in place, so the caller's block stays plain. Type 3 is coded with Key1
  // and the result again with Key2; type 2 uses Key1 alone.
  auto* b = reinterpret_cast<std::uint8_t*>(block.data());
  zvtest::PeerEcb(cf::CodingSet().Key1, b, DES_ENCRYPT);
  if (type == 3) zvtest::PeerEcb(cf::CodingSet().Key2, b, DES_ENCRYPT);
  return block;
}

// Undoes PeerCode, so the keys come in reverse order: for type 3, Key2 must be taken off before
// Key1.
std::string PeerDecode(std::uint8_t type, std::string block) {
  auto* b = reinterpret_cast<std::uint8_t*>(block.data());
  if (type == 3) zvtest::PeerEcb(cf::CodingSet().Key2, b, DES_DECRYPT);
  zvtest::PeerEcb(cf::CodingSet().Key1, b, DES_DECRYPT);
  return block;
}

}  // namespace

TEST_F(CodedFileTest, BlockLayoutMatchesThePeer) {
  for (std::uint8_t type : {2, 3}) {
    // The last byte of the final block counts the data bytes in it, 0 to 7, and unused bytes are
    // zero. Thirteen bytes give one full block and then 5 bytes, two zeros and the count 5. Eight
    // bytes fill a block exactly, so a further block with count 0 follows. An empty file has no
    // block at all.
    struct Row {
      std::string data;
      std::string raw_plain;  // the raw file, decoded block by block
    } rows[] = {
        {"", ""},
        {"0123456", Block("0123456\x07")},
        {"01234567", "01234567" + Block("\0\0\0\0\0\0\0\0")},
        {"0123456789ABC", "01234567" + Block("89ABC\0\0\x05")},
    };
    for (const Row& row : rows) {
      Put(type, "f.dat", row.data);
      std::string raw = Raw("f.dat");
      // Must stop the test on a mismatch: the loop below cuts raw_plain at offsets taken from raw,
      // and substr throws when the offset lies past the end.
      ASSERT_EQ(raw.size(), row.raw_plain.size()) << "type " << int(type) << " row " << row.data;
      std::string want;
      // Each block is coded by itself with no chaining, which is what lets a single block be
      // rewritten in the middle of a file.
      for (std::size_t b = 0; b < raw.size(); b += 8) want += PeerCode(type, row.raw_plain.substr(b, 8));
      EXPECT_EQ(raw, want) << "type " << int(type) << " row " << row.data;
      EXPECT_EQ(Get(type, "f.dat"), row.data) << "type " << int(type);
    }
  }
}

TEST_F(CodedFileTest, StreamLayoutIsTheScramblerOverPositions) {
  std::string data(300, '\0');
  // 300 bytes take the position past 255, so the byte addition in the scrambler has to wrap.
  for (int i = 0; i < 300; ++i) data[i] = static_cast<char>(i * 13);
  for (std::uint8_t type : {0, 1, 255}) {
    Put(type, "s.dat", data);
    std::string raw = Raw("s.dat");
    ASSERT_EQ(raw.size(), data.size());
    // Type 0 takes its bytes from BuiltStr and type 1 from MixedStr. For 255 the pointer is set
    // but its bytes do not enter the expected value.
    const std::uint8_t* str = type == 0 ? cf::CodingSet().BuiltStr : cf::CodingSet().MixedStr;
    for (int i = 0; i < 300; ++i) {
      // Twelve bytes of the string are used in turn, starting at index 1. At position 13 the byte
      // is str[2], the data byte is 169, and the stored byte is (169 ^ str[2]) + 13 modulo 256. At
      // position 260 the amount added is in effect 4.
      std::uint8_t c = str[i % 12 + 1];
      std::uint8_t want = type == 255 ? static_cast<std::uint8_t>(data[i])
                                      : static_cast<std::uint8_t>(((static_cast<std::uint8_t>(data[i]) ^ c) + i) ^ 0);
      ASSERT_EQ(static_cast<std::uint8_t>(raw[i]), want) << "type " << int(type) << " byte " << i;
    }
    EXPECT_EQ(Get(type, "s.dat"), data);
  }
}

TEST_F(CodedFileTest, EdgeCasesOfBlockFiles) {
  for (std::uint8_t type : {2, 3}) {
    SCOPED_TRACE("type " + std::to_string(type));
    const std::string thirteen = "ABCDEFGHIJKLM";
    Put(type, "e.dat", thirteen);
    // Thirteen bytes need one data block and one final block, so 16 raw bytes, while CodedSize
    // must still report the logical 13.
    EXPECT_EQ(Raw("e.dat").size(), 16u);
    int h = Open(type, "e.dat", cf::kFlagsRead);
    EXPECT_EQ(cf::CodedSize(h), 13);
    char buf[100];
    EXPECT_EQ(cf::CodedRead(h, buf, 100), 13);
    EXPECT_EQ(cf::CodedRead(h, buf, 0), 0);
    EXPECT_EQ(cf::CodedSeek(h, 5), 5);
    EXPECT_EQ(cf::CodedRead(h, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "FGH");
    cf::CodedSeek(h, 5);
    // Asks for more than is left: from 5 to 13 there are 8 bytes, taken from the end of the first
    // block and the start of the final one.
    EXPECT_EQ(cf::CodedRead(h, buf, 20), 8);
    EXPECT_EQ(std::string(buf, 8), "FGHIJKLM");
    // A seek past the end succeeds and by itself does not lengthen the file. The read there
    // returns 0 and leaves the position at 40.
    EXPECT_EQ(cf::CodedSeek(h, 40), 40);
    EXPECT_EQ(cf::CodedRead(h, buf, 10), 0);
    EXPECT_EQ(cf::CodedEof(h), 1);
    EXPECT_EQ(cf::CodedTell(h), 40);
    cf::CodedClose(h);

    // Opening and closing without writing leaves the bytes alone.
    std::string before = Raw("e.dat");
    h = Open(type, "e.dat");
    cf::CodedRead(h, buf, 100);
    cf::CodedClose(h);
    EXPECT_EQ(Raw("e.dat"), before);

    // One byte at 10 keeps the length; four bytes there make it 14.
    h = Open(type, "e.dat");
    cf::CodedSeek(h, 10);
    EXPECT_EQ(cf::CodedWriteKeep(h, "x", 1), 1);
    cf::CodedClose(h);
    EXPECT_EQ(Get(type, "e.dat"), "ABCDEFGHIJxLM");
    h = Open(type, "e.dat");
    cf::CodedSeek(h, 10);
    // Writing 4 bytes at 10 ends at 14, which is 8 + 6. The raw size stays 16, and only the count
    // in the final block goes from 5 to 6.
    EXPECT_EQ(cf::CodedWriteKeep(h, "wxyz", 4), 4);
    EXPECT_EQ(cf::CodedSize(h), 14);
    cf::CodedClose(h);
    std::string raw = Raw("e.dat");
    ASSERT_EQ(raw.size(), 16u);
    EXPECT_EQ(PeerDecode(type, raw.substr(8, 8))[7], 6) << "count byte of the final block";
    EXPECT_EQ(Get(type, "e.dat"), "ABCDEFGHIJwxyz");
  }
}

TEST_F(CodedFileTest, CodedWriteLeavesTheBufferCoded) {
  const std::string data = "0123456789abcdefghij";
  for (std::uint8_t type : kTypes) {
    std::string buf = data;
    int h = Open(type, "w.dat", cf::kFlagsReadWriteCreateTruncate);
    EXPECT_EQ(cf::CodedWrite(h, buf.data(), 20), 20);
    cf::CodedClose(h);
    // CodedWrite codes in the caller's buffer. Of 20 bytes a block type codes the two whole
    // blocks, 16 bytes, and the last 4 wait in the handle for the final block, so they stay plain
    // in the buffer. The scrambled streams code all 20 and type 255 none.
    std::size_t coded_part = type == 2 || type == 3 ? 16 : type == 255 ? 0 : 20;
    // Expects each coded byte to differ from its plain one. That holds for this data under the
    // keys of SetUp; with another string or text a byte may happen to code to itself and fail the
    // test.
    for (std::size_t i = 0; i < 20; ++i)
      EXPECT_EQ(buf[i] != data[i], i < coded_part) << "type " << int(type) << " byte " << i;
    EXPECT_EQ(buf.substr(0, coded_part), Raw("w.dat").substr(0, coded_part)) << "type " << int(type);
    EXPECT_EQ(Get(type, "w.dat"), data) << "type " << int(type);

    // The same write through CodedWriteKeep, which must hand the buffer back unchanged for each
    // type.
    buf = data;
    h = Open(type, "w.dat", cf::kFlagsReadWriteCreateTruncate);
    EXPECT_EQ(cf::CodedWriteKeep(h, buf.data(), 20), 20);
    cf::CodedClose(h);
    EXPECT_EQ(buf, data) << "type " << int(type);
  }
}

TEST_F(CodedFileTest, EmptyCodingStringStoresStreamsPlainly) {
  auto empty = zvtest::Short("");
  // Both directions are replaced before Put opens the file, because an open file keeps the keys it
  // was opened with.
  cf::SetCodingStr(empty.data(), -1);
  cf::SetDeCodingStr(empty.data(), -1);
  for (std::uint8_t type : {0, 1}) {
    Put(type, "p.dat", "plain text");
    EXPECT_EQ(Raw("p.dat"), "plain text") << "type " << int(type);
    EXPECT_EQ(Get(type, "p.dat"), "plain text");
  }
}

// The open itself succeeds for such a type, and the handle then behaves like an empty file at its
// end. Truncate reports 0 yet must not touch the disk, which the last check shows by the unchanged
// bytes.
TEST_F(CodedFileTest, UnusableTypeTransfersNothing) {
  zvtest::WriteHostFile(Host("u.dat"), "some bytes");
  int h = Open(4, "u.dat");
  ASSERT_GE(h, 0);
  char buf[16] = {};
  EXPECT_EQ(cf::CodedRead(h, buf, 10), 0);
  EXPECT_EQ(cf::CodedWrite(h, buf, 10), 0);
  EXPECT_EQ(cf::CodedSize(h), 0);
  EXPECT_EQ(cf::CodedEof(h), 1);
  EXPECT_EQ(cf::CodedTruncate(h), 0);
  EXPECT_EQ(cf::CodedClose(h), 0);
  EXPECT_EQ(Raw("u.dat"), "some bytes");
}

// Transfers and the cut report 0 for this handle, while seek, position, size and close report -1.
// Callers therefore cannot tell a bad handle from the end of a file by the result of a read.
TEST_F(CodedFileTest, HandleMinusOne) {
  char buf[4];
  EXPECT_EQ(cf::CodedRead(-1, buf, 4), 0);
  EXPECT_EQ(cf::CodedWrite(-1, buf, 4), 0);
  EXPECT_EQ(cf::CodedWriteKeep(-1, buf, 4), 0);
  EXPECT_EQ(cf::CodedTruncate(-1), 0);
  EXPECT_EQ(cf::CodedSeek(-1, 0), -1);
  EXPECT_EQ(cf::CodedTell(-1), -1);
  EXPECT_EQ(cf::CodedSize(-1), -1);
  EXPECT_EQ(cf::CodedClose(-1), -1);
  // The seek and the position of the untyped files report an error number.
  zv::platform::SetError(0);
  EXPECT_EQ(cf::CodedTell(-1), -1);
  EXPECT_EQ(zv::platform::Error(), 9);
  // Cleared again so that the 9 checked below comes from the seek and not from the CodedTell
  // before it.
  zv::platform::SetError(0);
  EXPECT_EQ(cf::CodedSeek(-1, 4), -1);
  EXPECT_EQ(zv::platform::Error(), 9);
}

TEST_F(CodedFileTest, OpenFailureKeepsTheErrorNumber) {
  // The read flags do not create the file. The number of the failed open must still be there once
  // CodedOpen has returned.
  EXPECT_EQ(Open(2, "missing.dat", cf::kFlagsRead), -1);
  EXPECT_EQ(zv::platform::Error(), 2);
}

TEST_F(CodedFileTest, GapsPastTheEndReadAsZeros) {
  for (std::uint8_t type : kTypes) {
    int h = Open(type, "g.dat", cf::kFlagsReadWriteCreateTruncate);
    EXPECT_EQ(cf::CodedWriteKeep(h, "ab", 2), 2);
    // Leaves a gap from 2 to 20, which is 19 bytes. The library has to fill it with coded zeros:
    // raw zero bytes left by the system would decode to something else in the coded types. The cut
    // at 30 adds 6 more zeros after xyz, which ends at 24.
    cf::CodedSeek(h, 21);
    EXPECT_EQ(cf::CodedWriteKeep(h, "xyz", 3), 3);
    cf::CodedSeek(h, 30);
    EXPECT_EQ(cf::CodedTruncate(h), 0);  // cutting past the end lengthens
    cf::CodedClose(h);
    EXPECT_EQ(Get(type, "g.dat"), "ab" + std::string(19, '\0') + "xyz" + std::string(6, '\0')) << "type " << int(type);
  }
}

// The handle remembers the bytes it has passed; a cut takes them back, so
// a write past the new end fills the gap again.
TEST_F(CodedFileTest, AGapAfterACutReadsAsZeros) {
  for (std::uint8_t type : kTypes) {
    int h = Open(type, "c.dat", cf::kFlagsReadWriteCreateTruncate);
    EXPECT_EQ(cf::CodedWriteKeep(h, "0123456789abcdefghij", 20), 20);
    // CodedTruncate cuts at the current position, so the seek chooses the new length of 5. The
    // write at 12 then leaves 7 bytes, 5 to 11, to be filled. A handle still counting 20 bytes
    // would take them for written and skip the fill.
    cf::CodedSeek(h, 5);
    EXPECT_EQ(cf::CodedTruncate(h), 0);
    cf::CodedSeek(h, 12);
    EXPECT_EQ(cf::CodedWriteKeep(h, "xyz", 3), 3);
    cf::CodedClose(h);
    EXPECT_EQ(Get(type, "c.dat"), "01234" + std::string(7, '\0') + "xyz") << "type " << int(type);
  }
}

TEST_F(CodedFileTest, NegativeSeekFailsAndKeepsThePosition) {
  // A block file must not take a negative position as a huge one: the next
  // write would fill gigabytes of zeros up to it.
  for (std::uint8_t type : kTypes) {
    int h = Open(type, "n.dat", cf::kFlagsReadWriteCreateTruncate);
    ASSERT_EQ(cf::CodedWriteKeep(h, "abcdefghijk", 11), 11) << "type " << int(type);
    ASSERT_EQ(cf::CodedSeek(h, 3), 3);
    zv::platform::SetError(0);
    EXPECT_EQ(cf::CodedSeek(h, -8), -1) << "type " << int(type);
    EXPECT_EQ(zv::platform::Error(), 22) << "type " << int(type);
    EXPECT_EQ(cf::CodedTell(h), 3) << "type " << int(type);
    // Shows by its effect that the position is still 3: the X replaces the d and nothing else.
    EXPECT_EQ(cf::CodedWriteKeep(h, "X", 1), 1);
    cf::CodedClose(h);
    EXPECT_EQ(Get(type, "n.dat"), "abcXefghijk") << "type " << int(type);
  }
}

TEST_F(CodedFileTest, ManyFilesOpenAtOnceKeepTheirOwnRecords) {
  // More than the list's first 20 entries, with types and contents per file.
  std::vector<int> handles;
  for (int i = 0; i < 33; ++i) {
    int h = Open(kTypes[i % 5], "many" + std::to_string(i), cf::kFlagsReadWriteCreateTruncate);
    ASSERT_GE(h, 0);
    handles.push_back(h);
  }
  // Writes go round all the files instead of finishing one at a time, so each handle must keep its
  // own position and its own incomplete block between turns. File 7 ends as 7/0;7/1;7/2;.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 33; ++i) {
      std::string piece = std::to_string(i) + "/" + std::to_string(round) + ";";
      ASSERT_EQ(cf::CodedWriteKeep(handles[i], piece.data(), static_cast<std::uint32_t>(piece.size())),
                static_cast<std::int32_t>(piece.size()));
    }
  // Closes the even files from the last one down and then the odd ones upwards, so records go from
  // the end as well as from between others still in use.
  for (int i = 32; i >= 0; i -= 2) ASSERT_EQ(cf::CodedClose(handles[i]), 0);
  for (int i = 1; i < 33; i += 2) ASSERT_EQ(cf::CodedClose(handles[i]), 0);
  for (int i = 0; i < 33; ++i) {
    std::string n = std::to_string(i);
    EXPECT_EQ(Get(kTypes[i % 5], "many" + n), n + "/0;" + n + "/1;" + n + "/2;") << "file " << i;
  }
}

TEST_F(CodedFileTest, HandleReusedAfterAPlainCloseGetsAFreshRecord) {
  // A block file closed without CodedClose leaves its record behind; the
  // system gives its handle to the next file opened.
  int h = Open(2, "left.dat", cf::kFlagsReadWriteCreateTruncate);
  // Ten bytes put one block on disk and leave 2 in the record. The plain close below never writes
  // the final block, so the record still holds them when the handle number comes back.
  ASSERT_EQ(cf::CodedWriteKeep(h, "0123456789", 10), 10);
  ASSERT_EQ(zv::platform::Close(h), 0);
  Put(255, "next.dat", "plain bytes");
  // Handles are given lowest first: holding the lower ones reaches h.
  std::vector<int> lower;
  // Opens the same file repeatedly and keeps the handles below h occupied until the system gives h
  // out. A failed open or a handle above h also ends the loop, and the ASSERT below then reports
  // it.
  int again = Open(255, "next.dat", cf::kFlagsReadWrite);
  while (again >= 0 && again < h) {
    lower.push_back(again);
    again = Open(255, "next.dat", cf::kFlagsReadWrite);
  }
  for (int l : lower) EXPECT_EQ(cf::CodedClose(l), 0);
  ASSERT_EQ(again, h) << "the test needs the handle to be given again";
  // The new file has 11 bytes; the record left behind would answer 10.
  EXPECT_EQ(cf::CodedSize(again), 11);
  char buf[16] = {};
  EXPECT_EQ(cf::CodedRead(again, buf, 16), 11);
  EXPECT_EQ(std::string(buf, 11), "plain bytes");
  EXPECT_EQ(cf::CodedClose(again), 0);
  EXPECT_EQ(Raw("next.dat"), "plain bytes") << "no final block of the old record written into it";
}

TEST_F(CodedFileTest, OpenFileKeepsItsKeys) {
  for (std::uint8_t type : {0, 1, 2, 3}) {
    int h = Open(type, "k.dat", cf::kFlagsReadWriteCreateTruncate);
    auto other = zvtest::Short("another-string!!");
    cf::SetCodingStr(other.data(), 7);
    // The string was changed between the open and this write. Sixteen bytes are two whole blocks
    // for types 2 and 3, and the close adds a final block with count 0, so the close must use the
    // keys of the open too.
    EXPECT_EQ(cf::CodedWriteKeep(h, "keys of the open", 16), 16);
    cf::CodedClose(h);
    auto s = zvtest::Short("Pk3x!mQ9zR2#vW8e");
    // Puts the first string back before Get opens the file and before the next type is opened.
    cf::SetCodingStr(s.data(), 42);
    EXPECT_EQ(Get(type, "k.dat"), "keys of the open") << "type " << int(type);
  }
}

TEST_F(CodedFileTest, DamagedBlockFiles) {
  struct Row {
    const char* what;
    std::string raw;
    std::int32_t size;
  };
  // The count byte is 0xC8, or 200, far above the 7 data bytes a final block can hold.
  std::string final_200 = PeerCode(2, Block("abcdefg\xC8"));
  std::string data_block = PeerCode(2, "01234567");
  // 13 raw bytes: the last 8 are taken for the final block, misaligned.
  int c13 = static_cast<std::uint8_t>(PeerDecode(2, data_block.substr(5, 3) + "12345")[7]);
  // Fewer than 8 raw bytes cannot hold a final block, so the size is 0. A count above 7 is taken
  // as 7: the 200 gives 8 + 7 = 15. With 13 raw bytes the final block starts at 5, and its count
  // byte, limited to 7, is added to those 5.
  Row rows[] = {
      {"empty", "", 0},
      {"one byte", "x", 0},
      {"seven bytes", "1234567", 0},
      {"count above 7", data_block + final_200, 15},
      {"13 bytes", data_block + "12345", 5 + std::min(c13, 7)},
  };
  for (const Row& row : rows) {
    zvtest::WriteHostFile(Host("d.dat"), row.raw);
    int h = Open(2, "d.dat", cf::kFlagsRead);
    ASSERT_GE(h, 0);
    EXPECT_EQ(cf::CodedSize(h), row.size) << "row " << row.what;
    // The buffer is larger than any size in the table, so a read that trusted the damaged count
    // would return more than row.size.
    std::vector<char> buf(64, '\x55');
    std::int32_t n = cf::CodedRead(h, buf.data(), 64);
    EXPECT_LE(n, row.size) << "row " << row.what;
    EXPECT_GE(n, 0) << "row " << row.what;
    cf::CodedClose(h);
    EXPECT_EQ(Raw("d.dat"), row.raw) << "row " << row.what << ": read-only use changed the file";
  }
  // A file with a count above 7 reads its final block as 7 bytes.
  zvtest::WriteHostFile(Host("d.dat"), data_block + final_200);
  EXPECT_EQ(Get(2, "d.dat"), "01234567abcdefg");
}

TEST_F(CodedFileTest, ShortStrings) {
  for (std::uint8_t type : kTypes) {
    int h = Open(type, "ss.dat", cf::kFlagsReadWriteCreateTruncate);
    auto a = zvtest::Short(""), b = zvtest::Short("hello");
    EXPECT_EQ(cf::CodedWriteShortString(h, a.data()), 1);
    EXPECT_EQ(cf::CodedWriteShortString(h, b.data()), 1);
    // Writing codes bytes in place, as CodedWrite does, so the string has to be restored before
    // the call returns.
    EXPECT_EQ(b, zvtest::Short("hello")) << "the string is given back";
    cf::CodedClose(h);
    h = Open(type, "ss.dat", cf::kFlagsRead);
    // One length byte and at most 255 characters, the longest a short string can be.
    std::uint8_t buf[256];
    EXPECT_EQ(cf::CodedReadShortString(h, buf), 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(cf::CodedReadShortString(h, buf), 1);
    EXPECT_EQ(zvtest::FromShort(buf), "hello") << "type " << int(type);
    EXPECT_EQ(cf::CodedReadShortString(h, buf), 0) << "at the end";
    cf::CodedClose(h);
  }
}

// Random operations on every type against a plain model of the logical
// bytes, with closes and reopens in between.
TEST_F(CodedFileTest, RandomOperationsMatchAPlainModel) {
  // Sizes lie on and beside multiples of 8, where a block is completed or begun, and go up to
  // 65536 bytes.
  const std::uint32_t sizes[] = {0, 1, 2, 3, 5, 7, 8, 9, 13, 15, 16, 17, 23, 24, 31, 40, 100, 1000, 65535, 65536};
  for (std::uint8_t type : kTypes) {
    // A fixed seed for each type repeats the same operations in each run, so the step named in a
    // failure can be reached again.
    std::mt19937 rng(1000 + type);
    std::string model;
    std::uint32_t pos = 0;
    int h = Open(type, "m.dat", cf::kFlagsReadWriteCreateTruncate);
    for (int step = 0; step < 600; ++step) {
      std::string where = "type " + std::to_string(type) + " step " + std::to_string(step);
      int op = static_cast<int>(rng() % 12);
      if (op < 3) {
        // Goes up to 19 bytes past the end, so later writes and cuts meet gaps. The 20 also keeps
        // the modulus above zero for an empty model.
        pos = static_cast<std::uint32_t>(rng() % (model.size() + 20));
        ASSERT_EQ(cf::CodedSeek(h, static_cast<std::int32_t>(pos)), static_cast<std::int32_t>(pos)) << where;
      } else if (op < 7) {
        std::uint32_t n = sizes[rng() % std::size(sizes)];
        std::string data(n, '\0');
        for (auto& c : data) c = static_cast<char>(rng());
        std::string copy = data;
        std::int32_t w = (op % 2) ? cf::CodedWrite(h, copy.data(), n) : cf::CodedWriteKeep(h, copy.data(), n);
        ASSERT_EQ(w, static_cast<std::int32_t>(n)) << where;
        // A write of no bytes past the end must not lengthen the file, so the model fills its gap
        // only when there is data.
        if (n > 0) {
          if (model.size() < pos) model.resize(pos, '\0');
          // Overwrites what overlaps and appends the rest. With 6 bytes in the model and 5 written
          // at 4, 2 are replaced by 5 and the length becomes 9.
          model.replace(pos, std::min<std::size_t>(n, model.size() - pos), data);
        }
        pos += n;
      } else if (op < 10) {
        std::uint32_t n = sizes[rng() % std::size(sizes)];
        std::string got(n, '\x77');
        std::int32_t r = cf::CodedRead(h, got.data(), n);
        // The test on pos is needed because substr throws when the start lies beyond the end.
        std::string want = pos < model.size() ? model.substr(pos, n) : "";
        ASSERT_EQ(r, static_cast<std::int32_t>(want.size())) << where << " read " << n << " at " << pos;
        ASSERT_TRUE(got.substr(0, want.size()) == want) << where << " read " << n << " at " << pos;
        pos += static_cast<std::uint32_t>(want.size());
      } else if (op == 10) {
        ASSERT_EQ(cf::CodedTruncate(h), 0) << where;
        model.resize(pos, '\0');
      } else {
        ASSERT_EQ(cf::CodedClose(h), 0) << where;
        // Opened without truncating, so the following steps work on what the close left on disk,
        // including a final block that has to be taken up again.
        h = Open(type, "m.dat", cf::kFlagsReadWrite);
        ASSERT_GE(h, 0) << where;
        pos = 0;
      }
      // Asked after each step, so these three calls must also leave the position and any held
      // block as they are.
      ASSERT_EQ(cf::CodedSize(h), static_cast<std::int32_t>(model.size())) << where;
      ASSERT_EQ(cf::CodedTell(h), static_cast<std::int32_t>(pos)) << where;
      ASSERT_EQ(cf::CodedEof(h), pos >= model.size() ? 1 : 0) << where;
    }
    ASSERT_EQ(cf::CodedClose(h), 0);
    ASSERT_TRUE(Get(type, "m.dat") == model) << "type " << int(type) << " after the last close";
    std::size_t raw = Raw("m.dat").size();
    if (type == 2 || type == 3)
      EXPECT_EQ(raw, (model.size() / 8 + 1) * 8) << "type " << int(type);
    else
      EXPECT_EQ(raw, model.size()) << "type " << int(type);
  }
}

TEST_F(CodedFileTest, FinalBlockThatCannotBeWrittenFailsTheClose) {
  int h = Open(2, "full.dat", cf::kFlagsReadWriteCreateTruncate);
  ASSERT_EQ(cf::CodedWriteKeep(h, "0123456789", 10), 10);  // one block written, 2 bytes held
  // Installed only after the data went through, so the write that fails is the final block's,
  // inside CodedClose. Callers must therefore check the close, as the earlier write had already
  // reported all 10 bytes.
  zvtest::WritesLeft() = 0;
  zvtest::InstallFailingWrite();
  EXPECT_EQ(cf::CodedClose(h), -1);
  EXPECT_EQ(zv::platform::Error(), 28);
  zv::platform::ResetHostCalls();
}

TEST_F(CodedFileTest, ShortWriteOfWholeBlocksReportsTheBlocksWritten) {
  int h = Open(2, "short.dat", cf::kFlagsReadWriteCreateTruncate);
  zvtest::WritesLeft() = 0;
  zvtest::InstallFailingWrite();
  std::string data(64, 'q');
  EXPECT_EQ(cf::CodedWriteKeep(h, data.data(), 64), 0);
  // The real calls are back before the size and the close, so these show the state of the handle:
  // blocks that failed are not counted, and a file still empty gets no final block.
  zv::platform::ResetHostCalls();
  EXPECT_EQ(cf::CodedSize(h), 0);
  EXPECT_EQ(cf::CodedClose(h), 0);
  EXPECT_EQ(Raw("short.dat"), "");
}

TEST_F(CodedFileTest, RoundTripOfEverySize) {
  std::vector<std::uint32_t> sizes;
  for (std::uint32_t n = 0; n <= 40; ++n) sizes.push_back(n);
  // These sizes need the piece limit below. 65535 is 8 * 8191 + 7, so for larger files the second
  // piece starts one byte short of a block's end, and 300001 takes five pieces.
  for (std::uint32_t n : {65535u, 65536u, 300001u}) sizes.push_back(n);
  std::mt19937 rng(3);
  for (std::uint8_t type : kTypes)
    for (std::uint32_t n : sizes) {
      std::string data(n, '\0');
      for (auto& c : data) c = static_cast<char>(rng());
      int h = Open(type, "r.dat", cf::kFlagsReadWriteCreateTruncate);
      // In pieces of at most 65535 bytes, as callers give them.
      for (std::uint32_t done = 0; done < n;) {
        std::uint32_t piece = std::min<std::uint32_t>(n - done, 65535);
        ASSERT_EQ(cf::CodedWriteKeep(h, data.data() + done, piece), static_cast<std::int32_t>(piece));
        done += piece;
      }
      ASSERT_EQ(cf::CodedClose(h), 0);
      std::size_t raw = Raw("r.dat").size();
      // Block files grow to the next multiple of 8 above n: 7 gives 8, 8 gives 16, 13 gives 16.
      // Only n = 0 stays at 0 bytes.
      EXPECT_EQ(raw, type == 2 || type == 3 ? (n == 0 ? 0 : (n / 8 + 1) * 8) : n) << "type " << int(type) << " size " << n;
      ASSERT_TRUE(Get(type, "r.dat") == data) << "type " << int(type) << " size " << n;
    }
}

TEST_F(CodedFileTest, FailedStreamReadIsTraced) {
  zvtest::MappedDrives traced("C=" + dir.host + ";Z=/");
  // The trace file is in place before AttachTracing is called. At the end it is removed first and
  // AttachTracing called again, so the later tests do not go on with this one.
  zvtest::WriteHostFile(Host("zv32kbx.err"), "");
  zv::frame::AttachTracing();
  Put(0, "t.dat", "abc");
  int h = Open(0, "t.dat", cf::kFlagsRead);
  // Installed after the open, so only the read is refused. Unlike a read at the end, it must
  // return -1, and the error number must still be 13 after the trace line was written.
  zvtest::InstallDeniedRead();
  char buf[10];
  EXPECT_EQ(cf::CodedRead(h, buf, 10), -1);
  zv::platform::ResetHostCalls();
  EXPECT_EQ(zv::platform::Error(), 13);
  cf::CodedClose(h);
  std::string trace = Raw("zv32kbx.err");
  std::string want = "Chyba pri cteni: " + std::to_string(h) + " ffff 13 10 3 0\r\n";
  EXPECT_NE(trace.find(want), std::string::npos) << trace;
  std::remove(Host("zv32kbx.err").c_str());
  zv::frame::AttachTracing();
}

TEST_F(CodedFileTest, ImageInMemoryIsWhatAWriteFromTheStartPutsOnDisk) {
  std::string data(300, '\0');
  for (int i = 0; i < 300; ++i) data[i] = static_cast<char>(i * 29);
  for (std::uint8_t type : kTypes) {
    std::string image = data;
    // The scrambler depends on the position, and CodeImage codes as if the first byte were at 0,
    // so its result equals only a write from the start of a file. Block types are refused with the
    // buffer untouched; type 255 returns true with the bytes as they were.
    bool coded = cf::CodeImage(type, reinterpret_cast<std::uint8_t*>(image.data()), 300);
    if (cf::IsBlockType(type)) {
      EXPECT_FALSE(coded) << int(type);
      EXPECT_EQ(data, image) << int(type);
      continue;
    }
    ASSERT_TRUE(coded) << int(type);
    Put(type, "i.dat", data);
    EXPECT_EQ(Raw("i.dat"), image) << "type " << int(type);
  }
  std::string image = data;
  // An unknown type is refused in the same way as a block type, again without changing the buffer.
  EXPECT_FALSE(cf::CodeImage(7, reinterpret_cast<std::uint8_t*>(image.data()), 300));
  EXPECT_EQ(data, image);
}
