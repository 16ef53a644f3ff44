// Messages that name the cause of a failure on the host: the host path the
// library's path leads to and the system's reason in words.
#pragma once

#include <string>

namespace zvtool {

// The reason for a host error number in words: "no such folder" (or file),
// "permission denied", "not a folder", else the system's own text.
std::string HostReason(int error_number, bool folder);
// A Windows-form path with the host path it leads to: "P:\post\ (/srv/p/post)";
// says so when no mapped drive covers it, and when a host path meets a map
// without Z:.
std::string PathText(const std::string& win_path);
// Windows form of a host path through the drive map (the longest mapped
// folder holding it). False when no drive holds it.
bool WindowsFormOfHost(const std::string& host_path, std::string& win_path);
// Checks that `win_path` leads to an existing folder inside its mapped
// drive; false with `why` naming the path, the host path and the cause.
bool CheckFolder(const std::string& win_path, std::string& why);
// The file a reader of the tool is working on, for the message of a failure
// that ends the tool from its top (memory exhausted): readers note each file
// as they open it.
void NoteReading(const std::string& path);
const std::string& LastReading();

// The cause said of a path that the host reaches only through a link
// leading out of the mapped folder.
inline constexpr const char* kLeadsOutOfTheDrive = "a link leading out of the mapped drive; not followed";

}  // namespace zvtool
