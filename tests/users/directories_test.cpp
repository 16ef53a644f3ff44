// The gateway address directories and pkbx.int.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "config/gem_record.h"
#include "writers/directory_writer.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "start_folder_fixture.h"
#include "users/address_directory.h"
#include "zvkbx/frame.h"
#include "zvkbx/users.h"

using zvtest::FromShort;
using zvtest::OpenCounter;
using zvtest::Short;
using zvtool::Directory;

namespace {

// The image has the full size of X400Address, with fill at bytes 4 and 5 and again in the very
// last byte, so a look-up that copied too few bytes would fail the comparison.
std::string X400Image(char fill) {
  std::string r(sizeof(X400Address), '\0');
  r[3] = 2;
  r[4] = fill;
  r[5] = fill;
  r[sizeof(X400Address) - 1] = fill;
  return r;
}

// An index file is a 28-byte header with the entry count at bytes 26 and 27, low byte first, and
// then the entries. A count of 2 gives 02 00. The count is not checked against entries, so the
// caller has to keep the two in step.
std::string Index(std::uint16_t count, const std::string& entries) {
  std::string h(28, '\0');
  h[26] = static_cast<char>(count & 0xFF);
  h[27] = static_cast<char>(count >> 8);
  return h + entries;
}

// An entry takes 13 bytes: the length of the identifier, room for 8 characters, and at byte 9 the
// offset of the record in the data file, low byte first. An identifier of more than 8 characters
// would run into the offset.
std::string IndexEntry(const std::string& id, std::uint32_t offset) {
  std::string e(13, '\0');
  e[0] = static_cast<char>(id.size());
  std::memcpy(e.data() + 1, id.data(), id.size());
  zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(e.data()) + 9, offset);
  return e;
}

class Directories : public zvtest::StartFolder {
 protected:
  // A new entry at the end of the directory.
  void Put(Directory d, const std::string& id, const std::string& entry) {
#ifdef _WIN32
    // The tool's writers replace a file while their turn holds it open,
    // which Windows refuses: the entry is appended here as they write it.
    const zv::users::DirectoryFiles& files = zvtool::FilesOf(d);
    std::string data, index = Index(0, "");
    if (zvtest::HostFileExists(Host(files.data))) data = zvtest::ReadHostFile(Host(files.data));
    if (zvtest::HostFileExists(Host(files.index))) index = zvtest::ReadHostFile(Host(files.index));
    const std::uint16_t count = zv::frame::GetLE16(reinterpret_cast<const std::uint8_t*>(index.data()) + 26);
    // The offset is the size of the data before the new record is added, which is where that
    // record will begin. The old header is dropped by substr(28) and rebuilt with the raised
    // count.
    index = Index(static_cast<std::uint16_t>(count + 1),
                  index.substr(28) + IndexEntry(id, static_cast<std::uint32_t>(data.size())));
    Write(files.data, data + entry);
    Write(files.index, index);
#else
    std::string error;
    ASSERT_TRUE(zvtool::PutDirectoryEntry(kFolder, d, id, entry, error)) << error;
#endif
  }
  // The order counts: 0001002A goes in first in each directory, and GatewayUserRecords relies on
  // that when the first entry answers for everyone. In the X.400 data 00ABCDEF therefore starts at
  // sizeof(X400Address), which the cut-short case in BadIndexAndDataFiles depends on.
  void SetUp() override {
    Put(Directory::kX400, "0001002A", X400Image('a'));
    Put(Directory::kX400, "00ABCDEF", X400Image('b'));
    Put(Directory::kMhs, "0001002A", zvtool::GatewayUserRecordBytes("jnovak", "Jan Novak"));
    Put(Directory::kMhs, "00ABCDEF", zvtool::GatewayUserRecordBytes("psvoboda", ""));
    Put(Directory::kInternet, "0001002A", zvtool::GatewayUserRecordBytes("jn", "jan.novak, other words"));
    Put(Directory::kInternet, "00ABCDEF", zvtool::GatewayUserRecordBytes("ps", "petr@firma.cz more"));
    Put(Directory::kInternet, "00000003", zvtool::GatewayUserRecordBytes("", ""));
  }
  // The filler is 7 rather than 0, so a text left without a terminator would run on into junk.
  // Each text is a length byte and its characters: the domain at 956, a text of 3 at 1468, an
  // empty one at 1532. The domain must stay within 255 characters for its length to fit.
  void WriteInternetConfig(const std::string& domain) {
    std::string c(ZVKBX_INTERNET_CONFIG_SIZE, '\x07');
    c[956] = static_cast<char>(domain.size());
    std::memcpy(c.data() + 957, domain.data(), domain.size());
    c[1468] = 3;
    std::memcpy(c.data() + 1469, "abc", 3);
    c[1532] = 0;
    Write("pkbx.int", c);
  }
};

TEST_F(Directories, X400LookUp) {
  X400Address* block = nullptr;
  ASSERT_EQ(zvGetUserX400Address(Short("0001002a").data(), &block), 0) << "lower-case identifier";
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), sizeof(X400Address)), X400Image('a'));
  zvFreeMem(block);
  ASSERT_EQ(zvGetUserX400Address(Short("00ABCDEF").data(), &block), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), sizeof(X400Address)), X400Image('b'));
  zvFreeMem(block);
  block = reinterpret_cast<X400Address*>(&block);
  EXPECT_EQ(zvGetUserX400Address(Short("00000001").data(), &block), 2);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(zvGetUserX400Address(Short("0001002").data(), &block), 2) << "same length required";
  // The RM types still search the X.400 directory.
  zv::frame::Session().MailType = 3;
  EXPECT_EQ(zvGetUserX400Address(Short("00000001").data(), &block), 2);
}

TEST_F(Directories, BadIndexAndDataFiles) {
  const std::string index = zvtest::ReadHostFile(Host("pkbx.x4i"));
  const std::string data = zvtest::ReadHostFile(Host("pkbx.x4a"));
  // The statuses are 0 for found, 1 for a file that is not there, 2 for an identifier with no
  // entry and 3 for contents that do not hold together. The look-up is for the second entry, so
  // the index cut at 28 + 13 + 5 bytes holds only 5 bytes of the wanted one.
  struct Case {
    const char* row;
    std::string index;  // "-" for none
    std::string data;
    int want;
  } cases[] = {
      {"whole", index, data, 0},
      {"index one byte too long", index + "x", data, 3},
      {"index cut in the header", index.substr(0, 20), data, 3},
      {"index cut in an entry", index.substr(0, 28 + 13 + 5), data, 3},
      {"count 0, header only", Index(0, ""), data, 2},
      {"index missing", "-", data, 1},
      {"data missing", index, "-", 1},
      {"offset past the data", Index(1, IndexEntry("00ABCDEF", 99999)), data, 3},
      {"data entry cut short", index, data.substr(0, sizeof(X400Address) + 100), 3},
      {"index entry claims 20 characters", Index(1, IndexEntry("00ABCDEF", 0).replace(0, 1, "\x14")), data, 2},
  };
  for (const Case& c : cases) {
    std::remove(Host("pkbx.x4i").c_str());
    std::remove(Host("pkbx.x4a").c_str());
    if (c.index != "-") Write("pkbx.x4i", c.index);
    if (c.data != "-") Write("pkbx.x4a", c.data);
    X400Address sentinel;
    // The sentinel's address tells a pointer the call never touched from the null of a failure and
    // the block of a success. It must not reach zvFreeMem, as it points to the stack.
    X400Address* block = &sentinel;
    OpenCounter count;
    int got = zvGetUserX400Address(Short("00ABCDEF").data(), &block);
    EXPECT_EQ(got, c.want) << c.row;
    EXPECT_EQ(block != nullptr, c.want == 0) << c.row << ": block handed out with status " << got;
    EXPECT_EQ(count.opens, count.closes) << c.row << ": a file left open";
    if (block != &sentinel) zvFreeMem(block);
  }
}

TEST_F(Directories, GatewayUserRecords) {
  zvkbxGatewayUserRecord* r = nullptr;
  ASSERT_EQ(zvGetLocalMHSUserName(Short("0001002A").data(), &r), 0);
  EXPECT_EQ(FromShort(r->name), "jnovak");
  EXPECT_EQ(FromShort(r->address), "Jan Novak") << "an MHS comment is not cut";
  zvFreeMem(r);
  ASSERT_EQ(zvGetLocalInternetUserName(Short("0001002A").data(), &r), 0);
  EXPECT_EQ(FromShort(r->address), "jan.novak") << "cut at the first comma";
  zvFreeMem(r);
  ASSERT_EQ(zvGetLocalInternetUserName(Short("00abcdef").data(), &r), 0);
  EXPECT_EQ(FromShort(r->address), "petr@firma.cz") << "cut at the first space";
  zvFreeMem(r);
  EXPECT_EQ(zvGetLocalInternetUserName(Short("00000009").data(), &r), 2);
  EXPECT_EQ(r, nullptr);

  // With the RM types the first entry answers for anyone, in both directories.
  for (int type : {3, 4}) {
    // Neither identifier below names the first entry: 00000009 is in no directory, and 00ABCDEF is
    // the second one, whose name would be ps, not jn.
    zv::frame::Session().MailType = static_cast<uint16_t>(type);
    ASSERT_EQ(zvGetLocalMHSUserName(Short("00000009").data(), &r), 0) << "type " << type;
    EXPECT_EQ(FromShort(r->name), "jnovak");
    zvFreeMem(r);
    ASSERT_EQ(zvGetLocalInternetUserName(Short("00ABCDEF").data(), &r), 0) << "type " << type;
    EXPECT_EQ(FromShort(r->name), "jn");
    zvFreeMem(r);
  }
  zv::frame::Session().MailType = 2;
  std::uint8_t* raw = nullptr;
  EXPECT_EQ(zv::users::FindGatewayUser("0001002A", &raw, 2), 1) << "unknown directory";
  std::remove(Host("pkbx.xma").c_str());
  EXPECT_EQ(zvGetLocalMHSUserName(Short("0001002A").data(), &r), 1) << "data file missing";
}

TEST_F(Directories, LongIdentifiersAreRefused) {
  // An index entry can never hold more than 8 characters; arguments beyond
  // 11 characters are refused before any file is read.
  for (std::size_t n : {11u, 12u, 255u}) {
    auto id = Short(std::string(n, '0'));
    X400Address sentinel;
    X400Address* block = &sentinel;
    zvkbxGatewayUserRecord* r = nullptr;
    // One counter spans all five look-ups, so a single open by any of them fails the check for
    // lengths above 11. At 11 only the answers are checked.
    OpenCounter count;
    EXPECT_EQ(zvGetUserX400Address(id.data(), &block), 2) << n;
    EXPECT_EQ(block, nullptr) << n;
    EXPECT_EQ(zvGetLocalMHSUserName(id.data(), &r), 2) << n;
    EXPECT_EQ(zvGetLocalInternetUserName(id.data(), &r), 2) << n;
    unsigned char out[256];
    EXPECT_EQ(FromShort(zvGetUserMHSAddress(id.data(), out)), "") << n;
    EXPECT_EQ(FromShort(zvGetUserInternetAddress(id.data(), out)), "") << n;
    if (n > 11) {
      EXPECT_EQ(count.opens, 0) << n;
    }
  }
}

TEST_F(Directories, InternetAddressText) {
  unsigned char out[256];
  EXPECT_EQ(FromShort(zvGetUserInternetAddress(Short("0001002A").data(), out)), "jan.novak")
      << "no pkbx.int: the default record has no domain";
  WriteInternetConfig("firma.cz");
  EXPECT_EQ(FromShort(zvGetUserInternetAddress(Short("0001002A").data(), out)), "jan.novak@firma.cz");
  {
    OpenCounter count;
    EXPECT_EQ(FromShort(zvGetUserInternetAddress(Short("00ABCDEF").data(), out)), "petr@firma.cz");
    for (const std::string& p : count.opened) EXPECT_EQ(p.find("pkbx.int"), std::string::npos) << p;
  }
  EXPECT_EQ(FromShort(zvGetUserInternetAddress(Short("00000003").data(), out)), "") << "empty address";
  EXPECT_EQ(FromShort(zvGetUserInternetAddress(Short("00000009").data(), out)), "") << "no entry";
  Write("pkbx.int", "short");
  EXPECT_EQ(FromShort(zvGetUserInternetAddress(Short("0001002A").data(), out)), "jan.novak")
      << "pkbx.int too short";

  // The longest composition is cut to 255 characters.
  Put(Directory::kInternet, "00000004", zvtool::GatewayUserRecordBytes("", std::string(128, 'u')));
  // 128 characters, the @ and 200 more make 329, beyond what one length byte can tell. The result
  // keeps the first 255, which leaves 126 characters of the domain.
  WriteInternetConfig(std::string(200, 'd'));
  EXPECT_EQ(FromShort(zvGetUserInternetAddress(Short("00000004").data(), out)),
            (std::string(128, 'u') + "@" + std::string(200, 'd')).substr(0, 255));
}

TEST_F(Directories, MhsAddressText) {
  SetGemShort(10216, 9, "DOMENA");
  struct Case {
    const char* row;
    int mail_type_code;
    // The rows give std::string an explicit length because the contents hold zero bytes, at which
    // a plain literal would end. Nine bytes are accepted: the length 6, POSTA1 and two zeros; with
    // eight the address comes out empty.
    std::string xmd;  // "-": no pkbx.xmd
    const char* id;
    std::string want;
  } cases[] = {
      {"LAN uses MHSDomain", 1, "-", "0001002A", "jnovak@DOMENA (Jan Novak)"},
      {"LAN, empty comment", 1, "-", "00ABCDEF", "psvoboda@DOMENA"},
      {"LAN, no entry", 1, "-", "00000009", ""},
      {"RM without pkbx.xmd", 3, "-", "0001002A", ""},
      {"RM with pkbx.xmd", 3, std::string("\x06POSTA1\0\0", 9), "0001002A", "jnovak@POSTA1 (Jan Novak)"},
      {"RMV, empty comment", 4, std::string("\x06POSTA1\0\0", 9), "00ABCDEF", "psvoboda@POSTA1"},
      {"RM, pkbx.xmd too short", 3, std::string("\x06POSTA1\0", 8), "0001002A", ""},
      {"RM, empty MHS name", 3, std::string(9, '\0'), "0001002A", ""},
  };
  for (const Case& c : cases) {
    // Code 4 here still leads to psvoboda for 00ABCDEF, while in GatewayUserRecords a
    // Session().MailType of 4 gave the first entry to everyone.
    SetMailTypeCode(c.mail_type_code);
    std::remove(Host("pkbx.xmd").c_str());
    if (c.xmd != "-") Write("pkbx.xmd", c.xmd);
    unsigned char out[256];
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(FromShort(zvGetUserMHSAddress(Short(c.id).data(), out)), c.want) << c.row;
  }
#ifndef _WIN32
  // The tool's MHS name (its writer replaces the file under its turn, which
  // Windows refuses).
  std::string error;
  ASSERT_TRUE(zvtool::PutMhsName(kFolder, "PRAHA", error)) << error;
  SetMailTypeCode(3);
  unsigned char out[256];
  EXPECT_EQ(FromShort(zvGetUserMHSAddress(Short("00ABCDEF").data(), out)), "psvoboda@PRAHA");
#endif
}

TEST_F(Directories, InternetConfig) {
  void* block = &block;
  ASSERT_EQ(zvReadInternetConfig(&block), 0) << "default record";
  auto* c = static_cast<const std::uint8_t*>(block);
  // With no pkbx.int the call hands out a built-in record: bytes 0 to 671 are 1, 690 is 8, 692 to
  // 699 are 0xFF, 700 is 1 and the rest 0. ASSERT stops at the first wrong byte, so one shift does
  // not report the whole tail.
  for (std::size_t i = 0; i < ZVKBX_INTERNET_CONFIG_SIZE; ++i) {
    std::uint8_t want = i < 672 ? 1 : 0;
    if (i == 690) want = 8;
    if (i >= 692 && i < 700) want = 0xFF;
    if (i == 700) want = 1;
    ASSERT_EQ(c[i], want) << "default byte " << i;
  }
  zvFreeMem(block);

  WriteInternetConfig("firma.cz");
  ASSERT_EQ(zvReadInternetConfig(&block), 0);
  EXPECT_EQ(std::string(static_cast<char*>(block), ZVKBX_INTERNET_CONFIG_SIZE), zvtest::ReadHostFile(Host("pkbx.int")))
      << "handed over as read";
  zvFreeMem(block);

  // Unlike zvReadInternetConfig, this loader turns the three texts into zero-terminated strings in
  // place: firma.cz then starts at 956, where its length byte was. The filler behind each text
  // shows that the terminator really is written.
  std::uint8_t* loaded = nullptr;
  ASSERT_EQ(zv::users::LoadInternetConfig(&loaded), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(loaded + 956), "firma.cz");
  EXPECT_STREQ(reinterpret_cast<char*>(loaded + 1468), "abc");
  EXPECT_STREQ(reinterpret_cast<char*>(loaded + 1532), "");
  zvFreeMem(loaded);

  Write("pkbx.int", std::string(ZVKBX_INTERNET_CONFIG_SIZE - 1, '\0'));
  block = &block;
  EXPECT_EQ(zvReadInternetConfig(&block), 1) << "one byte short";
  EXPECT_EQ(block, nullptr);
  std::remove(Host("pkbx.int").c_str());
  // A missing file gives the default record and status 0, as at the start of this test. The folder
  // makes the name exist without being a readable file, and that has to be status 1.
  std::filesystem::create_directory(Host("pkbx.int"));
  EXPECT_EQ(zvReadInternetConfig(&block), 1) << "a folder is no missing file";
}

}  // namespace
