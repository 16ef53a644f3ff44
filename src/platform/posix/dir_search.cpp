// Directory searches with the Windows wildcard rules.
//
// A search reads the whole folder when it starts and hands out the matching
// entries one by one, so files created or removed during the search do not
// disturb it (Windows gives no promise either way).
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/beneath.h"
#include "platform/platform.h"
#include "platform/posix/syscalls.h"

namespace zv::platform {
namespace {

struct Search {
  std::vector<FindData> entries;
  std::size_t next = 0;
};

std::map<std::intptr_t, Search> g_searches;
std::intptr_t g_next_search = 1;

}  // namespace

std::intptr_t FindFirst(const char* win_mask, FindData& data) {
  std::string mask(win_mask);
  for (char& c : mask)
    if (c == '/') c = '\\';
  std::size_t cut = mask.find_last_of('\\');
  std::string folder, pattern;
  if (cut == std::string::npos) {
    if (mask.size() >= 2 && mask[1] == ':') {
      folder = mask.substr(0, 2);
      pattern = mask.substr(2);
    } else {
      folder = ".";
      pattern = mask;
    }
  } else {
    folder = mask.substr(0, cut + 1);
    pattern = mask.substr(cut + 1);
  }
  if (pattern.empty()) pattern = "*";
  BeneathPath host;
  if (!ResolveBeneath(folder.c_str(), Final::kTarget, host)) {
    SetError(kErrNoEnt);
    return -1;
  }
  DIR* dir = HostCalls().opendir(host.path.c_str());
  if (!dir) {
    SetError(kErrNoEnt);
    return -1;
  }
  std::string entry_prefix = folder;
  if (!entry_prefix.empty() && entry_prefix.back() != '\\' && entry_prefix.back() != ':') entry_prefix += '\\';
  Search search;
  while (struct dirent* e = HostCalls().readdir(dir)) {
    if (!WildcardMatch(pattern.c_str(), e->d_name)) continue;
    if (std::strlen(e->d_name) >= sizeof(FindData::name)) continue;
    FindData entry;
    std::strcpy(entry.name, e->d_name);
    struct stat sb;
    bool known = HostCalls().fstatat(dirfd(dir), e->d_name, &sb, AT_SYMLINK_NOFOLLOW) == 0;
    if (known && S_ISLNK(sb.st_mode)) {
      // A link is listed as what it leads to, and not at all when that is
      // outside the mapped folder (or missing): it could not be opened.
      BeneathPath target;
      std::string win = entry_prefix + e->d_name;
      if (!ResolveBeneath(win.c_str(), Final::kTarget, target)) continue;
      known = HostCalls().stat(target.path.c_str(), &sb) == 0;
    }
    if (known) {
      entry.attrib = S_ISDIR(sb.st_mode) ? kAttrSubdir : kAttrArchive;
      if (!(sb.st_mode & 0222)) entry.attrib |= kAttrReadOnly;
      entry.time_create = sb.st_ctime;
      entry.time_access = sb.st_atime;
      entry.time_write = sb.st_mtime;
      const std::int64_t size = sb.st_size;
      entry.size = size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
    }
    search.entries.push_back(entry);
  }
  HostCalls().closedir(dir);
  if (search.entries.empty()) {
    SetError(kErrNoEnt);
    return -1;
  }
  data = search.entries[0];
  search.next = 1;
  std::intptr_t id = g_next_search++;
  g_searches.emplace(id, std::move(search));
  return id;
}

int FindNext(std::intptr_t handle, FindData& data) {
  auto it = g_searches.find(handle);
  if (it == g_searches.end()) {
    SetError(kErrInval);
    return -1;
  }
  Search& s = it->second;
  if (s.next >= s.entries.size()) {
    SetError(kErrNoEnt);
    return -1;
  }
  data = s.entries[s.next++];
  return 0;
}

int FindClose(std::intptr_t handle) {
  if (g_searches.erase(handle) == 0) {
    SetError(kErrInval);
    return -1;
  }
  return 0;
}

}  // namespace zv::platform
