/*
 * Builds a scratch path in the target's own folder: the folder part is kept and a name from the
 * process id and a shared atomic counter follows it.
 */
#include "platform/scratch_name.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace zv::platform {
namespace {
std::atomic<std::uint32_t> g_temp_counter{0};
}  // namespace

std::string ScratchName() {
  // The mask holds the counter to six hexadecimal digits, so the name is 21 characters long.
  std::uint32_t n = g_temp_counter.fetch_add(1) & 0xFFFFFF;
  char name[32];
  std::snprintf(name, sizeof name, "~zv%08x%06x.tmp", static_cast<unsigned>(ProcessId()),
                static_cast<unsigned>(n));
  return name;
}

std::size_t FolderLength(const char* win_path) {
  std::size_t folder = 0;
  // "F:\q\a.dat" gives 5, "F:a.dat" gives 2 and a bare name gives 0.
  for (std::size_t i = 0; win_path[i] != '\0'; ++i)
    if (win_path[i] == '\\' || win_path[i] == '/' || win_path[i] == ':') folder = i + 1;
  return folder;
}

bool IsEntryName(const char* name) {
  return name[0] && !std::strpbrk(name, "\\/:") && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool TempNameBeside(const char* win_path, char* out, std::size_t size) {
  const std::size_t folder = FolderLength(win_path);
  const std::string name = ScratchName();
  // The 1 is for the terminator: a folder part of 238 characters just fits 260. On failure `out`
  // stays untouched.
  if (size == 0 || folder + name.size() + 1 > size || folder + name.size() + 1 > 260) {
    SetError(kErrNoEnt);
    return false;
  }
  std::memcpy(out, win_path, folder);
  std::memcpy(out + folder, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace zv::platform
