// zvkbx [-C START] lower-case [FOLDER] [--dry-run] [--json]: renames the
// names of a post office (the start-up folder and its nine folders), or of
// one folder tree, to lower case, for a drive named in ZVKBX_LOWER_CASE.
//
// The names are read as they are on disk: the command looks at the trees
// as a drive that finds names in any case does, whatever ZVKBX_LOWER_CASE
// says. Two names of one folder that differ only in letter case would
// become one; every such pair is named and nothing at all is renamed then
// (exit 1). A file is renamed under its writers' turn (the lock the
// writers of shared files and the library's writers take on it): a writer
// that holds it is waited for, so that the copy it is about to rename over
// the old name does not land beside the renamed file. A folder is renamed
// as it is: the programs resolve their paths anew for each call. Files
// before the folder holding them, so that every path still leads where it
// was read. Exit 0 done (or nothing to do), 1 refused, 3 a rename failed
// (what was renamed before stays renamed and is listed).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "check/check_files.h"
#include "check/lower_case_names.h"
#include "commands.h"
#include "config/gem_record.h"
#include "host_errors.h"
#include "json_output.h"
#include "office_root.h"
#include "platform/posix/drive_map.h"
#include "platform/platform.h"
#include "views.h"
#include "writers/shared_files.h"
#include "writers/whole_files.h"

namespace zvtool {
namespace {

struct Planned {
  check::NameOnDisk entry;
  std::string to;  // the name in lower case
};

struct Collision {
  std::string a, b, as;  // two paths, and the name both would take
};

// The trees to rename: FOLDER, or the post office's folders.
bool Roots(const std::string& folder, std::vector<std::string>& roots, std::string& why) {
  if (!folder.empty()) {
    const std::string f = WithBackslash(folder);
    if (!CheckFolder(f, why)) return false;
    roots = {f};
    return true;
  }
  std::string start;
  if (!OfficeRoot(start)) return false;
  LoadedExt loaded;
  if (!LoadExt(start, loaded)) {
    why = "the configuration in " + PathText(start) + " does not load";
    return false;
  }
  std::vector<std::string> folders = {start};
  for (int i = 0; i < zv::config::kFolderCount; ++i) {
    const std::string f = zv::config::FolderText(loaded.ext, static_cast<zv::config::Folder>(i));
    if (!f.empty() && check::IsFolder(WithBackslash(f))) folders.push_back(WithBackslash(f));
  }
  roots = check::TreeRoots(folders);
  return true;
}

int Run(const std::string& folder, bool dry_run) {
  // The names as they are on disk, whatever the lower-case list says.
  zv::platform::SetLowerCaseDrives("");
  std::vector<std::string> roots;
  std::string why;
  if (!Roots(folder, roots, why)) {
    if (!why.empty()) std::fprintf(stderr, "zvkbx: %s\n", why.c_str());
    return kExitFailed;
  }
  std::vector<Planned> plan;  // in the order of the walk: a folder before what it holds
  std::vector<Collision> collisions;
  for (const std::string& root : roots) {
    std::map<std::string, std::map<std::string, std::vector<check::NameOnDisk>>> names;  // folder -> lower -> entries
    check::WalkTree(root, [&](const check::NameOnDisk& e) {
      names[e.folder][check::Folded(e.name)].push_back(e);
      if (check::HasUpperCase(e.name)) plan.push_back({e, check::Folded(e.name)});
      return true;
    });
    for (const auto& [dir, groups] : names)
      for (const auto& [lower, entries] : groups)
        for (std::size_t i = 0; i < entries.size(); ++i)
          for (std::size_t j = i + 1; j < entries.size(); ++j)
            collisions.push_back({dir + entries[i].name, dir + entries[j].name, lower});
  }
  nlohmann::json done = nlohmann::json::array(), pairs = nlohmann::json::array();
  for (const Collision& c : collisions) {
    if (WantJson())
      pairs.push_back({{"names", {c.a, c.b}}, {"as", c.as}});
    else
      std::fprintf(stderr, "zvkbx: %s and %s would both be %s\n", c.a.c_str(), c.b.c_str(), c.as.c_str());
  }
  auto report = [&](int status, const std::string& failure) {
    if (WantJson()) {
      nlohmann::json doc = {{"dry_run", dry_run}, {"renamed", done}, {"collisions", pairs}};
      if (!failure.empty()) doc["failed"] = failure;
      PrintJson(doc);
    } else if (!failure.empty()) {
      std::fprintf(stderr, "zvkbx: %s\n", failure.c_str());
    }
    return status;
  };
  if (!collisions.empty()) {
    if (!WantJson()) std::fprintf(stderr, "zvkbx: nothing was renamed\n");
    return report(kExitNegative, "");
  }
  for (auto it = plan.rbegin(); it != plan.rend(); ++it) {
    const std::string path = it->entry.folder + it->entry.name;
    if (!dry_run) {
      std::string error;
      bool ok = it->entry.is_folder ? zv::platform::RenameInPlace(path.c_str(), it->to.c_str()) == 0
                                    : RenameUnderTurn(path, it->to, error);
      if (!ok) {
        if (error.empty()) error = "cannot rename " + path + " to " + it->to + ErrorText();
        return report(kExitFailed, error);
      }
    }
    if (WantJson())
      done.push_back({{"path", path}, {"to", it->to}, {"folder", it->entry.is_folder}});
    else
      std::printf("%s%s -> %s\n", dry_run ? "would rename " : "renamed ", path.c_str(), it->to.c_str());
  }
  return report(0, "");
}

}  // namespace

void AddLowerCaseCommand(CLI::App& app) {
  auto* sub = app.add_subcommand(
      "lower-case", "rename the names of the post office (or of FOLDER's tree) to lower case, for a lower-case drive");
  static std::string folder;
  static bool dry_run = false;
  sub->add_option("FOLDER", folder, "one folder tree instead of the post office's folders");
  sub->add_flag("--dry-run", dry_run, "list what would be renamed and rename nothing");
  sub->callback([] { std::exit(Run(folder, dry_run)); });
}

}  // namespace zvtool
