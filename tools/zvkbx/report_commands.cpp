// zvkbx [-C START] report [-o FILE] [--days N] [--stuck HOURS] [--json]: the
// post office at a glance, as one self-contained HTML page (or, with --json,
// the same figures as one document). Read-only like check: the platform's
// reads only, no lock taken, no file of the post office changed. Exit 0 the
// report was made (whatever it found), 3 the post office could not be read
// or FILE not written.
#include <cstdlib>
#include <string>

#include "check/check_report.h"
#include "commands.h"
#include "json_output.h"
#include "office_root.h"
#include "progress.h"
#include "report/report_figures.h"
#include "report/report_page.h"
#include "views.h"
#include "writers/whole_files.h"

namespace zvtool {
namespace {

struct ReportOptions {
  std::string output = "-";
  report::Options figures;
};

int RunReport(const ReportOptions& o) {
  std::string start, why;
  if (OfficeRootGiven() && !OfficeRootForm(start, why)) return Fail("office root: " + why);
  ProgressLine line;
  StartProgress(line, "report: check", "subjects");
  const check::Progress checked = [&](std::size_t done, std::size_t total) { line.Show(done, total); };
  const check::Progress figures = [&](std::size_t done, std::size_t total) {
    if (done == 0) {
      line.Clear();
      line.label = "report: figures";
      line.what = "folders";
    }
    line.Show(done, total);
  };
  const report::Figures f = report::Gather(start, o.figures, checked, figures);
  line.Clear();
  const std::string text = WantJson() ? report::FiguresJson(f).dump(2) + "\n" : report::Page(f);
  std::string error;
  if (!WriteOutputFile(o.output, text, error)) return Fail(error);
  if (!f.health.unable.empty())
    return Fail("could not check " + f.start + ": " + f.health.unable);
  if (!f.gathered) return Fail("the EMI configuration of " + f.start + " does not load");
  return 0;
}

}  // namespace

void AddReportCommand(CLI::App& app) {
  static ReportOptions o;
  auto* sub = app.add_subcommand("report", "the post office at a glance: one self-contained HTML page, read-only");
  sub->add_option("-o,--output", o.output, "the page's host file, - for standard output (the default)");
  sub->add_option("--days", o.figures.days, "days of the archive shown, ending today (default 90)")
      ->check(CLI::Range(1, 3660));
  sub->add_option("--stuck", o.figures.stuckHours, "hours a queued consignment waits to count as stuck (default 24)")
      ->check(CLI::Range(1, 87600));
  sub->callback([] { std::exit(RunReport(o)); });
}

}  // namespace zvtool
