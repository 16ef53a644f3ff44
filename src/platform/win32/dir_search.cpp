// Directory searches with FindFirstFileA and FindNextFileA.
//
// Pitfall: Windows matches a mask against the short (8.3) names as well,
// so that "*.zas" also finds "x.zasold" (short name X~1.ZAS). Every entry
// is matched again against its long name with the mail system's wildcard
// rules, as on the other hosts.
#include <cstring>
#include <map>
#include <string>

#include "platform/platform.h"
#include "platform/win32/syscalls.h"
#include "platform/win32/win32_util.h"

namespace zv::platform {
namespace {

struct Search {
  HANDLE h = INVALID_HANDLE_VALUE;
  std::string pattern;
};

std::map<std::intptr_t, Search> g_searches;
std::intptr_t g_next_search = 1;

void Fill(const WIN32_FIND_DATAA& found, FindData& data) {
  data = FindData{};
  data.attrib = found.dwFileAttributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrSubdir | kAttrArchive);
  data.time_create = FromFileTime(found.ftCreationTime);
  data.time_access = FromFileTime(found.ftLastAccessTime);
  data.time_write = FromFileTime(found.ftLastWriteTime);
  data.size = found.nFileSizeHigh != 0 ? 0xFFFFFFFFu : found.nFileSizeLow;
  std::memcpy(data.name, found.cFileName, sizeof data.name - 1);
  data.name[sizeof data.name - 1] = '\0';
}

// The next entry of the search whose long name matches, or false.
bool NextMatch(Search& s, WIN32_FIND_DATAA& found, bool first) {
  for (bool have = first;; have = false) {
    if (!have && !HostCalls().find_next_file(s.h, &found)) return false;
    if (WildcardMatch(s.pattern.c_str(), found.cFileName)) return true;
  }
}

}  // namespace

std::intptr_t FindFirst(const char* win_mask, FindData& data) {
  Search s;
  const char* cut = std::strrchr(win_mask, '\\');
  const char* slash = std::strrchr(win_mask, '/');
  if (slash && (!cut || slash > cut)) cut = slash;
  const char* pattern = cut ? cut + 1 : (win_mask[0] != '\0' && win_mask[1] == ':') ? win_mask + 2 : win_mask;
  s.pattern = *pattern ? pattern : "*";
  // A mask that ends in the folder ("F:\\queue\\") lists the whole folder;
  // FindFirstFileA itself finds nothing for it.
  const std::string host_mask = *pattern ? std::string(win_mask) : std::string(win_mask) + "*";
  WIN32_FIND_DATAA found;
  s.h = HostCalls().find_first_file(host_mask.c_str(), &found);
  if (s.h == INVALID_HANDLE_VALUE) {
    SetError(kErrNoEnt);
    return -1;
  }
  if (!NextMatch(s, found, true)) {
    HostCalls().find_close(s.h);
    SetError(kErrNoEnt);
    return -1;
  }
  Fill(found, data);
  std::intptr_t id = g_next_search++;
  g_searches.emplace(id, std::move(s));
  return id;
}

int FindNext(std::intptr_t search, FindData& data) {
  auto it = g_searches.find(search);
  if (it == g_searches.end()) {
    SetError(kErrInval);
    return -1;
  }
  WIN32_FIND_DATAA found;
  if (!NextMatch(it->second, found, false)) {
    SetError(kErrNoEnt);
    return -1;
  }
  Fill(found, data);
  return 0;
}

int FindClose(std::intptr_t search) {
  auto it = g_searches.find(search);
  if (it == g_searches.end()) {
    SetError(kErrInval);
    return -1;
  }
  HANDLE h = it->second.h;
  g_searches.erase(it);
  if (!HostCalls().find_close(h)) return FailHost();
  return 0;
}

}  // namespace zv::platform
