#include "check/scratch_files.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <set>
#include <utility>

#include "check/check_files.h"
#include "config/gem_record.h"
#include "office_root.h"
#include "platform/platform.h"

namespace zvtool::check {
namespace {

namespace platform = zv::platform;

// Deep enough for every folder a post office holds (archive\YYYY\MM\,
// gate\vystupni\GATEWAY\); a deeper tree is no post office's.
constexpr int kMaxDepth = 8;

struct Walk {
  std::int64_t min_age;
  std::time_t now;
  std::set<FolderId> seen;  // folders walked
  std::vector<ScratchFile> found;
};

// Lists `folder` (Windows form, final backslash) through the platform, which
// leaves out links leading out of the mapped folders; what each entry is,
// is asked of the entry itself (lstat), so that a link inside is neither
// walked into nor taken for a scratch file.
void WalkFolder(Walk& w, const std::string& folder, int depth) {
  const std::vector<NameOnDisk> entries = ListOnce(folder, w.seen);
  std::string host;
  if (entries.empty() || !platform::HostPath(folder.c_str(), host)) return;
  if (host.empty() || host.back() != '/') host += '/';
  std::vector<std::string> subfolders;
  for (const NameOnDisk& e : entries) {
    struct stat own {};
    if (::lstat((host + e.name).c_str(), &own) != 0) continue;
    if (S_ISDIR(own.st_mode)) {
      if (depth < kMaxDepth) subfolders.push_back(folder + e.name + "\\");
    } else if (S_ISREG(own.st_mode) && IsScratchName(e.name)) {
      const std::int64_t age = static_cast<std::int64_t>(w.now) - static_cast<std::int64_t>(own.st_mtime);
      if (age >= w.min_age) w.found.push_back({folder + e.name, age});
    }
  }
  for (const std::string& sub : subfolders) WalkFolder(w, sub, depth + 1);
}

}  // namespace

bool IsScratchName(const std::string& name) {
  constexpr std::size_t kDigits = 14;
  if (name.size() != 3 + kDigits + 4) return false;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  if (name[0] != '~' || lower(name[1]) != 'z' || lower(name[2]) != 'v') return false;
  for (std::size_t i = 3; i < 3 + kDigits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  const std::string ext = name.substr(3 + kDigits);
  return ext[0] == '.' && lower(ext[1]) == 't' && lower(ext[2]) == 'm' && (lower(ext[3]) == 'p' || ext[3] == '3');
}

std::vector<std::string> ScratchRoots(const std::string& start, const std::uint8_t* ext) {
  std::vector<std::string> roots = {WithBackslash(start)};
  for (int i = 0; ext && i < zv::config::kFolderCount; ++i) {
    const std::string path = zv::config::FolderText(ext, static_cast<zv::config::Folder>(i));
    if (!path.empty()) roots.push_back(WithBackslash(path));
  }
  return roots;
}

std::vector<ScratchFile> FindScratchFiles(const std::vector<std::string>& roots, std::int64_t min_age,
                                          std::time_t now) {
  Walk w{min_age, now, {}, {}};
  for (const std::string& root : roots) WalkFolder(w, root, 0);
  return w.found;
}

void ReportScratchFiles(Report& r, const std::vector<std::string>& roots) {
  for (const ScratchFile& f : FindScratchFiles(roots, kStaleScratchSeconds, std::time(nullptr)))
    r.Add(f.path, -1, Kind::kSuspicious,
          "scratch file of a writer that did not finish, " + std::to_string(f.age / 3600) +
              " hours old (zvkbx clean removes it)");
}

}  // namespace zvtool::check
