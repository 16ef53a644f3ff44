// The user registry: pkbx.usr, pkbx.ses and pkbx.acc.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "codedfile/password_seal.h"
#include "config/gem_record.h"
#include "fake_bindery.h"
#include "frame/session.h"
#include "frame/site_settings.h"
#include "writers/registry_writer.h"
#include "start_folder_fixture.h"
#include "zvkbx/users.h"

using zvtest::FromShort;
using zvtest::OpenCounter;
using zvtest::Short;
using zvtool::SUserEntry;

namespace {

// A pkbx.usr record whose identifier text is given as stored (any case).
std::string UsrRecord(const std::string& id_text) {
  // All 256 bytes start as zero and only two fields are filled, the name at 0 and the identifier
  // at 49.
  std::string r(256, '\0');
  std::uint8_t s[256] = {};
  s[0] = static_cast<std::uint8_t>(id_text.size());
  std::memcpy(s + 1, id_text.data(), id_text.size());
  zv::codedfile::ScrambleText(s);
  // Nine bytes are the length byte and eight characters, so id_text has to be eight characters
  // long, as "0001002A" is.
  std::memcpy(r.data() + 49, s, 9);
  std::uint8_t t[256] = {5, 'a', 'l', 'i', 'c', 'e'};
  zv::codedfile::ScrambleText(t);
  std::memcpy(r.data(), t, 6);
  return r;
}

class Registry : public zvtest::StartFolder {};

// The results are 0 for found, 1 for a file read to its end without a match, -1 when pkbx.usr is
// missing or a folder, and -2 when a partial record is met before a match. Identifier 1 gives 0
// even without the file, so the first checks need a start folder that is still empty.
TEST_F(Registry, IsUserInMail) {
  EXPECT_EQ(zvIsUserInMail(1), 0) << "identifier 1 without pkbx.usr";
  EXPECT_EQ(zvIsUserInMail(0x0001002A), -1) << "pkbx.usr missing";
  std::filesystem::create_directory(Host("pkbx.usr"));
  EXPECT_EQ(zvIsUserInMail(0x0001002A), -1) << "pkbx.usr is a folder";
  std::filesystem::remove(Host("pkbx.usr"));

  const std::string two = UsrRecord("0001002A") + UsrRecord("00abcdef");
  std::string many;  // 100 records: reads cross the reader's buffer
  for (int i = 0; i < 100; ++i) {
    // Room for eight digits and the closing zero: i = 99 gives 0x563, stored as "00000563".
    char id[9];
    std::snprintf(id, sizeof id, "%08X", 0x500 + i);
    many += UsrRecord(id);
  }
  // A match ends the search, so what follows it has no effect. Two records and 100 bytes make 612:
  // 0x00ABCDEF is matched in bytes 256 to 511 and gives 0, while 0x12345678 runs on into the
  // 100-byte rest and gives -2. Among the 100 records 0x563 is the last identifier and 0x564 the
  // first one absent.
  struct Case {
    const char* row;
    std::string file;
    uint32_t id;
    int want;
  } cases[] = {
      {"first record", two, 0x0001002A, 0},
      {"stored in lower case", two, 0x00ABCDEF, 0},
      {"not there", two, 0x12345678, 1},
      {"empty file", "", 0x0001002A, 1},
      {"found before a partial record", two + std::string(100, 'x'), 0x00ABCDEF, 0},
      {"partial record before the end", two + std::string(100, 'x'), 0x12345678, -2},
      {"only a partial record", std::string(255, '\0'), 0x0001002A, -2},
      {"identifier 1 with a file", two, 1, 0},
      {"last of 100 records", many, 0x500 + 99, 0},
      {"after 100 records", many, 0x500 + 100, 1},
      {"partial record after 100", many + "x", 0x500 + 100, -2},
  };
  for (const Case& c : cases) {
    Write("pkbx.usr", c.file);
    // A new counter in each row starts again from zero, and it is made after Write so that the
    // counts belong to the lookup.
    OpenCounter count;
    int got = zvIsUserInMail(c.id);
    EXPECT_EQ(got, c.want) << c.row;
    EXPECT_EQ(count.opens, count.closes) << c.row << ": a file left open";
  }
}

// The tool's writer replaces pkbx.usr while its turn holds the file open,
// which Windows refuses.
#ifndef _WIN32
TEST_F(Registry, WriterRecordsAreFound) {
  bool added = false;
  std::string error;
  ASSERT_TRUE(zvtool::AddToUserList(kFolder, 0x00C0FFEE, "carol", added, error)) << error;
  EXPECT_TRUE(added);
  // The literal is the same number as before and only the name differs, so the identifier alone
  // marks a duplicate. A duplicate is no error: the call returns true and sets added back to
  // false.
  ASSERT_TRUE(zvtool::AddToUserList(kFolder, 0x00c0ffee, "again", added, error)) << error;
  EXPECT_FALSE(added) << "registered twice";
  EXPECT_EQ(zvtest::ReadHostFile(Host("pkbx.usr")).size(), 256u);
  EXPECT_EQ(zvIsUserInMail(0x00C0FFEE), 0);
  EXPECT_EQ(zvIsUserInMail(0x00C0FFEF), 1);
}
#endif

class MailboxDirectory : public zvtest::StartFolder {
 protected:
  // StartFolder prepares the folder and the session in its constructor, so files can be written
  // here without calling a base SetUp. ALICE is in pkbx.acc alone, which lets the tests tell which
  // file was searched.
  void SetUp() override {
    Write("pkbx.ses", zvtool::SUserFileBytes({{"POSTA", "S0000001", "Posta Praha"},
                                              {"Sklad", "S0000002", "Sklad Brno"}}));
    Write("pkbx.acc", zvtool::SUserFileBytes({{"ALICE", "0001002A", "Alice Novak"}}));
  }
};

TEST_F(MailboxDirectory, NameToIdentifierAndBack) {
  unsigned char out[256];
  std::memset(out, 0xAA, sizeof out);
  // Planted so that the check after the lookup shows it replaced by the full name of the record
  // found.
  zv::frame::SetField(zv::frame::Session().UserFullName, "old name");
  EXPECT_EQ(zvGetSUserID(Short("sklad").data(), out, 1), 0);
  EXPECT_EQ(FromShort(out), "S0000002");
  EXPECT_STREQ(zv::frame::Session().UserFullName, "Sklad Brno");

  EXPECT_EQ(zvGetSUserID(Short("ALICE").data(), out, 1), 1) << "not in pkbx.ses";
  // 0x100 has a low byte of 0 and so searches pkbx.acc, where ALICE is.
  EXPECT_EQ(zvGetSUserID(Short("ALICE").data(), out, 0x100), 0) << "only the low byte chooses pkbx.ses";
  EXPECT_EQ(zvGetSUserID(Short("alice").data(), out, 0), 0);
  EXPECT_EQ(FromShort(out), "0001002A");

  EXPECT_EQ(zvGetSUserID(Short("SKLA").data(), out, 1), 1) << "a prefix is another name";
  EXPECT_EQ(zvGetSUserID(Short("SKLADY").data(), out, 1), 1);

  std::memset(out, 0xAA, sizeof out);
  EXPECT_EQ(zvGetSUserName(out, Short("s0000001").data(), 1), 0);
  EXPECT_EQ(FromShort(out), "POSTA");
  // The refill leaves 0xAA in the length byte, so the 0 expected below has to be written by the
  // failed call itself.
  std::memset(out, 0xAA, sizeof out);
  zv::frame::SetField(zv::frame::Session().UserFullName, "kept");
  EXPECT_EQ(zvGetSUserName(out, Short("S0000009").data(), 1), 1);
  EXPECT_EQ(out[0], 0) << "empty when not found";
  EXPECT_STREQ(zv::frame::Session().UserFullName, "kept");
}

TEST_F(MailboxDirectory, BadFiles) {
  // POSTA stands third, so a hit has to step over two records. The file is 122 + 3 * 72 = 338
  // bytes long.
  const std::string good = zvtool::SUserFileBytes(
      {{"A", "S1", "a"}, {"B", "S2", "b"}, {"POSTA", "S0000001", "Posta"}});
  // Works on a copy, so good stays intact and a row differs from it in one byte. Byte 21 is the
  // last of the 15 signature characters that begin at 7. Byte 120 holds the count, and a 4 there
  // calls for 410 bytes where 338 exist.
  auto with = [&](std::size_t at, char value) {
    std::string s = good;
    s[at] = value;
    return s;
  };
  // 3 stands for an incomplete 122-byte header, 4 for a header or file size that does not fit, and
  // 1 for a well-formed file without the name.
  struct Case {
    const char* row;
    std::string file;
    int want;
  } cases[] = {
      {"header cut short", good.substr(0, 121), 3},
      {"one byte too many", good + "x", 4},
      {"one byte too few", good.substr(0, good.size() - 1), 4},
      {"format byte 2", with(0, 2), 4},
      {"version 2.01", with(5, '1'), 4},
      {"signature changed", with(21, '?'), 4},
      {"count 0, header only", zvtool::SUserFileBytes({}), 1},
      {"count says 4", with(120, 4), 4},
      {"whole", good, 0},
  };
  for (const Case& c : cases) {
    Write("pkbx.ses", c.file);
    unsigned char out[256];
    OpenCounter count;
    EXPECT_EQ(zvGetSUserID(Short("POSTA").data(), out, 1), c.want) << c.row;
    EXPECT_EQ(zvGetSUserName(out, Short("S0000001").data(), 1), c.want) << c.row;
    EXPECT_EQ(count.opens, count.closes) << c.row << ": a file left open";
  }
  std::remove(Host("pkbx.ses").c_str());
  unsigned char out[256];
  EXPECT_EQ(zvGetSUserID(Short("POSTA").data(), out, 1), 2) << "missing file";
}

TEST_F(MailboxDirectory, LengthBytesBeyondTheirFields) {
  std::string file = zvtool::SUserFileBytes({{"LONGID", "S0000003", "Full"}, {"POSTA", "S0000001", "P"}});
  file[122 + 31] = static_cast<char>(200);  // identifier of the first record claims 200 characters
  // Records are 72 bytes long, so this is the first byte of the second one.
  file[122 + 72] = static_cast<char>(31);   // name of the second claims 31 of a 30-character field
  Write("pkbx.ses", file);
  unsigned char out[256];
  std::memset(out, 0xAA, sizeof out);
  EXPECT_EQ(zvGetSUserID(Short("LONGID").data(), out, 1), 0);
  EXPECT_EQ(out[0], 8) << "cut to the field";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), 8), "S0000003");
  EXPECT_EQ(out[9], 0xAA) << "nothing copied past the field";
  // The bad length spoils only its own record: the result is 1, not the 4 of a malformed file.
  EXPECT_EQ(zvGetSUserID(Short("POSTA").data(), out, 1), 1) << "an impossible name never matches";
}

TEST_F(MailboxDirectory, SignatureIsASiteSetting) {
  std::string site = dir.host + "/site.txt";
  zvtest::WriteHostFile(site, "users.registry_signature = \"OUR OWN SIGNATU\"\n");
  ASSERT_EQ(zv::site::Reload(site.c_str()), 0);
  unsigned char out[256];
  EXPECT_EQ(zvGetSUserID(Short("POSTA").data(), out, 1), 4) << "file of the default signature";
  // Writer and reader both follow the setting now in force, so the same lookup that gave 4
  // succeeds once the file is written again.
  Write("pkbx.ses", zvtool::SUserFileBytes({{"POSTA", "S0000001", "Posta"}}));
  EXPECT_EQ(zvGetSUserID(Short("POSTA").data(), out, 1), 0);
  EXPECT_EQ(std::string(zvtest::ReadHostFile(Host("pkbx.ses")).substr(7, 15)), "OUR OWN SIGNATU");
  zv::site::Reload("");
}

// Here 1 means found and 0 not found, the reverse of zvGetSUserID. The bindery_calls column shows
// the route taken: on NET an identifier such as "00010001" goes to the bindery only if the post
// office has a forward slash. With its spaces skipped, " 1 0002" reads as 0x10002, which is BOB.
TEST_F(MailboxDirectory, GetUserName) {
  zvtest::FakeBindery b;
  zvtest::LoadBinderyFixture(b);
  struct Case {
    const char* row;
    int mail_type;
    const char* post_office;
    const char* id;
    int want;
    std::string name;
    int bindery_calls;
  } cases[] = {
      {"LAN, S identifier from pkbx.ses", 1, "F:\\MAIL\\", "S0000001", 1, "POSTA", 0},
      {"LAN, other identifier from pkbx.acc", 1, "F:\\MAIL\\", "0001002a", 1, "ALICE", 0},
      {"LAN, SM is not an S identifier", 1, "F:\\MAIL\\", "SM000001", 0, "", 0},
      {"LAN, unknown", 1, "SRV/SYS:MAIL", "00010001", 0, "", 0},
      {"NET, S identifier from pkbx.ses", 0, "SRV/SYS:MAIL", "s0000002", 1, "Sklad", 0},
      {"NET, no slash: no bindery", 0, "F:\\MAIL\\", "00010001", 0, "", 0},
      {"NET, bindery user", 0, "SRV/SYS:MAIL", "00010001", 1, "ALICE", 1},
      {"NET, bindery, spaces skipped", 0, "SRV/SYS:MAIL", " 1 0002", 1, "BOB", 1},
      {"NET, unknown bindery object", 0, "SRV/SYS:MAIL", "0BADBAD0", 0, "", 1},
      {"NET, pkbx.acc not asked", 0, "SRV/SYS:MAIL", "0001002A", 0, "", 1},
  };
  for (const Case& c : cases) {
    SetMailTypeCode(c.mail_type);
    SetGemShort(0, 256, c.post_office);
    // The fake bindery is shared by the rows, so its call count has to be cleared for each.
    b.object_name_calls = 0;
    unsigned char out[256];
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(zvGetUserName(out, Short(c.id).data()), c.want) << c.row;
    EXPECT_EQ(FromShort(out), c.name) << c.row;
    EXPECT_EQ(b.object_name_calls, c.bindery_calls) << c.row;
  }
}

TEST_F(MailboxDirectory, GetUserNameWithoutNetWareOrConfiguration) {
  unsigned char out[256];
  SetMailTypeCode(0);
  SetGemShort(0, 256, "SRV/SYS:MAIL");
  EXPECT_EQ(zvGetUserName(out, Short("00010001").data()), 0) << "no NetWare installed";
  EXPECT_EQ(out[0], 0);
  // The identifier is in pkbx.acc, which type NET does not ask, so finding ALICE shows that a null
  // record is not treated as NET.
  zv::frame::Session().extGEM = nullptr;
  EXPECT_EQ(zvGetUserName(out, Short("0001002A").data()), 1) << "no GEM: the files answer";
  EXPECT_EQ(FromShort(out), "ALICE");
}

}  // namespace
