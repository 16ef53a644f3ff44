// The NetWare services through a real NWKBX.dll called by ordinal: the
// test's own (nwkbx/), beside the test program, on a bindery file of a
// few objects, broadcasts appended to a file. The library loads the DLL at
// its first NetWare call, so nothing here installs a services table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/gem_record.h"
#include "delivery/fixtures.h"
#include "frame/session.h"
#include "zvkbx/zvkbx.h"

namespace {

std::vector<unsigned char> Short(const std::string& text) {
  std::vector<unsigned char> out(256, 0);
  out[0] = static_cast<unsigned char>(text.size());
  std::memcpy(out.data() + 1, text.data(), text.size());
  return out;
}
std::string FromShort(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// ALICE logged in (groups STAFF and MailAdmins), BOB, CAROL with 40 groups
// (Late in the second segment of 32), the file server MAILSRV.
std::string BinderyText() {
  std::string t =
      "# the test bindery\n"
      "server MAILSRV\n"
      "connection 7\n"
      "login 10001\n"
      "object 10001|1|ALICE|tulip|Alice Novak|20001,20002\n"
      "object 10002|1|BOB|rose|Bob Dvorak|\n"
      "object 20001|2|STAFF|||\n"
      "object 20002|2|MailAdmins|||\n"
      "object 20100|2|Late|||\n"
      "object 40001|4|MAILSRV|||\n";
  std::string carol = "object 10003|1|CAROL|lily|Carol Svoboda|";
  for (int i = 1; i <= 39; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "object %x|2|GRP%02d|||\n", 0x30000 + i, i);
    t += line;
    std::snprintf(line, sizeof line, "%x,", 0x30000 + i);
    carol += line;
  }
  return t + carol + "20100\n";
}

class DllBindery : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof tmp, tmp), 0u);
    folder = std::string(tmp) + "zvkbx-nwkbx-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    bindery = folder + "\\bindery.txt";
    messages = folder + "\\messages.txt";
    std::ofstream(bindery, std::ios::binary) << BinderyText();
    DeleteFileA(messages.c_str());
    SetEnvironmentVariableA("NWKBX_BINDERY", bindery.c_str());
    SetEnvironmentVariableA("NWKBX_MESSAGES", messages.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA("NWKBX_BINDERY", nullptr);
    SetEnvironmentVariableA("NWKBX_MESSAGES", nullptr);
    DeleteFileA(bindery.c_str());
    DeleteFileA(messages.c_str());
    RemoveDirectoryA(folder.c_str());
  }
  std::string folder, bindery, messages;
};

TEST_F(DllBindery, UserConnectionObjectsAndPasswords) {
  unsigned char buf[256];
  uint32_t id = 0;
  EXPECT_EQ(zvNetStartGetMyUserID(&id), 0);
  EXPECT_EQ(id, 0x10001u);
  EXPECT_EQ(zvGetMyUserID(), 0x10001u);
  EXPECT_EQ(zvGetMyConnNo(), 7);
  EXPECT_EQ(FromShort(zvGetMyUserNameProc(buf)), "ALICE");
  EXPECT_EQ(FromShort(zvGetBinderyObjectName(0x20002, buf)), "MailAdmins");
  EXPECT_EQ(zvGetBinderyObjectID(Short("bob").data()), 0x10002u);
  EXPECT_EQ(zvVerifyBinderyObjectPassword(Short("ALICE").data(), Short("tulip").data()), 0);
  EXPECT_EQ(zvVerifyBinderyObjectPassword(Short("ALICE").data(), Short("rose").data()), 0xFF);
  EXPECT_EQ(zvFullUserName(Short("carol").data(), buf), 0);
  EXPECT_EQ(FromShort(buf), "Carol Svoboda");
  EXPECT_EQ(zvIsNetWareFileServer(Short("mailsrv").data()), 1);
  EXPECT_EQ(zvIsNetWareFileServer(Short("BOB").data()), 0);

  zvkbxObjectSearch rec{};
  rec.id = 0xFFFFFFFF;
  std::string users;
  while (zvFindNextObject(Short("*").data(), 1, &rec) == 0) users += FromShort(rec.name) + ";";
  EXPECT_EQ(users, "ALICE;BOB;CAROL;");

  // Nobody logged in: the Novell form of the name is "?".
  std::ofstream(bindery, std::ios::binary | std::ios::trunc) << "server MAILSRV\n";
  EXPECT_EQ(FromShort(zvGetMyUserNameProc(buf)), "");
  EXPECT_EQ(FromShort(zvGetNovellUserNameProc(buf)), "?");
}

TEST_F(DllBindery, GroupsAcrossSegments) {
  struct Case {
    const char* user;
    const char* group;
    int want;
  } cases[] = {
      {"ALICE", "staff", 1}, {"ALICE", "Late", 0}, {"CAROL", "GRP05", 1},
      {"CAROL", "late", 1},  // the second segment
      {"CAROL", "Nowhere", 0}, {"NOBODY", "STAFF", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zvIsUserInGroup(Short(c.user).data(), Short(c.group).data()), c.want) << c.user << " in " << c.group;
}

TEST_F(DllBindery, BroadcastsReachTheMessagesFile) {
  EXPECT_EQ(zvSendBroadcastMessageByName(Short("BOB").data(), Short("new mail").data()), 0);
  EXPECT_EQ(zvSendBroadcastMessageByID(0x10003, Short("receipt").data()), 0);
  EXPECT_NE(zvSendBroadcastMessageByID(0xBAD, Short("lost").data()), 0);
  EXPECT_EQ(ReadFile(messages), "BOB\tnew mail\n#10003\treceipt\n");
}

// The user registry asks the bindery for the name of an ordinary user
// when the post office is on NetWare (mail type NET, a post office folder
// in the server/volume form).
TEST_F(DllBindery, UserNameOfANetWareUser) {
  std::vector<std::uint8_t> gem(zv::config::kExtGemSize, 0);
  zv::config::Put(gem.data(), zv::config::kGemMailTypeCode, std::uint8_t{0});
  zv::config::PutText(gem.data(), zv::config::ShortField{0, 256}, "SRV/SYS:MAIL");
  zv::frame::Session().extGEM = gem.data();
  unsigned char out[256];
  EXPECT_EQ(zvGetUserName(out, Short("00010001").data()), 1);
  EXPECT_EQ(FromShort(out), "ALICE");
  EXPECT_EQ(zvGetUserName(out, Short("0BADBAD0").data()), 0);
  zv::frame::Session().extGEM = nullptr;
}

// A receipt on a post office of mail type NET tells the sender by a
// broadcast to the sender's bindery object, through the DLL's entry of
// ordinal 11, in seven bits; no notice file is written.
struct DllReceipt : zvtest::PostOfficeTest {
  void SetUp() override {
    zvtest::PostOfficeTest::SetUp();
    bindery = dir.host + "\\bindery.txt";
    messages = dir.host + "\\messages.txt";
    std::ofstream(bindery, std::ios::binary) << BinderyText();
    SetEnvironmentVariableA("NWKBX_BINDERY", bindery.c_str());
    SetEnvironmentVariableA("NWKBX_MESSAGES", messages.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA("NWKBX_BINDERY", nullptr);
    SetEnvironmentVariableA("NWKBX_MESSAGES", nullptr);
    zvtest::PostOfficeTest::TearDown();
  }
  std::string bindery, messages;
};

TEST_F(DllReceipt, NetReceiptBroadcastsToTheSender) {
  zv::frame::Session().MailType = zv::config::kMailNET;
  std::filesystem::create_directories(dir.host + "/post/00010002");
  ZAS p{};
  p.Odesilatel = zvtest::Participant('L', "Bob", "00010002", "PRAHA");
  p.Adresat = zvtest::Participant('L', "Ji\xFD\xA1", "0000002A", "PRAHA");  // r and i with diacritics
  p.CisloZasilky = 0x500;
  p.Vytvoreno = 0x2B8C6A21u;
  p.Priznaky = ZAS_FLAG_NOTICE;
  zvtest::PutShort(p.Predmet, "Pozdrav");
  EXPECT_EQ(zvZapisPrijetiDoPOTu(&p, 0, 0, Short("C:\\in").data()), 0);
  EXPECT_EQ(ReadFile(messages), "#10002\tJiri has just confirmed reception of message 'Pozdrav'\n");
  EXPECT_FALSE(zvtest::HostFileExists(dir.host + "/post/00010002/pkbx.msg"));

  // A sender the bindery does not know: the broadcast reaches nobody, and
  // the receipt is still recorded.
  std::filesystem::create_directories(dir.host + "/post/00000BAD");
  p.Odesilatel = zvtest::Participant('L', "Nobody", "00000BAD", "PRAHA");
  EXPECT_EQ(zvZapisPrijetiDoPOTu(&p, 0, 0, Short("C:\\in").data()), 0);
  EXPECT_EQ(ReadFile(messages), "#10002\tJiri has just confirmed reception of message 'Pozdrav'\n");
}

TEST(DllWithoutBindery, AnswersAsWithoutNetWare) {
  SetEnvironmentVariableA("NWKBX_BINDERY", nullptr);
  unsigned char buf[256];
  uint32_t id = 0;
  EXPECT_EQ(zvNetStartGetMyUserID(&id), 2);
  EXPECT_EQ(zvGetMyUserID(), 0u);
  EXPECT_EQ(FromShort(zvGetMyUserNameProc(buf)), "");
  EXPECT_EQ(zvIsNetWareFileServer(Short("MAILSRV").data()), 0);
}

}  // namespace
