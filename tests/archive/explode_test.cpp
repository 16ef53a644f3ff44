// The tool's decoder on damaged streams, and the zvkbx implode / explode
// commands.
#include "archive/explode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "implode_helpers.h"
#include "support/test_env.h"

namespace {

using implodetest::Bytes;

// Builds a stream bit by bit, as the format sends it.
struct BitWriter {
  // Starts with the two header bytes, literal mode and dictionary bits; the coded bits follow from
  // the third byte on.
  Bytes bytes;
  // Bits already taken in the last byte. Starting at 8 marks that byte as full, so the first Put
  // opens a new byte instead of adding bits to the dictionary byte of the header.
  int used = 8;
  BitWriter(unsigned char mode, unsigned char dictBits) : bytes{mode, dictBits} {}
  // Sends the low `count` bits of `value`, lowest first, filling bytes from bit 0 up. Literal('a')
  // sends 0 and then 0x61, which gives the bytes 0xC2 and 0x00 with one bit of the second in use.
  // Returning *this lets calls be chained.
  BitWriter& Put(unsigned value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      bytes.back() = static_cast<unsigned char>(bytes.back() | (((value >> i) & 1) << used++));
    }
    return *this;
  }
  BitWriter& Literal(unsigned char byte) { return Put(0, 1).Put(byte, 8); }  // binary mode
  // Copy of length 3 (length code 1, bits 1 1) with a distance of at most 16
  // (distance code 0, bits 1 1), dictionary bits 4.
  BitWriter& Copy3(unsigned distance) { return Put(1, 1).Put(3, 2).Put(3, 2).Put(distance - 1, 4); }
  // The end symbol is a copy flag, seven 0 bits and eight 1 bits, 16 bits in all. What is left of
  // the last byte stays 0.
  BitWriter& End() { return Put(1, 1).Put(0, 7).Put(255, 8); }
};

zvtool::ExplodeOutcome Decode(const Bytes& stream, Bytes& out) {
  return zvtool::ExplodeToVector(stream.data(), stream.size(), out);
}

// In the last row a literal (9 bits), the copy flag and seven 0 bits make 17 bits, held in 3
// bytes. The 7 padding bits after them are one short of the 8 the end symbol still needs, so the
// decoder has to notice the end of input and not take the padding for data.
TEST(Explode, DamagedStreamsAreRejected) {
  struct Row {
    const char* name;
    Bytes stream;
    const char* error;  // part of the message expected
    // Bytes decoded before the error. They must reach the output even though the stream is
    // rejected.
    std::size_t produced;
  } rows[] = {
      {"no header", {}, "shorter than its 2-byte header", 0},
      {"half a header", {0}, "shorter than its 2-byte header", 0},
      {"literal mode 2", {2, 6, 0x01, 0xFF}, "literal mode 2 is not 0", 0},
      {"dictionary code 3", {0, 3, 0x01, 0xFF}, "dictionary size code 3 is not 4, 5 or 6", 0},
      {"dictionary code 7", {1, 7, 0x01, 0xFF}, "dictionary size code 7 is not 4, 5 or 6", 0},
      {"header only", {0, 6}, "without its end symbol", 0},
      {"copy before any output", BitWriter(0, 4).Copy3(1).End().bytes,
       "copy distance 1 reaches before the start", 0},
      {"copy reaching one byte too far", BitWriter(0, 4).Literal('a').Copy3(2).End().bytes,
       "copy distance 2 reaches before the start", 1},
      {"end symbol cut short", BitWriter(0, 4).Literal('a').Put(1, 1).Put(0, 7).bytes,
       "without its end symbol", 1},
  };
  for (const Row& row : rows) {
    Bytes out;
    zvtool::ExplodeOutcome r = Decode(row.stream, out);
    EXPECT_FALSE(r.ok) << row.name;
    EXPECT_NE(r.error.find(row.error), std::string::npos) << row.name << ": got \"" << r.error << "\"";
    EXPECT_EQ(r.produced, row.produced) << row.name;
    EXPECT_EQ(out.size(), row.produced) << row.name;
  }
}

// The copy overlaps its own output: with one byte written, each of the 3 copied bytes reads the
// one just produced. A block copy that assumes separate ranges would break this.
TEST(Explode, CopiesOfDistanceOneAndTrailingBytes) {
  // Other encoders use distance 1 for runs: "a" then 3 more.
  Bytes stream = BitWriter(0, 4).Literal('a').Copy3(1).End().bytes;
  stream.push_back(0x77);  // beyond the stream
  Bytes out;
  zvtool::ExplodeOutcome r = Decode(stream, out);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(std::string(out.begin(), out.end()), "aaaa");
  // Literal, copy and end symbol take 9 + 9 + 16 = 34 bits, so 5 bytes, and 7 with the header. The
  // extra byte makes the stream 8 long, and consumed must still be 7.
  EXPECT_EQ(r.consumed, stream.size() - 1);
}

// A valid stream cut at every length is reported damaged, with what came
// before the cut decoded correctly.
TEST(Explode, EveryTruncationIsReported) {
  for (std::uint16_t mode : {0, 1}) {
    Bytes input = implodetest::TextLike(3000, 9);
    Bytes stream = implodetest::Implode(input, mode, 1024);
    // The loop stops one short of the full size, since the whole stream is valid and would decode
    // without an error.
    for (std::size_t n = 0; n < stream.size(); ++n) {
      Bytes cut(stream.begin(), stream.begin() + static_cast<long>(n));
      Bytes out;
      zvtool::ExplodeOutcome r = Decode(cut, out);
      ASSERT_FALSE(r.ok) << "cut at " << n << " mode " << mode;
      // Must come before the comparison below, which reads as many bytes of the input as were
      // decoded and would run past its end if there were more.
      ASSERT_LE(out.size(), input.size()) << "cut at " << n;
      ASSERT_TRUE(std::equal(out.begin(), out.end(), input.begin())) << "cut at " << n << " mode " << mode;
    }
  }
}

// A stream read from a source in pieces of any size (down to one byte)
// decodes as the stream in memory does: the same bytes, the same outcome,
// the same count of bytes consumed (trailing bytes stay unread), and the
// same damage at every cut.
TEST(Explode, StreamFromASourceInPiecesDecodesAsInMemory) {
  Bytes input = implodetest::TextLike(70000, 5);
  Bytes whole = implodetest::Implode(input, 1, 4096);
  whole.push_back(0xAB);  // a trailing byte
  // The whole stream with its trailing byte, a cut in the middle of the data, half a header, and
  // nothing at all.
  for (std::size_t cut : {whole.size(), whole.size() / 2, std::size_t{1}, std::size_t{0}}) {
    const Bytes stream(whole.begin(), whole.begin() + static_cast<long>(cut));
    Bytes expected;
    const zvtool::ExplodeOutcome m = Decode(stream, expected);
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      std::size_t at = 0;
      Bytes out;
      const zvtool::ExplodeOutcome r = zvtool::Explode(
          [&](unsigned char* buf, std::size_t room) {
            // The piece ends at whichever comes first: the decoder's room, the piece size or the
            // end of the stream. Once the stream is used up this gives 0, which tells the decoder
            // that the input has ended.
            const std::size_t n = std::min({room, piece, stream.size() - at});
            std::copy(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n), buf);
            at += n;
            return n;
          },
          [&](const unsigned char* p, std::size_t n) {
            out.insert(out.end(), p, p + n);
            return true;
          });
      EXPECT_EQ(r.ok, m.ok) << "cut " << cut << ", pieces of " << piece;
      EXPECT_EQ(r.error, m.error) << "cut " << cut << ", pieces of " << piece;
      EXPECT_EQ(r.consumed, m.consumed) << "cut " << cut << ", pieces of " << piece;
      EXPECT_EQ(out, expected) << "cut " << cut << ", pieces of " << piece;
    }
    // The checks above just compare the two ways of reading with each other. Here the result is
    // held against the original input, so an error shared by both would show.
    if (cut == whole.size()) {
      EXPECT_TRUE(m.ok);
      EXPECT_EQ(expected, input);
      EXPECT_EQ(m.consumed, whole.size() - 1);
    }
  }
}

// Random bytes behind a valid header: whatever they decode to, the decoder
// stays inside its buffers (the sanitizer build checks) and ends.
TEST(Explode, RandomStreamsEndCleanly) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    // Sizes run from 47 bytes for seed 1 to 2140 for seed 300.
    Bytes stream = implodetest::RandomBytes(40 + seed * 7, seed);
    // The header is overwritten with valid values so that decoding gets past the header checks.
    // Six seeds in a row cover all pairs of the 2 modes and 3 dictionary sizes; seed 1 gives mode
    // 1 and dictionary code 5.
    stream[0] = static_cast<unsigned char>(seed % 2);
    stream[1] = static_cast<unsigned char>(4 + seed % 3);
    Bytes out;
    zvtool::ExplodeOutcome r = Decode(stream, out);
    // Either outcome is accepted, as random bits may happen to hold an end symbol. What must hold
    // is that a failure comes with a message and a success without one.
    ASSERT_EQ(r.ok, r.error.empty()) << "seed " << seed << ": " << r.error;
    ASSERT_EQ(out.size(), r.produced) << "seed " << seed;
  }
}

TEST(Explode, SinkRefusingOutputStopsTheDecoder) {
  Bytes stream = implodetest::Implode(Bytes(200000, 'q'), 0, 4096);
  int calls = 0;
  zvtool::ExplodeOutcome r =
      zvtool::Explode(stream.data(), stream.size(), [&calls](const unsigned char*, std::size_t) {
        ++calls;
        return false;
      });
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("output could not be written"), std::string::npos) << r.error;
  // One refusal is final: the decoder must not offer more data, nor flush what remains when it
  // returns.
  EXPECT_EQ(calls, 1);
}

// The program under test. Without ZVKBX_TOOL the bare name is used, which RunProgram looks up in
// PATH.
std::string Tool() {
  const char* tool = std::getenv("ZVKBX_TOOL");
  return tool ? tool : "zvkbx";
}

TEST(ExplodeCommand, ImplodeAndExplodeFiles) {
  zvtest::ScratchDir dir;
  struct Row {
    const char* name;
    Bytes input;
    std::vector<std::string> options;
    // The first two bytes expected in the compressed file. Dictionary codes 4, 5 and 6 stand for
    // 1024, 2048 and 4096 bytes.
    unsigned char mode, dictBits;
  } rows[] = {
      {"text chosen for text", implodetest::TextLike(50000, 3), {}, 1, 6},
      {"binary chosen for binary", implodetest::BinaryLike(50000, 4), {}, 0, 6},
      {"--binary --dict 1024", implodetest::TextLike(9000, 5), {"--binary", "--dict", "1024"}, 0, 4},
      {"--text --dict 2048", implodetest::BinaryLike(9000, 6), {"--text", "--dict", "2048"}, 1, 5},
      {"empty file", {}, {}, 1, 6},
  };
  // The forced modes are tried on the opposite kind of data, so a command that ignored the option
  // and chose by content would give the wrong mode byte. The files are reused from row to row, as
  // WriteFile truncates.
  for (const Row& row : rows) {
    std::string in = implodetest::WriteFile(dir.host + "/in", row.input);
    std::vector<std::string> args = {Tool(), "implode"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {in, dir.host + "/imp"});
    std::string output;
    ASSERT_EQ(implodetest::RunProgram(args, output), 0) << row.name << ": " << output;
    Bytes compressed = implodetest::ReadFile(dir.host + "/imp");
    // Even an empty input needs 2 header bytes and the 16-bit end symbol. ASSERT also keeps the
    // two index reads below within the vector.
    ASSERT_GE(compressed.size(), 4u) << row.name;
    EXPECT_EQ(compressed[0], row.mode) << row.name;
    EXPECT_EQ(compressed[1], row.dictBits) << row.name;
    // RunProgram appends to its output, so text from the first command would otherwise mix with
    // that of the second.
    output.clear();
    ASSERT_EQ(implodetest::RunProgram({Tool(), "explode", dir.host + "/imp", dir.host + "/out"}, output), 0)
        << row.name << ": " << output;
    EXPECT_TRUE(implodetest::ReadFile(dir.host + "/out") == row.input) << row.name;
  }
}

TEST(ExplodeCommand, DamagedFileFailsWithTheReason) {
  zvtest::ScratchDir dir;
  Bytes input = implodetest::TextLike(20000, 8);
  Bytes stream = implodetest::Implode(input, 1, 4096);
  // Half the stream keeps a valid header but loses the end symbol.
  stream.resize(stream.size() / 2);
  std::string in = implodetest::WriteFile(dir.host + "/cut.imp", stream);
  std::string output;
  EXPECT_EQ(implodetest::RunProgram({Tool(), "explode", in, dir.host + "/out"}, output), 3);
  EXPECT_NE(output.find("damaged stream: stream ends without its end symbol"), std::string::npos) << output;
  // The command fails but leaves what it had decoded in the output file, and that has to match the
  // start of the input.
  Bytes partial = implodetest::ReadFile(dir.host + "/out");
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), input.begin()))
      << "partial output " << partial.size();
  // Cleared so that the message found below can come only from the second run.
  output.clear();
  EXPECT_EQ(implodetest::RunProgram({Tool(), "explode", dir.host + "/missing", dir.host + "/out"}, output),
            3);
  EXPECT_NE(output.find("cannot read"), std::string::npos) << output;
}

TEST(ExplodeCommand, ImplodeOntoItsOwnInputIsRefused) {
  zvtest::ScratchDir dir;
  Bytes input = implodetest::TextLike(20000, 9);
  std::string in = implodetest::WriteFile(dir.host + "/same", input);
  std::string output;
  // The output path names the same file with a different spelling, so comparing the two strings
  // would not be enough to detect it.
  EXPECT_EQ(implodetest::RunProgram({Tool(), "implode", in, dir.host + "/./same"}, output), 3);
  EXPECT_NE(output.find("is the input file itself"), std::string::npos) << output;
  // The refusal has to come before the output is opened for writing, because truncating it would
  // already have destroyed the input.
  EXPECT_TRUE(implodetest::ReadFile(in) == input);
}

// A disk that fills up while a sound stream is expanded is a write failure,
// not damage to the stream (the output is large enough to be written before
// the file is closed).
TEST(ExplodeCommand, FullDiskIsAWriteFailure) {
  zvtest::ScratchDir dir;
  // The stream is complete and valid, so the failure can come from nothing but the output side.
  Bytes stream = implodetest::Implode(implodetest::RandomBytes(300000, 12), 0, 4096);
  std::string in = implodetest::WriteFile(dir.host + "/random.imp", stream);
  std::string output;
  // On Linux /dev/full opens normally and fails writes with "no space left on device".
  EXPECT_EQ(implodetest::RunProgram({Tool(), "explode", in, "/dev/full"}, output), 3);
  EXPECT_NE(output.find("writing /dev/full failed"), std::string::npos) << output;
  EXPECT_EQ(output.find("damaged"), std::string::npos) << output;
}

}  // namespace
