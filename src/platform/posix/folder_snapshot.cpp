// Listings of a folder held for one operation.
//
// Pitfall: a name not found as given is sought in its folder in other
// letter case (host_path.cpp), and that costs a read of the whole folder.
// Archiving one consignment asks for a dozen companions that are mostly
// not there; in a folder of thousands of files nearly all the time went
// into reading it again for each of them. Keeping listings from one call
// to the next, checked against the folder's modification time, is not
// sound: the time has a coarse grain, and another machine can add
// "Pkbx.EMI" within the same tick as the listing was read, which would then
// stay unseen for good.
//
// A snapshot is held only while its caller works on the folder, and the
// caller takes no lock on the folder's names: what other programs create,
// rename or remove meanwhile is not ordered with its look-ups in any way.
// Answering the variant look-ups from a listing read at the first of them
// is therefore what the caller would have seen had they all come at that
// moment, which no caller can tell apart from now. Two things stay live:
//   - The name as given is asked of the disk first, every time
//     (host_path.cpp), so what is there under its own name is always found,
//     and a variant that went away since the listing gives a name that is
//     not there: "missing", as if it had gone before.
//   - What this process itself does is ordered with its own look-ups and
//     must be seen: every create, rename or remove through this layer (in
//     any thread, in any folder: a name can reach a folder through a link
//     whose text names another) counts one change, and a listing read
//     before the last change is read again. The count is taken before the
//     folder is read, so a change that lands while it is read leaves the
//     listing old rather than lost. Operations seldom create names between
//     their look-ups, so this costs about one read more.
// A snapshot given a name prefix keeps only the names that begin with it (a
// consignment's companions all begin with its name), so that filling it
// costs no more than reading the folder. A listing cut short by a read
// error is used once and not kept. Outside a snapshot, for any other folder
// and for names outside its prefix, each look-up reads the folder anew.
#include "platform/posix/folder_snapshot.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/posix/syscalls.h"

namespace zv::platform {

struct FolderSnapshot::Listing {
  std::uint64_t changes = 0;                            // the count when it was read
  std::unordered_map<std::string, std::string> names;  // upper case -> first name so listed
};

namespace {

std::atomic<std::uint64_t> g_changes{0};
thread_local FolderSnapshot* t_innermost = nullptr;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string Folded(const char* name) {
  std::string key = name;
  for (char& c : key) c = Upper(c);
  return key;
}

// Reads `dir` and hands each name to `take` until it returns true. False
// when the folder cannot be read to its end.
template <typename Take>
bool ReadFolder(const std::string& dir, Take take) {
  DIR* d = HostCalls().opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return false;
  bool whole = true;
  for (;;) {
    errno = 0;
    struct dirent* e = HostCalls().readdir(d);
    if (!e) {
      whole = errno == 0;
      break;
    }
    if (take(e->d_name)) break;
  }
  HostCalls().closedir(d);
  return whole;
}

// The innermost snapshot that keeps `key` (upper case) of `dir`.
FolderSnapshot* SnapshotOf(const std::string& dir, const std::string& key) {
  for (FolderSnapshot* s = t_innermost; s; s = s->outer)
    if (s->covers && s->host == dir && key.compare(0, s->prefix.size(), s->prefix) == 0) return s;
  return nullptr;
}

}  // namespace

FolderSnapshot::FolderSnapshot(const char* win_folder, const char* prefix)
    : prefix(Folded(prefix)), outer(t_innermost) {
  covers = HostPath(win_folder, host);
  if (host == "/") host.clear();
  t_innermost = this;
}

FolderSnapshot::~FolderSnapshot() { t_innermost = outer; }

void NamesChanged() { g_changes.fetch_add(1); }

std::string CaseVariant(const std::string& dir, const std::string& component) {
  const std::string key = Folded(component.c_str());
  FolderSnapshot* snapshot = SnapshotOf(dir, key);
  if (!snapshot) {
    std::string found = component;
    ReadFolder(dir, [&](const char* name) {
      if (std::strlen(name) != key.size() || Folded(name) != key) return false;
      found = name;
      return true;
    });
    return found;
  }
  if (!snapshot->listing || snapshot->listing->changes != g_changes.load()) {
    auto listing = std::make_unique<FolderSnapshot::Listing>();
    listing->changes = g_changes.load();
    const std::string& prefix = snapshot->prefix;
    bool whole = ReadFolder(dir, [&](const char* name) {
      std::size_t i = 0;
      while (i < prefix.size() && Upper(name[i]) == prefix[i]) ++i;
      if (i == prefix.size()) listing->names.emplace(Folded(name), name);
      return false;
    });
    auto it = listing->names.find(key);
    std::string found = it == listing->names.end() ? component : it->second;
    snapshot->listing = whole ? std::move(listing) : nullptr;
    return found;
  }
  auto it = snapshot->listing->names.find(key);
  return it == snapshot->listing->names.end() ? component : it->second;
}

}  // namespace zv::platform
