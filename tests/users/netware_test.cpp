// The NetWare wrappers against the "no NetWare" services and against a
// fake bindery.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_bindery.h"
#include "support/test_env.h"
#include "zvkbx/users.h"

using zvtest::FromShort;
using zvtest::Short;

namespace {

// A length byte of 0xAA reads as 170 characters, so a call that writes nothing cannot pass for one
// that answers with an empty text.
struct Sentinel {
  unsigned char buf[256];
  Sentinel() { std::memset(buf, 0xAA, sizeof buf); }
};

// Services of the tables below: the library calls them by its calling
// convention, so they are named functions rather than lambdas.
unsigned char* ZVKBX_CALL NameOfObjectOne(unsigned char* out) { return zvGetBinderyObjectName(1, out); }
int32_t ZVKBX_CALL ConnectionFortyTwo() { return 42; }
// One group, 0x00000009, and always another segment to come.
int32_t ZVKBX_CALL EndlessSegments(const char*, uint16_t, uint32_t, const char*, uint8_t* value, uint8_t* more,
                                   uint8_t*) {
  std::memset(value, 0, ZVKBX_NETWARE_SEGMENT_SIZE);
  // Identifiers are stored high byte first, so the 9 goes into the last byte of the first slot.
  value[3] = 9;
  *more = 1;
  return 0;
}
int32_t ZVKBX_CALL NameIsOther(uint32_t, char* name) {
  std::strcpy(name, "OTHER");
  return 0;
}

TEST(NoNetWare, EveryServiceAnswersAsAnAbsentNetwork) {
  // The installed services are state shared by the whole process, so the table is reset here
  // instead of relying on the order of tests.
  zvkbxSetNetWareServices(nullptr);
  uint32_t id = 0x12345678;
  EXPECT_EQ(zvNetStartGetMyUserID(&id), 2);
  EXPECT_EQ(zvTestNaNovell(), 2);
  EXPECT_EQ(zvGetMyUserID(), 0u);
  EXPECT_EQ(zvGetMyConnNo(), 0);
  uint32_t conn = 5;
  Sentinel user, server;
  EXPECT_EQ(zvGetMyConnInfo(&id, &conn, user.buf, reinterpret_cast<char*>(server.buf)), ZVKBX_NO_NETWARE);
  EXPECT_EQ(user.buf[0], 0) << "user name left empty";
  EXPECT_EQ(server.buf[0], 0) << "server name left empty";

  struct NameCase {
    const char* row;
    unsigned char*(ZVKBX_CALL* call)(unsigned char*);
    std::string want;
  } names[] = {
      {"zvGetMyUserNameProc", zvGetMyUserNameProc, ""},
      {"zvGetNovellUserNameProc", zvGetNovellUserNameProc, "?"},
      {"zvGetBinderyObjectName", NameOfObjectOne, ""},
  };
  for (const NameCase& c : names) {
    Sentinel s;
    EXPECT_EQ(c.call(s.buf), s.buf) << c.row;
    EXPECT_EQ(FromShort(s.buf), c.want) << c.row << " got \"" << FromShort(s.buf) << "\"";
  }

  auto alice = Short("ALICE"), pw = Short("tulip"), msg = Short("hello"), srv = Short("MAILSRV");
  EXPECT_NE(zvVerifyBinderyObjectPassword(alice.data(), pw.data()), 0);
  EXPECT_EQ(zvSendBroadcastMessageByName(alice.data(), msg.data()), ZVKBX_NO_NETWARE);
  EXPECT_EQ(zvSendBroadcastMessageByID(0x00010001, msg.data()), ZVKBX_NO_NETWARE);
  EXPECT_EQ(zvGetBinderyObjectID(alice.data()), 0u);
  EXPECT_EQ(zvNWAttachToFileServer(srv.data()), ZVKBX_NO_NETWARE);
  EXPECT_EQ(zvNWDetachFromFileServer(7), ZVKBX_NO_NETWARE);
  EXPECT_EQ(zvIsNetWareFileServer(srv.data()), 0);
  EXPECT_EQ(zvIsUserInGroup(alice.data(), Short("STAFF").data()), 0);

  Sentinel full;
  EXPECT_EQ(zvFullUserName(alice.data(), full.buf), ZVKBX_NO_NETWARE);
  EXPECT_EQ(full.buf[0], 0);

  zvkbxObjectSearch rec;
  // The fill shows whether the failed search writes to the record. 0xFFFFFFFF in id asks for the
  // first object, and it has to survive the failure too.
  std::memset(&rec, 0x55, sizeof rec);
  rec.id = 0xFFFFFFFF;
  EXPECT_EQ(zvFindNextObject(Short("*").data(), 1, &rec), ZVKBX_NO_NETWARE);
  EXPECT_EQ(rec.id, 0xFFFFFFFFu);
  EXPECT_EQ(rec.name[0], 0x55) << "record changed on failure";

  // Starting from 99 makes it visible that the failed call sets the count to 0.
  uint32_t count = 99, list[ZVKBX_NETWARE_MAX_CONNECTIONS];
  EXPECT_EQ(zvGetObjectConnections(alice.data(), &count, list), ZVKBX_NO_NETWARE);
  EXPECT_EQ(count, 0u);

  uint8_t when[7] = {9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(zvGetFileServerDateAndTime(when), ZVKBX_NO_NETWARE);
}

TEST(NoNetWare, NullEntriesOfAnInstalledTableKeepTheAbsentAnswer) {
  // All entries start out null and only GetConnectionNumber is filled in. The table is a local, so
  // the services are set back to null before the test ends.
  zvkbxNetWareServices t{};
  t.GetConnectionNumber = ConnectionFortyTwo;
  zvkbxSetNetWareServices(&t);
  EXPECT_EQ(zvGetMyConnNo(), 42);
  EXPECT_EQ(zvTestNaNovell(), 2);
  Sentinel s;
  EXPECT_EQ(FromShort(zvGetNovellUserNameProc(s.buf)), "?");
  zvkbxSetNetWareServices(nullptr);
  EXPECT_EQ(zvGetMyConnNo(), 0);
}

// Each test gets a bindery of its own: building the member b installs the fake services, SetUp
// fills the objects, and the destructor of b takes the services out again even when an assertion
// ends the test early.
class Bindery : public ::testing::Test {
 protected:
  void SetUp() override { zvtest::LoadBinderyFixture(b); }
  zvtest::FakeBindery b;
};

TEST_F(Bindery, ConnectionAndUser) {
  uint32_t id = 0;
  EXPECT_EQ(zvNetStartGetMyUserID(&id), 0);
  EXPECT_EQ(id, 0x00010001u);
  EXPECT_EQ(zvTestNaNovell(), 0);
  EXPECT_EQ(zvGetMyUserID(), 0x00010001u);
  EXPECT_EQ(zvGetMyConnNo(), 7);

  uint32_t conn = 0;
  unsigned char user[ZVKBX_NETWARE_CONN_TEXT_SIZE];
  char server[ZVKBX_NETWARE_CONN_TEXT_SIZE];
  EXPECT_EQ(zvGetMyConnInfo(&id, &conn, user, server), 0);
  EXPECT_EQ(FromShort(user), "ALICE");
  EXPECT_STREQ(server, "MAILSRV");
  EXPECT_EQ(conn, 7u);

  Sentinel s;
  EXPECT_EQ(FromShort(zvGetMyUserNameProc(s.buf)), "ALICE");
  EXPECT_EQ(FromShort(zvGetNovellUserNameProc(s.buf)), "ALICE");

  // Nobody logged in: the plain name is empty, the Novell variant "?".
  b.logged_in = 0;
  EXPECT_EQ(zvTestNaNovell(), 2);
  EXPECT_EQ(FromShort(zvGetMyUserNameProc(s.buf)), "");
  EXPECT_EQ(FromShort(zvGetNovellUserNameProc(s.buf)), "?");
  // This status comes through whole, while the password check in the next test passes on only the
  // low byte.
  EXPECT_EQ(zvGetMyConnInfo(&id, &conn, user, server), 0x88FF);
}

TEST_F(Bindery, ObjectsNamesAndPasswords) {
  Sentinel s;
  EXPECT_EQ(FromShort(zvGetBinderyObjectName(0x00020002, s.buf)), "MailAdmins");
  EXPECT_EQ(FromShort(zvGetBinderyObjectName(0x0BADBAD0, s.buf)), "") << "unknown object";
  EXPECT_EQ(zvGetBinderyObjectID(Short("bob").data()), 0x00010002u);
  EXPECT_EQ(zvGetBinderyObjectID(Short("NOBODY").data()), 0u);

  EXPECT_EQ(zvVerifyBinderyObjectPassword(Short("ALICE").data(), Short("tulip").data()), 0);
  EXPECT_EQ(b.last_password, "tulip");
  EXPECT_EQ(zvVerifyBinderyObjectPassword(Short("ALICE").data(), Short("rose").data()), 0xFF)
      << "low byte of 0x89FF";

  EXPECT_EQ(zvFullUserName(Short("alice").data(), s.buf), 0);
  EXPECT_EQ(FromShort(s.buf), "Alice Novak");
  EXPECT_EQ(b.last_property, "IDENTIFICATION");
  EXPECT_EQ(b.last_property_type, 1);
  std::memset(s.buf, 0xAA, sizeof s.buf);
  // The property read fails with 0x89FC for an unknown object. The buffer was refilled with 0xAA
  // just before, so the 0 has to come from this call and not from the earlier success.
  EXPECT_NE(zvFullUserName(Short("NOBODY").data(), s.buf), 0);
  EXPECT_EQ(s.buf[0], 0) << "failed look-up leaves the name empty";
}

TEST_F(Bindery, ScanWalksObjectsOfOneType) {
  zvkbxObjectSearch rec{};
  rec.id = 0xFFFFFFFF;
  std::string found;
  // rec carries the position: each call continues behind the identifier that the previous one left
  // in rec.id, until no user is left and the status is no longer 0.
  while (zvFindNextObject(Short("*").data(), 1, &rec) == 0) {
    found += FromShort(rec.name) + ";";
    EXPECT_EQ(rec.type, 1);
    EXPECT_EQ(rec.has_properties, 0xFF);
  }
  EXPECT_EQ(found, "ALICE;BOB;CAROL;");
  rec.id = 0xFFFFFFFF;
  // The ? stands for one character, so GRP10 to GRP19 would fit and the first in table order is
  // returned. It is the tenth group, 0x00030000 + 10.
  ASSERT_EQ(zvFindNextObject(Short("GRP1?").data(), 2, &rec), 0);
  EXPECT_EQ(FromShort(rec.name), "GRP10");
  EXPECT_EQ(rec.id, 0x0003000Au);
}

TEST_F(Bindery, BroadcastsAttachAndServers) {
  EXPECT_EQ(zvSendBroadcastMessageByName(Short("BOB").data(), Short("new mail").data()), 0);
  EXPECT_EQ(zvSendBroadcastMessageByID(0x00010003, Short("receipt").data()), 0);
  // The fake adds nothing to the inbox for an unknown identifier, so the size of 2 below also
  // shows that this message went nowhere.
  EXPECT_NE(zvSendBroadcastMessageByID(0x0BAD, Short("lost").data()), 0);
  ASSERT_EQ(b.inbox.size(), 2u);
  EXPECT_EQ(b.inbox[0].to, "BOB");
  EXPECT_EQ(b.inbox[0].message, "new mail");
  EXPECT_EQ(b.inbox[1].to, "#10003");
  EXPECT_EQ(b.inbox[1].message, "receipt");

  EXPECT_EQ(zvNWAttachToFileServer(Short("mailsrv").data()), 0);
  ASSERT_EQ(b.attached.size(), 1u);
  EXPECT_EQ(b.attached[0], "mailsrv");
  EXPECT_EQ(zvNWDetachFromFileServer(7), 0);
  // The fake accepts only its own connection number, 7; the status for another one comes through
  // unchanged.
  EXPECT_EQ(zvNWDetachFromFileServer(8), 0x8801);

  EXPECT_EQ(zvIsNetWareFileServer(Short("MAILSRV").data()), 1);
  EXPECT_EQ(zvIsNetWareFileServer(Short("ALICE").data()), 0);

  uint32_t count = 0, list[ZVKBX_NETWARE_MAX_CONNECTIONS] = {};
  EXPECT_EQ(zvGetObjectConnections(Short("ALICE").data(), &count, list), 0);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0], 7u);

  uint8_t when[7] = {};
  EXPECT_EQ(zvGetFileServerDateAndTime(when), 0);
  EXPECT_EQ(when[0], 126);
}

TEST_F(Bindery, GroupMembership) {
  struct Case {
    const char* user;
    const char* group;
    int want;
    std::size_t segments;  // segments read
  } cases[] = {
      {"ALICE", "STAFF", 1, 1},
      {"ALICE", "staff", 1, 1},        // letter case ignored
      {"ALICE", "MAILADMINS", 1, 1},
      {"ALICE", "Late", 0, 1},
      {"ALICE", "STAF", 0, 1},         // prefix is not equal
      {"BOB", "STAFF", 0, 1},          // no groups at all
      {"CAROL", "GRP05", 1, 1},
      {"CAROL", "late", 1, 2},         // in the second segment
      {"CAROL", "Nowhere", 0, 2},
      {"NOBODY", "STAFF", 0, 1},       // the property cannot be read
      {"ALICE", "", 0, 1},
  };
  for (const Case& c : cases) {
    // The fake appends every segment number it is asked for, including failed reads, which is why
    // NOBODY counts 1. Without the clear, the counts would add up over the rows. GRP05 is found
    // among the first 32 groups, so the second segment is not read; Nowhere takes both.
    b.property_segments_read.clear();
    int got = zvIsUserInGroup(Short(c.user).data(), Short(c.group).data());
    EXPECT_EQ(got, c.want) << c.user << " in " << c.group;
    EXPECT_EQ(b.property_segments_read.size(), c.segments) << c.user << " in " << c.group;
    EXPECT_EQ(b.last_property, "GROUPS_I'M_IN");
    EXPECT_EQ(b.last_property_type, 1);
  }
  // Segments are asked for by number, from 1.
  b.property_segments_read.clear();
  zvIsUserInGroup(Short("CAROL").data(), Short("late").data());
  EXPECT_EQ(b.property_segments_read, (std::vector<uint32_t>{1, 2}));
  // A failed read of the next segment answers 0.
  b.fail_segment_2 = true;
  // Late is listed only in segment 2, so with that read failing there is nothing left that could
  // match.
  EXPECT_EQ(zvIsUserInGroup(Short("CAROL").data(), Short("late").data()), 0);
}

TEST(NetWareGroups, ServiceThatAlwaysReportsMoreSegmentsEnds) {
  zvkbxNetWareServices t{};
  t.ReadPropertyValue = EndlessSegments;
  t.GetObjectName = NameIsOther;
  zvkbxSetNetWareServices(&t);
  // Group 9 is named OTHER, so G never matches and more never turns 0. The call returning at all
  // shows that the library limits the number of segments it reads.
  EXPECT_EQ(zvIsUserInGroup(Short("X").data(), Short("G").data()), 0);
  zvkbxSetNetWareServices(nullptr);
}

}  // namespace
