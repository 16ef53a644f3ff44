#include "users/netware_services.h"

#include <cstdint>

#include "frame/strings.h"
#include "users/netware.h"

namespace zv::users {
namespace {
constexpr std::uint32_t kMaxSegment = 255;
}  // namespace

// Group membership format notes: the property "GROUPS_I'M_IN" of a user is
// read in segments of 128 bytes, numbered from 1. A segment holds up to 32
// object identifiers of 4 bytes, high byte first; an identifier of 0 ends
// the list early. The service's more-segments byte says whether segment
// n + 1 exists. Example: a segment starting 00 01 00 2A 00 00 00 00 lists
// the one group whose identifier is 0x0001002A.
bool IsUserInGroup(const char* user, const char* group) {
  const zvkbxNetWareServices& nw = NetWare();
  // Segment numbers are one byte in the bindery; a service that keeps
  // reporting more segments cannot hold the caller beyond the last one.
  for (std::uint32_t segment = 1; segment <= kMaxSegment; ++segment) {
    std::uint8_t value[ZVKBX_NETWARE_SEGMENT_SIZE] = {};
    std::uint8_t more = 0;
    std::uint8_t flags = 0;
    if (nw.ReadPropertyValue(user, kBinderyUser, segment, kGroupsProperty, value, &more, &flags) != 0)
      return false;
    for (int i = 0; i < ZVKBX_NETWARE_SEGMENT_SIZE / 4; ++i) {
      const std::uint8_t* p = value + 4 * i;
      std::uint32_t id = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                         (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
      if (id == 0) break;
      char name[ZVKBX_NETWARE_NAME_SIZE] = {};
      // A name that cannot be found is no group, even for an empty group
      // name.
      if (nw.GetObjectName(id, name) != 0) continue;
      name[sizeof name - 1] = '\0';
      if (frame::CompareTextN(name, group, sizeof name) == 0) return true;
    }
    if (!more) return false;
  }
  return false;
}

}  // namespace zv::users
