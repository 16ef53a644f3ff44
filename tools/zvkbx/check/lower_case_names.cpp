/*
 * Finds names with upper-case letters on lower-case drives by walking the office's folder trees.
 * The given folders are first reduced to separate roots, then each root on such a drive is walked
 * depth first, with a callback deciding whether to enter each folder.
 */
#include "check/lower_case_names.h"

#include <algorithm>
#include <set>
#include <utility>

#include "check/check_files.h"
#include "platform/platform.h"

namespace zvtool::check {

namespace platform = zv::platform;

bool HasUpperCase(const std::string& name) {
  for (char c : name)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

namespace {

void Walk(const std::string& folder, std::set<FolderId>& seen, const std::function<bool(const NameOnDisk&)>& each) {
  // The callback runs for files too, before the folder test. The shared `seen` set is what ends
  // the recursion when links form a loop.
  for (const NameOnDisk& e : ListOnce(folder, seen))
    if (each(e) && e.is_folder) Walk(folder + e.name + "\\", seen, each);
}

}  // namespace

void WalkTree(const std::string& root, const std::function<bool(const NameOnDisk&)>& each) {
  std::set<FolderId> seen;
  Walk(root, seen, each);
}

std::vector<std::string> TreeRoots(const std::vector<std::string>& folders) {
  std::vector<std::string> sorted;
  for (std::string f : folders) {
    if (f.empty()) continue;
    if (f.back() != '\\') f += '\\';
    sorted.push_back(f);
  }
  // Shorter paths go first, so an enclosing folder is already a root when its subfolders are
  // tested. A duplicate matches its twin and is dropped.
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  std::vector<std::string> roots;
  for (const std::string& f : sorted) {
    bool inside = false;
    for (const std::string& r : roots)
      if (f.size() >= r.size() && SameText(f.substr(0, r.size()), r)) inside = true;
    if (!inside) roots.push_back(f);
  }
  return roots;
}

void CheckLowerCaseNames(Report& r, const std::vector<std::string>& folders) {
  std::uint64_t walked = 0;
  for (const std::string& root : TreeRoots(folders)) {
    if (!platform::KeepsLowerCase(root.c_str())) continue;
    WalkTree(root, [&](const NameOnDisk& e) {
      // Counts reported names as well, but nothing beneath a reported folder.
      ++walked;
      if (!HasUpperCase(e.name)) return true;
      r.Add(e.folder + e.name, -1, Kind::kInconsistent,
            std::string(e.is_folder ? "a folder" : "a file") +
                " whose name has upper-case letters on a lower-case drive: the library does not see it "
                "(zvkbx lower-case renames it)");
      return false;
    });
  }
  if (walked) r.counts["names on lower-case drives"] = walked;
}

}  // namespace zvtool::check
