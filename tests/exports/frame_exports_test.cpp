// The session, memory, logo, path and checksum exports through their C
// interface.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "frame/logo.h"
#include "frame/session.h"
#include "support/test_env.h"
#include "support/trace_capture.h"
#include "zvkbx/zvkbx.h"

namespace {

using zvtest::FromShort;
using zvtest::Short;

// Calls the exports through their C signatures, passing text as length-prefixed short strings that
// Short builds and FromShort reads back. Setters and getters meet in one session that outlives a
// single test, and some tests also write or read it directly through zv::frame::Session(). The
// session is therefore reset before and after every test, so that no result depends on the order
// they run in. The path tests add mapped drives on top of that.
struct ExportsFixture : ::testing::Test {
  void SetUp() override { zv::frame::ResetSession(); }
  void TearDown() override { zv::frame::ResetSession(); }
};

TEST_F(ExportsFixture, DefaultsAtLoad) {
  unsigned char out[256];
  EXPECT_EQ(zvMailType(), 0);
  EXPECT_EQ(zvUserID(), 0u);
  EXPECT_EQ(zvGetCodingType(), 1);
  EXPECT_EQ(zvGetDeCodingType(), 1);
  EXPECT_EQ(zvextGEM(), nullptr);
  EXPECT_EQ(zvUserName(out)[0], 0);
  EXPECT_EQ(zvIOResult(), 0);
}

TEST_F(ExportsFixture, NumberAccessors) {
  // One byte is kept: 0x1234 comes back as 0x34 from the setter and the getter alike.
  EXPECT_EQ(zvSetMailType(0x1234), 0x34);
  EXPECT_EQ(zvMailType(), 0x34);
  EXPECT_EQ(zvSetUserID(0xDEADBEEF), 0xDEADBEEFu);
  EXPECT_EQ(zvUserID(), 0xDEADBEEFu);
  EXPECT_EQ(zvSetMesgWin(0x12345678, 0xBEEF), 0x12345678u);
  EXPECT_EQ(zvMesgWinHandle(), 0x12345678u);
  EXPECT_EQ(zvMesgWinNo(), 0xBEEF);
  EXPECT_EQ(zvSetUUEncodeFiles(0x101), 1);  // the low byte of a flag counts
  EXPECT_EQ(zvUUEncodeFiles(), 1);
  // Bit 8 lies outside the low byte, so this clears the flag set above.
  EXPECT_EQ(zvSetUUEncodeFiles(0x100), 0);
  EXPECT_EQ(zvSetRMDatumSeznamu(0x279FBF7D), 0x279FBF7Du);
  EXPECT_EQ(zvRMDatumSeznamu(), 0x279FBF7Du);
  EXPECT_EQ(zvSetCodingType(0x1FF), 255);
  EXPECT_EQ(zvGetCodingType(), 255);
  EXPECT_EQ(zvSetDeCodingType(2), 2);
  EXPECT_EQ(zvGetDeCodingType(), 2);
  EXPECT_EQ(zv::frame::Session().ServerMode, 0u);
  EXPECT_EQ(zvSetServerMode(), 1u);
  EXPECT_EQ(zv::frame::Session().ServerMode, 1u);
}

TEST_F(ExportsFixture, TextAccessorsCutToTheirFields) {
  using Set = char*(ZVKBX_CALL*)(const unsigned char*);
  using Get = unsigned char*(ZVKBX_CALL*)(unsigned char*);
  struct Row {
    const char* what;
    Set set;
    Get get;
    // Size of the session's buffer with its terminating zero, so 52 leaves room for 51 characters.
    std::size_t field;
  } rows[] = {
      {"UserName", zvSetUserName, zvUserName, 52},
      {"UserFullName", zvSetUserFullName, zvUserFullName, 128},
      {"SupportPath", zvSetSupportPath, zvSupportPath, 260},
      {"SpousteciPath", zvSetSpousteciPath, zvSpousteciPath, 260},
      {"RMUserPassword", zvSetRMUserPassword, zvRMUserPassword, 50},
      {"ExtendedErrorInfo", zvSetExtendedErrorInfo, zvExtendedErrorInfo, 260},
  };
  for (const Row& r : rows) {
    unsigned char out[256];
    // A getter that wrote nothing would leave '#' as the length byte and fail the comparison.
    std::memset(out, '#', sizeof out);
    // The setter returns the field as zero-terminated text, while the getter below fills a short
    // string.
    char* field = r.set(Short("F:\\MAIL\\" + std::string(r.what)).data());
    EXPECT_STREQ(field, ("F:\\MAIL\\" + std::string(r.what)).c_str()) << "row " << r.what;
    EXPECT_EQ(r.get(out), out) << "row " << r.what;
    EXPECT_EQ(FromShort(out), "F:\\MAIL\\" + std::string(r.what)) << "row " << r.what;
    // The longest text a short string carries, into the field.
    std::string longest(255, 'n');
    field = r.set(Short(longest).data());
    // Two limits apply: UserName keeps 51 characters and UserFullName 127, but a 260-byte field
    // gets 255, all that a short string can carry.
    std::size_t keep = std::min<std::size_t>(255, r.field - 1);
    EXPECT_EQ(std::strlen(field), keep) << "row " << r.what;
    EXPECT_EQ(FromShort(r.get(out)), longest.substr(0, keep)) << "row " << r.what;
    r.set(Short("").data());
    EXPECT_EQ(r.get(out)[0], 0) << "row " << r.what;
  }
}

TEST_F(ExportsFixture, GemPointerAndNewGem) {
  // Static, so the address put into the session stays valid until TearDown resets it, after the
  // body has returned.
  alignas(8) static std::uint8_t gem[16287];
  EXPECT_EQ(zvSetextGEM(gem), gem);
  EXPECT_EQ(zvextGEM(), gem);
  void* fresh = zvNewextGEM();
  ASSERT_NE(fresh, nullptr);
  std::memset(fresh, 0xAA, 16287);  // all of it is ours
  EXPECT_EQ(zvextGEM(), gem);       // not installed
  // The new block belongs to the caller, who gives it back with zvFreeMem.
  zvFreeMem(fresh);
}

TEST_F(ExportsFixture, IOResultReadOnceThenZero) {
  zv::frame::Session().IOResult = 2;
  EXPECT_EQ(zvIOResult(), 2);
  EXPECT_EQ(zvIOResult(), 0);
}

TEST_F(ExportsFixture, MemoryAndLogo) {
  // A bogus non-null address: the memset below works only once zvGetMem has replaced it.
  void* p = reinterpret_cast<void*>(1);
  zvGetMem(&p, 1000);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0, 1000);
  zvFreeMem(p);
  // Longer than the logo by 34 bytes, so a write past its end lands on the 0xEE filling.
  std::uint8_t logo[600];
  std::memset(logo, 0xEE, sizeof logo);
  zvMailLogo(logo);
  EXPECT_EQ(std::memcmp(logo, zv::frame::kMailLogo, 566), 0);
  EXPECT_EQ(logo[566], 0xEE);  // exactly 566 bytes
  EXPECT_EQ(logo[0], 0x00);    // zero fill, then the first EOL
  EXPECT_EQ(logo[1], 0x01);
}

TEST_F(ExportsFixture, Crc32ReadsTheCallersVariables) {
  const char digits[] = "123456789";
  std::uint16_t len = 9;
  std::uint32_t crc = 0xFFFFFFFF;
  // The running value without the closing inversion: 0x340BC6D9 is the complement of 0xCBF43926,
  // the usual CRC-32 check value for these digits.
  EXPECT_EQ(zvCRC32(digits, &len, &crc), 0x340BC6D9u);
  EXPECT_EQ(len, 9);
  EXPECT_EQ(crc, 0xFFFFFFFFu);  // neither variable is written
  // With no bytes to read, the starting value comes back as it is.
  len = 0;
  crc = 0x1234;
  EXPECT_EQ(zvCRC32(digits, &len, &crc), 0x1234u);
}

struct PathExports : ExportsFixture {
  // Declared first because the two references below bind to its members.
  zvtest::WorkFolderDrives work;
  zvtest::ScratchDir& c = work.c;
  zvtest::ScratchDir& f = work.f;
};

TEST_F(PathExports, DosNetAndIsNetTable) {
  struct Row {
    const char* in;
    // Completed from the current folder and with dot parts folded, while the letter case stays:
    // f:\mail\..\box gives f:\box.
    const char* dos;
    const char* net;
    int is_net;
  } rows[] = {
      {"", "", "", 0},
      {"F:\\MAIL\\.\\POST\\", "F:\\MAIL\\POST\\", "\\\\SRV\\SYS\\MAIL\\POST\\", 1},
      {"f:\\mail\\..\\box", "f:\\box", "\\\\SRV\\SYS\\box", 1},
      {"C:\\LOCAL", "C:\\LOCAL", "C:\\LOCAL", 0},
      {"FILE.TXT", "C:\\WORK\\FILE.TXT", "FILE.TXT", 0},
      {"\\\\SRV\\SYS\\.\\MAIL", "\\\\SRV\\SYS\\MAIL", "\\\\SRV\\SYS\\.\\MAIL", 1},
      {"SRV/SYS:MAIL", "\\\\SRV\\SYS\\MAIL", "\\\\SRV\\SYS\\MAIL", 1},
      {"Q:\\X", "Q:\\X", "Q:\\X", 0},
  };
  for (const Row& r : rows) {
    unsigned char out[256];
    auto in = Short(r.in);
    EXPECT_EQ(zvDosPath(in.data(), out), out);
    EXPECT_EQ(FromShort(out), r.dos) << "row zvDosPath '" << r.in << "'";
    EXPECT_EQ(zvNetPath(in.data(), out), out);
    EXPECT_EQ(FromShort(out), r.net) << "row zvNetPath '" << r.in << "'";
    EXPECT_EQ(zvIsNetPath(in.data()), r.is_net) << "row zvIsNetPath '" << r.in << "'";
    EXPECT_EQ(FromShort(in.data()), r.in) << "row '" << r.in << "': the caller's string is left alone";
  }
}

TEST_F(PathExports, LongResultIsCutAndLogged) {
  zvtest::TraceCapture trace;  // maps C: to its own folder, current folder unchanged
  std::filesystem::current_path(trace.dir.host);
  unsigned char out[256];
  // 254 characters in, more than 255 out once the current folder is put in front.
  std::string name(250, 'x');
  auto in = Short("WORK\\" + name);
  zvDosPath(in.data(), out);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(FromShort(out), ("C:\\WORK\\" + name).substr(0, 255));
  ASSERT_EQ(trace.Lines().size(), 1u);
  // The logged length is the one before the cut; rfind from position 0 tests only the start of the
  // line.
  EXPECT_EQ(trace.Lines()[0].rfind("strC2Pascal - delka 258: C:\\WORK\\xxx", 0), 0u) << trace.Lines()[0];
}

}  // namespace
