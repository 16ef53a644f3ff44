// The drive map of the tests on Windows, where the library takes paths as
// the host's own: the path-taking entries of the platform's host call
// table are wrapped so that "C:\box" or "\\SRV\SYS\post" reach the scratch
// folders a test maps them to, as the drive map does on Linux, and the
// current folder and the network name of a drive are answered in the
// mapped form. Tests only; the table in force when the map is set is
// wrapped, and put back when the map is cleared.
#pragma once

#ifdef _WIN32
#include <string>

namespace zvtest {

// "C=host;F=host=\\SRV\SYS;Z=/": letters and their host folders, with a
// network name for a drive where one follows; Z=/ (the host root under
// Wine) is left to the host. An empty text clears the map.
void SetWin32DriveMap(const std::string& text);

}  // namespace zvtest
#endif
