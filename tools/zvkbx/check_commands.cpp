// zvkbx check [-C START] [--json]: the read-only check of a live post
// office (check_office.h). Exit 0 clean, 1 problems found, 3 the check could
// not be made.
#include <cstdlib>
#include <string>

#include "check_office.h"
#include "check_report.h"
#include "commands.h"

namespace zvtool {

void AddCheckCommands(CLI::App& app) {
  static std::string start;
  static bool json = false;
  auto* sub = app.add_subcommand("check", "check a live post office without writing or locking anything");
  sub->add_option("-C,--office-root", start, "start-up folder with pkbx.emi and pskbx.ini (default: current)");
  sub->add_flag("--json", json, "the findings and the summary as one JSON document");
  sub->callback([] {
    check::Report r = check::CheckOffice(start);
    if (json)
      check::PrintJson(r);
    else
      check::PrintText(r);
    std::exit(check::ExitStatus(r));
  });
}

}  // namespace zvtool
