// Resolving paths inside their mapped folder.
//
// Pitfall: the kernel follows symbolic links wherever they lead. A link in
// a mapped folder ("post\evil -> /elsewhere", "root -> /") would let any
// program that can write in the post office reach, create and replace
// files anywhere the library's user may, while "F:\..\..\x" is refused on
// the text. Checking the path first (realpath, lstat of each component)
// and then opening it by name loses to a race: another machine on the file
// server can swap a folder for a link between the check and the open.
//
// So the path is resolved once, to a descriptor, and the call is then made
// on that descriptor and never on the name again:
//   - openat2 with RESOLVE_BENEATH resolves a path relative to the mapped
//     folder's descriptor in the kernel and refuses every step out of it
//     (a "..", an absolute link, a link leading out): race-free.
//   - Kernels without openat2 (ENOSYS, before 5.6), and absolute links
//     (refused by RESOLVE_BENEATH even when they lead inside, EXDEV), take
//     the same walk in user space: each component is opened with O_PATH |
//     O_NOFOLLOW relative to the descriptor of the folder before it, a link
//     is read with readlinkat and its text walked in its place, ".." goes
//     back to the folder's own descriptor and never above the mapped one,
//     and an absolute target counts only below the mapped folder's host
//     path. Every step uses a descriptor it already holds, so this walk is
//     race-free as well.
// The calls that take a path are then handed "/proc/self/fd/N" (the file
// resolved) or "/proc/self/fd/N/name" (a name in the folder resolved; an
// open then adds O_NOFOLLOW, so that a link put there after the check is
// refused rather than followed). Without /proc the checked host path is
// handed over instead; the check then still holds for what is already on
// disk, but not against a swap made between the check and the call.
//
// The letter-case look-up of each component (host_path.cpp) reads folders
// by name before this check; it learns names only and hands out nothing.
//
// Most paths name what is there under the name given. They are tried so
// first, from a descriptor of the mapped folder held from its first use
// until the drive map changes: one openat2 resolves them, and the walk in
// letter case is taken only when that finds nothing. The walk takes the
// mapped folder anew: a folder replaced as a whole while a program runs
// (not what is in it) is seen from the first name not found as given or
// created, much as a file server keeps a share's folder from the
// connection on.
#include "platform/posix/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>

#include "platform/platform.h"
#include "platform/posix/syscalls.h"

namespace zv::platform {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit

void Release(int fd) {
  if (fd >= 0) HostCalls().close_path(fd);
}

std::deque<std::string> SplitSlashes(const std::string& text) {
  std::deque<std::string> parts;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t j = text.find('/', i);
    if (j == std::string::npos) j = text.size();
    if (j > i) parts.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// The user-space walk: an O_PATH descriptor of what `todo` leads to from
// `root`, or -1 with errno (ENOENT for a way out of the folder).
int Walk(int root, const std::string& base, std::deque<std::string> todo, bool follow_last) {
  std::vector<int> stack;  // descriptors of the folders below root, innermost last
  auto fail = [&stack](int err) {
    for (int fd : stack) Release(fd);
    errno = err;
    return -1;
  };
  int links = 0;
  while (!todo.empty()) {
    std::string name = todo.front();
    todo.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (stack.empty()) return fail(ENOENT);
      Release(stack.back());
      stack.pop_back();
      continue;
    }
    int at = stack.empty() ? root : stack.back();
    int fd = HostCalls().openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return fail(errno);
    struct stat st;
    if (HostCalls().fstatat(fd, "", &st, AT_EMPTY_PATH) != 0) {
      int err = errno;
      Release(fd);
      return fail(err);
    }
    if (!S_ISLNK(st.st_mode) || (todo.empty() && !follow_last)) {
      stack.push_back(fd);
      continue;
    }
    char target[4096];
    ssize_t n = HostCalls().readlinkat(fd, "", target, sizeof target);
    int err = errno;
    Release(fd);
    if (n < 0) return fail(err);
    if (n == 0 || static_cast<std::size_t>(n) >= sizeof target || ++links > kMaxLinks) return fail(ENOENT);
    std::string text(target, static_cast<std::size_t>(n));
    if (text[0] == '/') {
      if (!base.empty()) {
        bool below = text.compare(0, base.size(), base) == 0 &&
                     (text.size() == base.size() || text[base.size()] == '/');
        if (!below) return fail(ENOENT);
        text.erase(0, base.size());
      }
      for (int d : stack) Release(d);
      stack.clear();
    }
    std::deque<std::string> more = SplitSlashes(text);
    todo.insert(todo.begin(), more.begin(), more.end());
  }
  if (stack.empty()) return HostCalls().openat(root, ".", O_PATH | O_CLOEXEC, 0);
  int result = stack.back();
  stack.pop_back();
  for (int d : stack) Release(d);
  return result;
}

// The components joined for a call relative to the mapped folder.
std::string Relative(const std::vector<std::string>& parts) {
  std::string rel;
  for (const std::string& p : parts) rel += (rel.empty() ? "" : "/") + p;
  return rel.empty() ? "." : rel;
}

int Resolve(int root, const std::string& base, const std::vector<std::string>& parts, bool follow_last) {
  const std::string rel = Relative(parts);
  struct open_how how = {};
  how.flags = O_PATH | O_CLOEXEC | (follow_last ? 0 : O_NOFOLLOW);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd = HostCalls().openat2(root, rel.c_str(), &how, sizeof how);
  if (fd >= 0) return fd;
  // Missing on this kernel (or these flags unknown to it), or a step the
  // kernel refuses outright: the walk decides whether it leaves.
  if (errno != ENOSYS && errno != E2BIG && errno != EINVAL && errno != EXDEV && errno != ELOOP) return -1;
  return Walk(root, base, std::deque<std::string>(parts.begin(), parts.end()), follow_last);
}

bool Failed(int host_errno) {
  SetError(host_errno == EXDEV ? kErrNoEnt : MapHostError(host_errno));
  return false;
}

// A mapped folder's descriptor, shared by the calls that use it; closed
// when the last of them and the list below let go of it.
struct MappedFolder {
  MappedFolder(std::string b, int d) : base(std::move(b)), fd(d) {}
  ~MappedFolder() { Release(fd); }
  MappedFolder(const MappedFolder&) = delete;
  MappedFolder& operator=(const MappedFolder&) = delete;
  const std::string base;
  const int fd;
};
using Folder = std::shared_ptr<const MappedFolder>;

std::mutex g_folders_mutex;
std::vector<Folder> g_folders;

// Opens the mapped folder `base` anew and holds it in place of the one
// held so far. Null (errno set) when it cannot be opened.
Folder OpenMapped(const std::string& base) {
  int fd = HostCalls().openat(AT_FDCWD, base.empty() ? "/" : base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  Folder folder = std::make_shared<const MappedFolder>(base, fd);
  Folder old;  // let go of outside the lock
  std::lock_guard<std::mutex> lock(g_folders_mutex);
  for (Folder& held : g_folders)
    if (held->base == base) {
      old = held;
      held = folder;
      return folder;
    }
  g_folders.push_back(folder);
  return folder;
}

Folder HeldMapped(const std::string& base) {
  {
    std::lock_guard<std::mutex> lock(g_folders_mutex);
    for (const Folder& held : g_folders)
      if (held->base == base) return held;
  }
  return OpenMapped(base);
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Asked at every call (one status query): a passing failure of the
// question must not leave the process on the checked host paths for good.
bool ProcAvailable() {
  struct stat st;
  return HostCalls().fstatat(AT_FDCWD, "/proc/self/fd", &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Hands the resolved descriptor `fd` (of the file, or of the folder of
// `name` when one is given) to `out`, as a /proc path or, without /proc,
// as the checked host path.
bool HandOver(BeneathPath& out, int fd, const std::string& base, const std::vector<std::string>& parts,
              const std::string& name) {
  out.fd = fd;
  out.nofollow = !name.empty();
  if (ProcAvailable()) {
    out.path = FdPath(fd) + (name.empty() ? "" : "/" + name);
  } else {
    out.path = base;
    for (const std::string& p : parts) out.path += "/" + p;
    if (!name.empty()) out.path += "/" + name;
    if (out.path.empty()) out.path = "/";
  }
  return true;
}

}  // namespace

void ForgetMappedFolders() {
  std::vector<Folder> old;
  std::lock_guard<std::mutex> lock(g_folders_mutex);
  old.swap(g_folders);
}

BeneathPath::~BeneathPath() { Release(fd); }

bool ResolveAsGiven(const char* win_path, BeneathPath& out) {
  std::string base;
  std::vector<std::string> parts;
  if (!HostPathAsGiven(win_path, base, parts) || parts.empty()) return false;
  Folder root = HeldMapped(base);
  if (!root) return false;
  out.path = FdPath(root->fd) + "//" + Relative(parts);
  out.held = root;
  return true;
}

namespace {

// The long way's resolving from the mapped folder's descriptor `root`; the
// descriptor or -1 (errno set). `parts` loses the final name when it is
// handed by name (`name` then set), and keeps it when it is a link.
int ResolveParts(int root, const std::string& base, Final final, std::vector<std::string>& parts,
                 std::string& name) {
  name.clear();
  if (final != Final::kTarget && !parts.empty()) {
    name = parts.back();
    parts.pop_back();
  }
  int fd = Resolve(root, base, parts, true);
  if (fd >= 0 && !name.empty() && final == Final::kOpen) {
    struct stat st;
    if (HostCalls().fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      Release(fd);
      parts.push_back(name);
      name.clear();
      fd = Resolve(root, base, parts, true);
    }
  }
  return fd;
}

}  // namespace

bool ResolveBeneath(const char* win_path, Final final, BeneathPath& out) {
  std::string base;
  std::vector<std::string> parts;
  if (!HostPathParts(win_path, base, parts)) return false;
  // The mapped folder is taken anew here, in case it was replaced, and
  // held from now on.
  Folder mapped = OpenMapped(base);
  if (!mapped) return Failed(errno);
  std::string name;
  int fd = ResolveParts(mapped->fd, base, final, parts, name);
  if (fd < 0) return Failed(errno);
  return HandOver(out, fd, base, parts, name);
}

}  // namespace zv::platform
