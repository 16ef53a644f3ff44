// zvkbx [-C START] check [--json]: the read-only check of a live post
// office (check_office.h). Exit 0 clean, 1 problems found, 3 the check could
// not be made.
//
// zvkbx [-C START] clean [--older-than HOURS] [--dry-run] [--json]: removes
// the scratch files that killed writers left (scratch_files.h), those at
// least HOURS old (default 1, the age from which the check reports them).
// Exit 0 done (also when there was none), 3 a file could not be removed or
// the configuration does not load.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "check/check_office.h"
#include "check/check_report.h"
#include "check/scratch_files.h"
#include "commands.h"
#include "host_errors.h"
#include "json_output.h"
#include "office_root.h"
#include "progress.h"
#include "office_text.h"
#include "platform/platform.h"

namespace zvtool {
namespace {

std::string AgeText(std::int64_t seconds) {
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min old";
}

int RunClean(int hours, bool dry_run) {
  LoadedExt loaded;
  std::string start;
  if (!OfficeRoot(start) || !LoadExt(start, loaded)) return kExitFailed;
  const std::vector<check::ScratchFile> found =
      check::FindScratchFiles(check::ScratchRoots(start, loaded.ext), std::int64_t{hours} * 3600, std::time(nullptr));
  nlohmann::json files = nlohmann::json::array();
  int status = 0;
  std::size_t removed = 0;
  for (const check::ScratchFile& f : found) {
    nlohmann::json row = {{"file", PathUtf8(f.path)}, {"age_seconds", f.age}};
    std::string why;
    if (!dry_run && zv::platform::RemoveFile(f.path.c_str()) != 0) {
      why = HostReason(zv::platform::Error(), false);
      status = kExitFailed;
    }
    const bool gone = !dry_run && why.empty();
    removed += gone;
    row["removed"] = gone;
    if (!why.empty()) row["error"] = why;
    files.push_back(row);
    if (WantJson()) continue;
    if (!why.empty())
      std::fprintf(stderr, "zvkbx: %s: cannot be removed: %s\n", PathText(f.path).c_str(), why.c_str());
    else
      std::printf("%s %s (%s)\n", dry_run ? "would remove" : "removed", FromOfficeText(f.path).c_str(),
                  AgeText(f.age).c_str());
  }
  if (WantJson())
    PrintJson({{"start", PathUtf8(start)}, {"older_than_hours", hours}, {"dry_run", dry_run}, {"files", files},
               {"removed", removed}});
  else if (found.empty())
    std::printf("no scratch file %d h old or older under %s\n", hours, FromOfficeText(start).c_str());
  else if (!dry_run)
    std::printf("%zu of %zu scratch files removed\n", removed, found.size());
  return status;
}

}  // namespace

void AddCheckCommands(CLI::App& app) {
  auto* sub = app.add_subcommand("check", "check a live post office without writing or locking anything");
  sub->callback([] {
    // The office root unchecked: a start-up folder that is missing, or a
    // link leading out, is the check's own finding.
    std::string start, why;
    check::Report r;
    ProgressLine line;
    StartProgress(line, "check", "subjects");
    const check::Progress progress = [&](std::size_t done, std::size_t total) { line.Show(done, total); };
    if (OfficeRootForm(start, why))
      r = check::CheckOffice(start, progress);
    else
      r.unable = why;
    line.Clear();
    if (WantJson())
      check::PrintJson(r);
    else
      check::PrintText(r);
    std::exit(check::ExitStatus(r));
  });

  static int hours = 1;
  static bool dry_run = false;
  auto* clean = app.add_subcommand("clean", "remove the scratch files (~zv*.tmp) that killed writers left behind");
  clean->add_option("--older-than", hours, "only files at least this many hours old (from 1)")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str()
      ->type_name("HOURS");
  clean->add_flag("--dry-run", dry_run, "only say which files would be removed");
  clean->callback([] { std::exit(RunClean(hours, dry_run)); });
}

}  // namespace zvtool
