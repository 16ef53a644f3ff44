// Names that a lower-case drive does not see.
//
// On a drive named in ZVKBX_LOWER_CASE the library looks every name up in
// lower case alone, so a file or folder whose name on disk has an
// upper-case letter (written before the share lower-cased names, or by a
// program on the server) is invisible to it. `zvkbx check` reports them
// and `zvkbx lower-case` renames them; both walk the folder trees with the
// folder searches, which give the names as they are on disk.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "check/check_files.h"
#include "check/check_report.h"

namespace zvtool::check {

// Whether a name has an ASCII upper-case letter.
bool HasUpperCase(const std::string& name);

// Walks the tree below `root` (Windows form, final backslash) and hands
// every entry to `each`, a folder before what it holds; into a folder only
// when `each` answers true for it. Each folder is walked once, also when
// links lead to it again.
void WalkTree(const std::string& root, const std::function<bool(const NameOnDisk&)>& each);

// The folders of a post office to walk: each once, none that lies inside
// another, empty ones left out.
std::vector<std::string> TreeRoots(const std::vector<std::string>& folders);

// The check's finding: in every tree of `folders` that lies on a
// lower-case drive, each name with an upper-case letter (the folders with
// such a name are not walked into: nothing inside is seen either).
void CheckLowerCaseNames(Report& r, const std::vector<std::string>& folders);

}  // namespace zvtool::check
