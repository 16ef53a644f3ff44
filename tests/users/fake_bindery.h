// A fake NetWare bindery behind the NetWare access services: users,
// groups, one logged-in connection and a broadcast inbox, built from a
// small fixture table. Installing it routes every service of the library
// to it; the destructor restores the "no NetWare" services.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvtest {

struct BinderyObject {
  std::uint32_t id;
  std::uint16_t type;           // 1 user, 2 group, 4 file server
  std::string name;
  std::string password;         // users only
  std::string full_name;        // "IDENTIFICATION" of users
  std::vector<std::uint32_t> groups;  // "GROUPS_I'M_IN" of users
};

struct Broadcast {
  std::string to;               // the user's name, or "#<hex id>"
  std::string message;
};

struct FakeBindery {
  FakeBindery();
  ~FakeBindery();
  FakeBindery(const FakeBindery&) = delete;
  FakeBindery& operator=(const FakeBindery&) = delete;

  std::vector<BinderyObject> objects;
  std::uint32_t logged_in = 0;  // object identifier of the connection's user, 0 none
  std::uint32_t connection = 7;
  std::string server = "MAILSRV";
  std::vector<Broadcast> inbox;
  std::vector<std::string> attached;
  std::vector<std::uint32_t> property_segments_read;  // segment numbers asked for
  std::string last_property;
  std::uint16_t last_property_type = 0;
  int object_name_calls = 0;
  std::string last_password;    // as the verify service received it
  bool fail_segment_2 = false;  // the read of segment 2 fails

  const BinderyObject* ById(std::uint32_t id) const;
  const BinderyObject* ByName(const std::string& name) const;
};

// The fixture: ALICE (logged in, full name "Alice Novak", groups STAFF and
// MailAdmins), BOB (no groups), CAROL (40 groups: GRP01..GRP39 and Late, so
// that Late sits in the second segment), the groups and the server MAILSRV.
void LoadBinderyFixture(FakeBindery& b);

}  // namespace zvtest
