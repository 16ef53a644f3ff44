// zvkbx [-C START] check [--json]: the read-only check of a live post
// office (check_office.h). Exit 0 clean, 1 problems found, 3 the check could
// not be made.
#include <cstdlib>
#include <string>

#include "check/check_office.h"
#include "check/check_report.h"
#include "commands.h"
#include "json_output.h"
#include "office_root.h"
#include "progress.h"

namespace zvtool {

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
    if (!OfficeRootGiven())
      r = check::CheckOffice("", progress);
    else if (OfficeRootForm(start, why))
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
}

}  // namespace zvtool
