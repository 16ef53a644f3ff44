// Scratch files that writers left behind. Every writer of the post office
// writes a new file under a scratch name in the target's folder and renames
// it into place (TempNameBeside: "~zv", eight hexadecimal digits of the
// process, six of a counter, ".tmp"; the long-name companion of a queued
// address file ends in ".tm3"). A writer killed between the two leaves the
// scratch file for ever: no program scans for the name, none removes it.
//
// A writer at work holds its scratch file for moments (seconds for a large
// archive member); one an hour old belongs to a writer that is gone.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "check/check_report.h"

namespace zvtool::check {

// Scratch files older than this are reported by the check.
inline constexpr std::int64_t kStaleScratchSeconds = 3600;

struct ScratchFile {
  std::string path;          // Windows form
  std::int64_t age = 0;      // seconds since its last change
};

// Whether `name` is a scratch file's name: "~zv", 14 hexadecimal digits and
// ".tmp" or ".tm3", in any letter case.
bool IsScratchName(const std::string& name);
// Where writers leave scratch files: the start-up folder and the folders of
// the extended GEM record `ext`, each with its final backslash.
std::vector<std::string> ScratchRoots(const std::string& start, const std::uint8_t* ext);
// The scratch files under `roots` and their subfolders (each folder once)
// whose last change is at least `min_age` seconds before `now`. Only plain
// files count; a link is neither followed nor taken, whatever its name.
std::vector<ScratchFile> FindScratchFiles(const std::vector<std::string>& roots, std::int64_t min_age,
                                          std::time_t now);
// Adds each scratch file older than kStaleScratchSeconds to `r` as
// suspicious.
void ReportScratchFiles(Report& r, const std::vector<std::string>& roots);

}  // namespace zvtool::check
