// NetWare questions that take more than one service call.
#pragma once

namespace zv::users {

inline constexpr const char* kGroupsProperty = "GROUPS_I'M_IN";
inline constexpr const char* kIdentificationProperty = "IDENTIFICATION";
inline constexpr unsigned kBinderyUser = 1;  // object type of a user

// True when the user's "GROUPS_I'M_IN" property lists an object named
// `group` (letter case ignored); false also when a segment cannot be read.
bool IsUserInGroup(const char* user, const char* group);

}  // namespace zv::users
