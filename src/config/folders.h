// The folder configuration: the nine folder paths of an extended GEM record,
// from section "winpaths" of pskbx.ini with the GEM record's defaults,
// checked, normalised and logged.
#pragma once

#include <cstdint>

namespace zv::config {

inline constexpr const char* kFolderIniName = "pskbx.ini";
inline constexpr const char* kFolderSection = "winpaths";

// The path normalisation of the library, then a trailing backslash when the
// path is not empty and has none (kept within 259 characters). In place.
char* NormalizeFolder(char* path);

// Fills the nine folders of `ext` from `folder` + "pskbx.ini" (the English
// key, else the Czech key, else the GEM default; RM types take the defaults
// and leave the INI file unread), normalises and logs them. Returns 1.
int ReadFolderConfiguration(std::uint8_t* ext, const char* folder);
// Replaces folders that cannot be reached and differ from their GEM default
// by the default, empties an unreachable Internet exchange folder (not for
// the RM types), normalises and logs. Returns 1.
int CheckUxConfiguration(std::uint8_t* ext);

}  // namespace zv::config
