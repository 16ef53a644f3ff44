// Address files and the X.400 serialization: exact bytes, the record-level
// writer and readers, failures part way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "consign/address_file.h"
#include "consign/x400_address.h"
#include "frame/session.h"
#include "platform/syscalls.h"
#include "fixtures.h"
#include "support/test_env.h"
#include "support/trace_capture.h"

using namespace zv::consign;
using zvtest::Bytes;
using zvtest::Participant;
using zvtest::PutShort;
namespace codedfile = zv::codedfile;

namespace {

// Every string of the record filled to its capacity with a letter of its own.
X400Address FullX400(std::uint8_t selector) {
  X400Address a;
  // Start from zero, because the round trip compares whole structures with memcmp, and bytes that
  // no line here sets must match too.
  std::memset(&a, 0, sizeof a);
  auto* r = reinterpret_cast<std::uint8_t*>(&a);
  // These four bytes are set by offset since they lie outside the strings. With the selector they
  // make five encoded bytes besides the strings and the tail, and nonzero values let the
  // comparison notice a lost one.
  r[0] = 0x34, r[1] = 0x12, r[2] = 0x56, r[961] = 0x78;
  a.TailSelector = selector;
  struct F {
    unsigned char* s;
    // The width counts the length byte, so a field of 17 holds 16 characters.
    std::size_t width;
  } fields[] = {{a.Item3, 17},  {a.Item4, 129},  {a.Item5, 33},  {a.Item6, 129}, {a.Item7, 81},  {a.Item8, 33},
                {a.Item9, 17},  {a.Item10, 17},  {a.Item11to14[0], 65}, {a.Item11to14[1], 65}, {a.Item11to14[2], 65},
                {a.Item11to14[3], 65}, {a.Item15, 129}, {a.Item16, 17}, {a.Item17, 17}, {a.Item18, 4},
                {a.Item19, 17}, {a.Item20, 33}, {a.Item21, 25}, {a.Item23, 16}, {a.Item24, 41},
                {a.Item33, 17}, {a.Item34, 4}, {a.Item35, 17}};
  char letter = 'A';
  // The letters run from A to X over the 24 fields, so two strings exchanged by the encoder or
  // decoder would not compare equal.
  for (F& f : fields) PutShort(f.s, std::string(f.width - 1, letter++));
  for (int k = 0; k < 4; ++k) {
    PutShort(a.Pairs[k].Type, std::string(16, static_cast<char>('a' + k)));
    PutShort(a.Pairs[k].Value, std::string(255, static_cast<char>('e' + k)));
  }
  // The selector decides which form of the tail is stored: eleven strings of up to 60 characters
  // when it is nonzero, or a count byte followed by that many raw bytes when it is zero. Both are
  // filled to their limit here.
  if (selector) {
    for (int k = 0; k < 11; ++k) PutShort(a.Tail.Strings[k], std::string(60, static_cast<char>('0' + k)));
  } else {
    a.Tail.Raw.Count = 255;
    for (int i = 0; i < 255; ++i) a.Tail.Raw.Bytes[i] = static_cast<std::uint8_t>(i);
  }
  return a;
}

TEST(X400Serialization, PinnedBytesOfASmallRecord) {
  X400Address a;
  std::memset(&a, 0, sizeof a);
  PutShort(a.Item3, "CZ");
  std::uint8_t out[kX400MaxEncoded];
  std::size_t n = EncodeX400Address(a, out);
  // The length is given because the literal holds zero bytes, and it is split after \x02 because
  // the C of "CZ" would otherwise be read as another hex digit. The 34 zeros are 23 empty strings,
  // 8 for the four pairs, the byte from offset 961, the selector and the tail's count.
  std::string want = std::string("\0\0\0\x02" "CZ", 6) + std::string(34, '\0');
  EXPECT_EQ(40u, n);
  EXPECT_EQ(want, Bytes(out, n));
  a.TailSelector = 1;  // eleven empty tail strings instead of the count byte
  EXPECT_EQ(50u, EncodeX400Address(a, out));
}

// Covers both tail forms at their largest. Selector 7 rather than 1 also shows that the value
// itself is stored, not just whether it is set.
TEST(X400Serialization, FullRecordsRoundTripAndEveryCutFails) {
  for (std::uint8_t selector : {std::uint8_t{0}, std::uint8_t{7}}) {
    X400Address a = FullX400(selector);
    std::uint8_t out[kX400MaxEncoded];
    std::size_t n = EncodeX400Address(a, out);
    // The 24 fields take 1053 bytes, the pairs 4 * (17 + 256) = 1092 and the fixed bytes 5,
    // together 2150. The strings add 11 * 61 = 671 for 2821, the raw tail 1 + 255 = 256 for 2406.
    EXPECT_EQ(selector ? 2821u : 2406u, n) << "selector " << int(selector);
    X400Address b;
    std::size_t used = 0;
    ASSERT_TRUE(DecodeX400Address(out, n, used, b));
    EXPECT_EQ(n, used);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << "selector " << int(selector);
    for (std::size_t cut = 0; cut < n; ++cut)
      ASSERT_FALSE(DecodeX400Address(out, cut, used, b)) << "cut at " << cut << " of " << n;
  }
}

TEST(X400Serialization, LengthBytesBeyondTheirFields) {
  // A stored length byte above the capacity is refused by the reader; a
  // record in memory with such a byte is written with the capacity.
  X400Address a;
  std::memset(&a, 0, sizeof a);
  std::uint8_t out[kX400MaxEncoded];
  std::size_t n = EncodeX400Address(a, out);
  out[3] = 17;  // item 3 holds 16
  // Seventeen characters really follow the length byte, so the input does not run short and the
  // refusal can only come from the length exceeding the field.
  std::string longer = Bytes(out, 3) + std::string(1, '\x11') + std::string(17, 'x') + Bytes(out + 4, n - 4);
  X400Address b;
  std::size_t used;
  EXPECT_FALSE(DecodeX400Address(reinterpret_cast<const std::uint8_t*>(longer.data()), longer.size(), used, b));

  // Copying 200 bytes from here would read past the end of the structure, so the encoder has to
  // limit the length to the field's capacity.
  a.Tail.Strings[10][0] = 200;  // tail string 11 holds 60, and its field ends the record
  a.TailSelector = 1;
  std::memset(a.Item18 + 1, 'q', 3);
  a.Item18[0] = 250;            // holds 3
  n = EncodeX400Address(a, out);
  // The 48 are 5 fixed bytes, 24 empty fields, 8 empty pair strings and 11 empty tail strings. The
  // limited strings add their 3 and 60 characters.
  EXPECT_EQ(48u + 3 + 60, n);  // an empty record is 48 bytes with the eleven strings
  ASSERT_TRUE(DecodeX400Address(out, n, used, b));
  EXPECT_EQ(3, b.Item18[0]);
  EXPECT_EQ(60, b.Tail.Strings[10][0]);
}

// Address files written and read through the coded file store.
struct AdrFileTest : ::testing::Test {
  // Must stay the first member, since the initializers of the drives and the host paths below use
  // its folder.
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"C=" + dir.host + ";Z=/"};
  std::string path = "C:\\0012ab34.adr";
  std::string host = dir.host + "/0012ab34.adr";
  std::string host3 = dir.host + "/0012ab34.ad3";
  void SetUp() override {
    zv::frame::ResetSession();
    codedfile::ResetKeySets();
    // Plain coding in both directions makes the bytes on the host the very bytes written, which
    // the tests with literal contents depend on. It has to follow the reset of the session.
    zv::frame::Session().CodingType = codedfile::kTypePlain;
    zv::frame::Session().DeCodingType = codedfile::kTypePlain;
  }
  void TearDown() override {
    // Done here as well as in the tests, so that an ASSERT leaving a test early does not leave its
    // hooks to the next one.
    zv::platform::ResetHostCalls();
    zv::frame::ResetSession();
    codedfile::ResetKeySets();
  }
};

TEST_F(AdrFileTest, WriterBytesArePinned) {
  int adr, ad3;
  ASSERT_EQ(0, CreateAdrFile(path.c_str(), adr, ad3));
  UcastnikPosty p = Participant('L', "Jana", "0000002A", "PRAHA");
  std::uint8_t mhs[256] = {};
  PutShort(mhs, "jana@mhs");
  X400Address x;
  std::memset(&x, 0, sizeof x);
  PutShort(x.Item3, "CZ");
  EXPECT_EQ(0, PutAddrInfo(adr, ad3, &p, kAdrParticipant, kAdrFlagSender, "Jana Nova"));
  EXPECT_EQ(0, PutAddrInfo(adr, ad3, mhs, kAdrMhs, 0x0210, ""));
  EXPECT_EQ(0, PutAddrInfo(adr, ad3, &x, kAdrX400, 0, std::string(300, 'n').c_str()));
  // An unknown type with no body still gets a header of length 0 and a name, which keeps the two
  // files in step record for record.
  EXPECT_EQ(0, PutAddrInfo(adr, ad3, nullptr, 9, 0, "x"));
  codedfile::CodedClose(adr);
  codedfile::CodedClose(ad3);

  // After the magic, each record starts with type, body length and flags, 16 bits each with the
  // low byte first: 0x0210 appears as 10 02, and the X.400 length of 40 as 28 00. Names go only to
  // the companion file.
  std::string want = "ADR";
  want += std::string("\x00\x00\x47\x00\x01\x00", 6) + Bytes(&p, 71);          // length 71
  want += std::string("\x02\x00\x00\x01\x10\x02", 6) + Bytes(mhs, 256);        // length 256
  want += std::string("\x01\x00\x28\x00\x00\x00", 6) + std::string("\0\0\0\x02" "CZ", 6) + std::string(34, '\0');
  want += std::string("\x09\x00\x00\x00\x00\x00", 6);                          // no body
  EXPECT_EQ(want, zvtest::ReadHostFile(host));
  // The name of 300 characters is stored empty.
  EXPECT_EQ(std::string("AD3\x09" "Jana Nova\x00\x00\x01x", 17), zvtest::ReadHostFile(host3));
}

TEST_F(AdrFileTest, RecordsReadBackThroughHandles) {
  // Written DES-coded with the coding set, read with the same key in the
  // de-coding set; the file itself bears no plain text.
  std::uint8_t coding[17] = {16};
  // The string is a length byte of 16 followed by its 16 characters, without a terminating zero.
  std::memcpy(coding + 1, "ABCDEFGH12345678", 16);
  codedfile::SetCodingStr(coding, 0x2A);
  codedfile::SetDeCodingStr(coding, 0x2A);
  zv::frame::Session().CodingType = codedfile::kTypeDes;
  zv::frame::Session().DeCodingType = codedfile::kTypeDes;
  int adr, ad3;
  ASSERT_EQ(0, CreateAdrFile(path.c_str(), adr, ad3));
  UcastnikPosty p = Participant('S', "Petr", "S0000001", "BRNO");
  X400Address x = FullX400(3);
  std::uint8_t net[256] = {};
  PutShort(net, "petr@example.cz");
  ASSERT_EQ(0, PutAddrInfo(adr, ad3, &p, kAdrParticipant, 0, "Petr Novak"));
  ASSERT_EQ(0, PutAddrInfo(adr, ad3, &x, kAdrX400, 0x08, ""));
  ASSERT_EQ(0, PutAddrInfo(adr, ad3, net, kAdrInternet, 0x01, "net"));
  codedfile::CodedClose(adr);
  codedfile::CodedClose(ad3);
  EXPECT_EQ(std::string::npos, zvtest::ReadHostFile(host).find("Petr"));

  bool newFormat = false;
  ASSERT_EQ(0, OpenAdrFile(path.c_str(), adr, ad3, newFormat, true));
  EXPECT_TRUE(newFormat);
  std::vector<std::uint8_t> body(kAdrBodyBufferSize);
  std::uint8_t name[256];
  std::uint16_t type, flags, length;
  ASSERT_EQ(0, GetAddrHeader(adr, newFormat, type, flags, length));
  EXPECT_EQ(0, type);
  EXPECT_EQ(71, length);
  // The participant is skipped, the rest is read.
  SkipAddrInfo(adr, ad3, length, true);
  ASSERT_EQ(0, GetAddrHeader(adr, newFormat, type, flags, length));
  EXPECT_EQ(1, type);
  EXPECT_EQ(0x08, flags);
  // The length is that of the encoded form in the file, while GetAddrInfo delivers the decoded
  // structure, so the buffer must be sized for the structure and not from this number.
  EXPECT_EQ(2821, length);
  ASSERT_EQ(0, GetAddrInfo(adr, ad3, newFormat, type, body.data(), true, name));
  EXPECT_EQ(0, std::memcmp(&x, body.data(), sizeof x));
  // An empty name proves that skipping the participant also moved the companion file on. Otherwise
  // "Petr Novak" would turn up here.
  EXPECT_EQ(0, name[0]);
  ASSERT_EQ(0, GetAddrHeader(adr, newFormat, type, flags, length));
  ASSERT_EQ(0, GetAddrInfo(adr, ad3, newFormat, type, body.data(), true, name));
  EXPECT_EQ(std::string("\x0F" "petr@example.cz", 16), Bytes(body.data(), 16));
  EXPECT_EQ(std::string("\x03net", 4), Bytes(name, 4));
  EXPECT_EQ(1, GetAddrHeader(adr, newFormat, type, flags, length)) << "the end";
  codedfile::CodedClose(adr);
  codedfile::CodedClose(ad3);
}

TEST_F(AdrFileTest, OldFormatFromTheFile) {
  UcastnikPosty a = Participant('L', "A", "1", ""), b = Participant('F', "B", "", "", "123");
  // The old format has no magic and no record headers, just records of 72 bytes: the 71 of the
  // participant and one more. The last four bytes are too few for a third.
  zvtest::WriteHostFile(host, Bytes(&a, 71) + "x" + Bytes(&b, 71) + "y" + "tail");
  int adr, ad3;
  bool newFormat = true;
  ASSERT_EQ(0, OpenAdrFile(path.c_str(), adr, ad3, newFormat, false));
  EXPECT_FALSE(newFormat);
  EXPECT_EQ(-1, ad3);
  std::vector<std::uint8_t> body(kAdrBodyBufferSize);
  std::uint8_t name[256];
  // The nines make sure that the zeros expected below are set by the call and not left over.
  std::uint16_t type = 9, flags = 9, length = 0;
  for (const UcastnikPosty* want : {&a, &b}) {
    ASSERT_EQ(0, GetAddrHeader(adr, newFormat, type, flags, length));
    EXPECT_EQ(0, type);
    EXPECT_EQ(0, flags);
    EXPECT_EQ(72, length);
    ASSERT_EQ(0, GetAddrInfo(adr, ad3, newFormat, type, body.data(), false, name));
    EXPECT_EQ(0, std::memcmp(want, body.data(), 71));
  }
  // In the old format the header call succeeds although no full record is left, so a reader must
  // also check the result of GetAddrInfo to find the end.
  ASSERT_EQ(0, GetAddrHeader(adr, newFormat, type, flags, length)) << "4 bytes remain";
  EXPECT_EQ(1, GetAddrInfo(adr, ad3, newFormat, type, body.data(), false, name)) << "a short record";
  codedfile::CodedClose(adr);
}

TEST_F(AdrFileTest, OpenFailures) {
  zvtest::TraceCapture trace(dir.host);
  int adr, ad3;
  bool nf;
  EXPECT_EQ(2, OpenAdrFile("C:\\missing.adr", adr, ad3, nf, true));
  EXPECT_TRUE(trace.Has("Chyba pri otevreni ADR: 'C:\\missing.adr', errno=2\n")) << trace.Text();
  zvtest::WriteHostFile(host, "AD");
  EXPECT_EQ(0xFF, OpenAdrFile(path.c_str(), adr, ad3, nf, true));
  // The magic alone is a valid address file without records, as the last open here shows, so this
  // failure is due to the companion.
  zvtest::WriteHostFile(host, "ADR");
  zvtest::WriteHostFile(host3, "AD");
  EXPECT_EQ(0xFF, OpenAdrFile(path.c_str(), adr, ad3, nf, true)) << "a companion shorter than its magic";
  std::remove(host3.c_str());
  EXPECT_EQ(0, OpenAdrFile(path.c_str(), adr, ad3, nf, true)) << "no companion";
  EXPECT_EQ(-1, ad3);
  codedfile::CodedClose(adr);
}

#ifndef _WIN32
// Writes that fail from the n-th byte of the address file on (the disk is
// full there; the POSIX host calls hooked by hand).
int g_adr_fd = -1;
long g_room = 0;
int (*g_open)(const char*, int, mode_t);
ssize_t (*g_write)(int, const void*, size_t);
int OpenNote(const char* p, int f, mode_t m) {
  int fd = g_open(p, f, m);
  // The companion ends in .ad3 and does not match, so only writes to the address file are limited.
  if (std::strstr(p, ".adr")) g_adr_fd = fd;
  return fd;
}
ssize_t WriteFull(int fd, const void* b, size_t n) {
  if (fd != g_adr_fd) return g_write(fd, b, n);
  if (g_room <= 0) {
    errno = ENOSPC;
    return -1;
  }
  // The write that crosses the limit is cut short and the next one fails, as on a disk filling up:
  // with 50 bytes of room, a write of 80 returns 50 and the following one gives ENOSPC.
  size_t k = n < static_cast<size_t>(g_room) ? n : static_cast<size_t>(g_room);
  g_room -= static_cast<long>(k);
  return g_write(fd, b, k);
}

TEST_F(AdrFileTest, X400BodyThatDoesNotFitIsCutAway) {
  auto& calls = zv::platform::HostCalls();
  // Save the real calls before hooking, because the hooks pass on to them.
  g_open = calls.open;
  g_write = calls.write;
  calls.open = OpenNote;
  calls.write = WriteFull;
  g_room = 3 + 6 + 100;  // the magic, the record header and part of the body
  int adr, ad3;
  ASSERT_EQ(0, CreateAdrFile(path.c_str(), adr, ad3));
  X400Address x = FullX400(0);
  EXPECT_EQ(1, PutAddrInfo(adr, ad3, &x, kAdrX400, 0, "n"));
  codedfile::CodedClose(adr);
  codedfile::CodedClose(ad3);
  zv::platform::ResetHostCalls();
  // The 9 bytes are the magic of 3 and the header of 6. The header stays although its body is
  // gone.
  EXPECT_EQ(9u, zvtest::ReadHostFile(host).size()) << "cut where the X.400 body began";
}

TEST_F(AdrFileTest, CreateFailuresLeaveNothing) {
  auto& calls = zv::platform::HostCalls();
  g_open = calls.open;
  g_write = calls.write;
  calls.open = OpenNote;
  calls.write = WriteFull;
  // One byte less than the magic needs, so the open succeeds and writing the magic fails.
  g_room = 2;
  int adr, ad3;
  EXPECT_EQ(101, CreateAdrFile(path.c_str(), adr, ad3));
  zv::platform::ResetHostCalls();
  EXPECT_FALSE(zvtest::HostFileExists(host));
  EXPECT_FALSE(zvtest::HostFileExists(host3));
  EXPECT_EQ(1, CreateAdrFile("C:\\nowhere\\x.adr", adr, ad3));
}
#endif

// Pairs of rows differ in one bit to show what it does: 0x08 refuses a record with 0x10 and 0x48
// accepts it, and 0x28 does the same for 0x08. 0x0C refuses 0x00 but accepts 0x04, while 0x1C
// accepts 0x00 as well.
TEST(AdrFilter, JeVAdrFile) {
  struct Row {
    std::uint8_t f, r;
    bool want;
  };
  const Row rows[] = {
      {0x80, 0x00, true},  {0x80, 0x01, false}, {0x80, 0x02, false}, {0x80, 0x10, false}, {0x80, 0x04, true},
      {0x08, 0x10, false}, {0x48, 0x10, true},  {0x08, 0x08, false}, {0x28, 0x08, true},  {0x08, 0x00, true},
      {0x08, 0x01, false}, {0x09, 0x01, true},  {0x0A, 0x00, false}, {0x0A, 0x02, true},  {0x0C, 0x00, false},
      {0x0C, 0x04, true},  {0x18, 0x04, false}, {0x1C, 0x00, true},  {0x00, 0x00, false}, {0x40, 0x10, true},
      {0x01, 0x01, true},  {0x00, 0x01, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.want, JeVAdrFile(row.f, row.r)) << std::hex << "F=" << int(row.f) << " R=" << int(row.r);
}

}  // namespace
