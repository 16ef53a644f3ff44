// Scratch names beside a target, shared by both hosts.
#pragma once

#include <cstddef>
#include <string>

namespace zv::platform {

// The scratch file name of one call: "~zv", the process in eight
// hexadecimal digits, a counter in six, ".tmp".
std::string ScratchName();
// The length of the folder part of a Windows path, its final separator
// included.
std::size_t FolderLength(const char* win_path);
// Whether `name` names an entry of a folder alone: not empty, no folder
// separator or drive colon, neither "." nor "..".
bool IsEntryName(const char* name);

}  // namespace zv::platform
