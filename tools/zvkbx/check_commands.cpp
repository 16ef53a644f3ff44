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

namespace zvtool {

void AddCheckCommands(CLI::App& app) {
  auto* sub = app.add_subcommand("check", "check a live post office without writing or locking anything");
  sub->callback([] {
    // The office root unchecked: a start-up folder that is missing, or a
    // link leading out, is the check's own finding.
    std::string start, why;
    check::Report r;
    if (OfficeRootForm(start, why))
      r = check::CheckOffice(start);
    else
      r.unable = why;
    if (WantJson())
      check::PrintJson(r);
    else
      check::PrintText(r);
    std::exit(check::ExitStatus(r));
  });
}

}  // namespace zvtool
