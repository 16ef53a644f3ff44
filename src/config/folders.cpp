#include "config/folders.h"

#include <cstring>
#include <string>

#include "config/gem_record.h"
#include "frame/paths.h"
#include "frame/strings.h"
#include "frame/trace.h"
#include "platform/platform.h"

namespace zv::config {
namespace {

const char* kRule = "-------------------------\n";

// Letter case of ASCII letters ignored, as the file server's names are.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (frame::LowerChar(a[i]) != frame::LowerChar(b[i])) return false;
  return true;
}

// The run-time library's existence test. The folder's trailing backslash is
// taken off first, except for a root, so "X:\gate\" tests the folder itself.
bool Accessible(const char* path) {
  if (!*path) return false;
  char work[frame::kPathSize];
  frame::CopyText(work, path);
  frame::StripDirBackslash(work);
  platform::FileStatus st;
  return platform::Stat(work, st) == 0;
}

void NormalizeAll(std::uint8_t* ext) {
  for (int i = 0; i < kFolderCount; ++i) {
    char* path = TextAt(ext, kFolders[i].path);
    // The first kMainFolderCount paths are normalised even when empty; the others are left alone
    // while empty, which marks them as not set.
    if (i < kMainFolderCount || *path) NormalizeFolder(path);
  }
}

void LogFolders(const std::uint8_t* ext) {
  for (const FolderInfo& f : kFolders) {
    std::string path = Text(ext, f.path);
    frame::TraceLine(1, "%s: '%s'\n", f.czech_key, path.c_str());
  }
}

void SetDefault(std::uint8_t* ext, const FolderInfo& f) {
  if (HasDefault(f))
    PutText(ext, f.path, View(ext, f.gem_default));
  else
    PutText(ext, f.path, "");
}

}  // namespace

char* NormalizeFolder(char* path) {
  frame::NormalizePath(path, path);
  std::size_t n = std::strlen(path);
  // Needs room for both the backslash and the terminating zero; a path that already fills the
  // buffer stays as it is.
  if (n > 0 && n < frame::kPathSize - 1 && path[n - 1] != '\\') {
    path[n] = '\\';
    path[n + 1] = '\0';
  }
  return path;
}

int ReadFolderConfiguration(std::uint8_t* ext, const char* folder) {
  std::string ini = std::string(folder) + kFolderIniName;
  frame::TraceLine(1, "%s '%s':\n", "Reading configuration from", ini.c_str());
  if (IsRMType(Get(ext, kGemMailTypeCode))) {
    for (const FolderInfo& f : kFolders) SetDefault(ext, f);
  } else {
    for (const FolderInfo& f : kFolders) {
      char value[frame::kPathSize] = {};
      // A path that cannot be named on this system reads as a missing file.
      if (ini.size() < frame::kPathSize) {
        platform::ReadProfileString(kFolderSection, f.english_key, "", value, sizeof value, ini.c_str());
        if (!*value)
          platform::ReadProfileString(kFolderSection, f.czech_key, "", value, sizeof value, ini.c_str());
      }
      if (*value)
        PutText(ext, f.path, value);
      else
        SetDefault(ext, f);
    }
  }
  NormalizeAll(ext);
  LogFolders(ext);
  frame::TraceLine(1, "%s", kRule);
  return 1;
}

int CheckUxConfiguration(std::uint8_t* ext) {
  if (!IsRMType(Get(ext, kGemMailTypeCode))) {
    for (const FolderInfo& f : kFolders) {
      char* path = TextAt(ext, f.path);
      // Without a GEM default there is nothing to fall back to, so an unreachable path is emptied.
      if (!HasDefault(f)) {
        if (!Accessible(path)) PutText(ext, f.path, "");
        continue;
      }
      // A path equal to its default is kept without touching the disk, since replacing it would
      // change nothing.
      if (!SameIgnoringCase(View(ext, f.path), View(ext, f.gem_default)) && !Accessible(path))
        SetDefault(ext, f);
    }
  }
  // Needed again because SetDefault puts back the raw default, possibly without its trailing
  // backslash.
  NormalizeAll(ext);
  frame::TraceLine(1, "CheckUxConfiguration:\n");
  frame::TraceLine(1, "%s", kRule);
  LogFolders(ext);
  frame::TraceLine(1, "%s", kRule);
  return 1;
}

}  // namespace zv::config
