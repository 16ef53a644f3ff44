// The progress of a long command (check, report, archive verify --all) on
// standard error: "LABEL: DONE of TOTAL WHAT", one line that rewrites
// itself, shown only when standard error is a terminal and never with
// --json (a program reading the document does not want it, and a log file
// does not want the carriage returns).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace zvtool {

struct ProgressLine {
  bool on = false;
  std::string label, what;
  std::chrono::steady_clock::time_point shown{};
  std::size_t width = 0;  // of the line last written
  // Shows the line; rewrites it at most every tenth of a second, except
  // for the first and the last count.
  void Show(std::size_t done, std::size_t total);
  // Erases the line (when one was shown).
  void Clear();
  ~ProgressLine() { Clear(); }
};

// A progress line for `label` ("check") counting `what` ("subjects"), on
// when standard error is a terminal and --json was not given.
void StartProgress(ProgressLine& line, const std::string& label, const std::string& what);

}  // namespace zvtool
