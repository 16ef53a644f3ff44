/*
 * Answers the library's NetWare calls from an in-memory table of objects. The services are plain
 * functions without a context argument, so they reach the table through one global pointer, which
 * the FakeBindery constructor sets and the destructor clears; only one such object can exist at a
 * time. Most services look an object up by name or identifier, copy the answer into the caller's
 * buffers and return 0 or an error code. Several also record their arguments in the same object,
 * so that a test can check what the library asked for.
 */
#include "fake_bindery.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/platform.h"
#include "zvkbx/users.h"

namespace zvtest {
namespace {

FakeBindery* g_bindery = nullptr;

FakeBindery& B() { return *g_bindery; }

void PutText(char* out, std::size_t size, const std::string& text) {
  std::snprintf(out, size, "%s", text.c_str());
}

int32_t ZVKBX_CALL Attach(const char* server) {
  if (strcasecmp(server, B().server.c_str()) != 0) return 0x8847;
  B().attached.push_back(server);
  return 0;
}
int32_t ZVKBX_CALL Detach(uint32_t connection) { return connection == B().connection ? 0 : 0x8801; }
int32_t ZVKBX_CALL ConnectionNumber() { return static_cast<int32_t>(B().connection); }
int32_t ZVKBX_CALL ConnectionInfo(uint32_t* user_id, uint32_t* connection, char* user_name, char* server_name) {
  const BinderyObject* u = B().ById(B().logged_in);
  if (!u) return 0x88FF;
  *user_id = u->id;
  *connection = B().connection;
  PutText(user_name, ZVKBX_NETWARE_CONN_TEXT_SIZE, u->name);
  PutText(server_name, ZVKBX_NETWARE_CONN_TEXT_SIZE, B().server);
  return 0;
}
// Returns 0 even when nobody is logged in and then leaves name untouched, so the caller has to
// prepare the buffer beforehand.
int32_t ZVKBX_CALL UserName(char* name) {
  const BinderyObject* u = B().ById(B().logged_in);
  if (u) PutText(name, ZVKBX_NETWARE_NAME_SIZE, u->name);
  return 0;
}
uint32_t ZVKBX_CALL UserID() { return B().logged_in; }
int32_t ZVKBX_CALL Verify(const char* object, const char* password) {
  B().last_password = password;
  const BinderyObject* o = B().ByName(object);
  if (!o) return 0x89FC;
  return o->password == password ? 0 : 0x89FF;
}
int32_t ZVKBX_CALL ObjectName(uint32_t id, char* name) {
  ++B().object_name_calls;
  const BinderyObject* o = B().ById(id);
  if (!o) return 0x89FC;
  PutText(name, ZVKBX_NETWARE_NAME_SIZE, o->name);
  return 0;
}
int32_t ZVKBX_CALL BroadcastName(const char* user, const char* message) {
  if (!B().ByName(user)) return 0x89FC;
  B().inbox.push_back({user, message});
  return 0;
}
int32_t ZVKBX_CALL BroadcastID(uint32_t id, const char* message) {
  if (!B().ById(id)) return 0x89FC;
  char to[16];
  std::snprintf(to, sizeof to, "#%X", id);
  B().inbox.push_back({to, message});
  return 0;
}
uint32_t ZVKBX_CALL ObjectID(const char* object) {
  const BinderyObject* o = B().ByName(object);
  return o ? o->id : 0;
}
int32_t ZVKBX_CALL ObjectConnections(const char* object, uint32_t* count, uint32_t* connections) {
  const BinderyObject* o = B().ByName(object);
  if (!o) return 0x89FC;
  *count = 0;
  if (o->id == B().logged_in) connections[(*count)++] = B().connection;
  return 0;
}
int32_t ZVKBX_CALL Scan(uint32_t last_id, const char* pattern, uint16_t type, uint32_t* id, uint16_t* found_type,
             char* name, uint8_t* flag, uint8_t* security, uint8_t* has_properties) {
  bool past = last_id == 0xFFFFFFFFu;
  for (const BinderyObject& o : B().objects) {
    if (!past) {
      // The scan resumes behind last_id: after 0x00010001 (ALICE) it skips up to and including
      // that object and offers BOB next. 0xFFFFFFFF starts at the first object. An identifier that
      // is not in the table never sets past, so the scan ends with 0x89FC.
      past = o.id == last_id;
      continue;
    }
    if (type != 0xFFFF && o.type != type) continue;
    if (!zv::platform::WildcardMatch(pattern, o.name.c_str())) continue;
    *id = o.id;
    *found_type = o.type;
    PutText(name, 48, o.name);
    *flag = 0;
    *security = 0x31;
    *has_properties = o.type == 1 ? 0xFF : 0;
    return 0;
  }
  return 0x89FC;
}
int32_t ZVKBX_CALL DateAndTime(uint8_t* date_time) {
  const uint8_t fixed[7] = {126, 12, 22, 18, 45, 0, 2};
  std::memcpy(date_time, fixed, 7);
  return 0;
}
int32_t ZVKBX_CALL Property(const char* object, uint16_t type, uint32_t segment, const char* property,
                 uint8_t* value, uint8_t* more, uint8_t* property_flags) {
  // Recorded before any check, so failed reads count as well.
  B().property_segments_read.push_back(segment);
  B().last_property = property;
  B().last_property_type = type;
  const BinderyObject* o = B().ByName(object);
  if (!o || o->type != type) return 0x89FC;
  // The buffer is cleared whole, so slots behind the last group read as identifier 0.
  std::memset(value, 0, ZVKBX_NETWARE_SEGMENT_SIZE);
  *property_flags = 0;
  if (std::strcmp(property, "IDENTIFICATION") == 0) {
    if (segment != 1) return 0x89EC;
    PutText(reinterpret_cast<char*>(value), ZVKBX_NETWARE_SEGMENT_SIZE, o->full_name);
    *more = 0;
    return 0;
  }
  if (std::strcmp(property, "GROUPS_I'M_IN") != 0) return 0xFB;
  if (segment == 2 && B().fail_segment_2) return 0x89EC;
  std::size_t first = (segment - 1) * 32;
  // Segments count from 1 and hold 32 groups each: CAROL's 40 fill segment 1 and 8 slots of
  // segment 2, where first is 32. Segment 1 succeeds even for a user without groups, such as BOB,
  // and is then all zeros; a later segment past the end fails.
  if (segment < 1 || (first >= o->groups.size() && segment > 1)) return 0x89EC;
  for (std::size_t i = 0; i < 32 && first + i < o->groups.size(); ++i) {
    uint32_t g = o->groups[first + i];  // high byte first
    value[4 * i] = static_cast<uint8_t>(g >> 24);
    value[4 * i + 1] = static_cast<uint8_t>(g >> 16);
    value[4 * i + 2] = static_cast<uint8_t>(g >> 8);
    value[4 * i + 3] = static_cast<uint8_t>(g);
  }
  *more = first + 32 < o->groups.size() ? 0xFF : 0;
  return 0;
}
int32_t ZVKBX_CALL FileServer(const char* server) {
  const BinderyObject* o = B().ByName(server);
  return o && o->type == 4 ? 0 : 0x8847;
}

// The entries are matched by position, so their order has to be that of the fields of
// zvkbxNetWareServices.
const zvkbxNetWareServices kFake = {
    Attach, Detach, ConnectionNumber, ConnectionInfo, UserName, UserID, Verify, ObjectName,
    BroadcastName, BroadcastID, ObjectID, ObjectConnections, Scan, DateAndTime, Property, FileServer,
};

}  // namespace

FakeBindery::FakeBindery() {
  // Thrown from the constructor, so no destructor runs and the first bindery stays installed.
  if (g_bindery) throw std::logic_error("one fake bindery at a time");
  g_bindery = this;
  zvkbxSetNetWareServices(&kFake);
}

FakeBindery::~FakeBindery() {
  zvkbxSetNetWareServices(nullptr);
  g_bindery = nullptr;
}

const BinderyObject* FakeBindery::ById(std::uint32_t id) const {
  for (const BinderyObject& o : objects)
    if (o.id == id) return &o;
  return nullptr;
}

// Letter case is ignored and the type is not considered: the first object with the name wins. The
// pointer leads into objects and may dangle once the vector grows.
const BinderyObject* FakeBindery::ByName(const std::string& name) const {
  for (const BinderyObject& o : objects)
    if (strcasecmp(o.name.c_str(), name.c_str()) == 0) return &o;
  return nullptr;
}

void LoadBinderyFixture(FakeBindery& b) {
  b.objects = {
      {0x00010001, 1, "ALICE", "tulip", "Alice Novak", {0x00020001, 0x00020002}},
      {0x00010002, 1, "BOB", "rose", "Bob Dvorak", {}},
      {0x00010003, 1, "CAROL", "lily", "Carol Svoboda", {}},
      {0x00020001, 2, "STAFF", "", "", {}},
      {0x00020002, 2, "MailAdmins", "", "", {}},
      {0x00020100, 2, "Late", "", "", {}},
      {0x00040001, 4, "MAILSRV", "", "", {}},
  };
  for (std::uint32_t i = 1; i <= 39; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "GRP%02u", i);
    b.objects.push_back({0x00030000 + i, 2, name, "", "", {}});
    // Index 2 is CAROL. She is addressed by index each time because push_back may move the
    // vector's elements, which would leave a reference dangling.
    b.objects[2].groups.push_back(0x00030000 + i);
  }
  b.objects[2].groups.push_back(0x00020100);
  b.logged_in = 0x00010001;
}

}  // namespace zvtest
