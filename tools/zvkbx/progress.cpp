#include "progress.h"

#include <unistd.h>

#include <cstdio>

#include "json_output.h"

namespace zvtool {

namespace {

constexpr auto kRewriteEvery = std::chrono::milliseconds(100);

}  // namespace

void StartProgress(ProgressLine& line, const std::string& label, const std::string& what) {
  line.on = !WantJson() && isatty(STDERR_FILENO) == 1;
  line.label = label;
  line.what = what;
  line.width = 0;
}

void ProgressLine::Show(std::size_t done, std::size_t total) {
  if (!on) return;
  const auto now = std::chrono::steady_clock::now();
  if (width != 0 && done != 0 && done < total && now - shown < kRewriteEvery) return;
  shown = now;
  const std::string text = label + ": " + std::to_string(done) + " of " + std::to_string(total) + " " + what;
  // Back to the start of the line, the new text, and the rest of a longer
  // old one erased (ESC [ K).
  std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
  std::fflush(stderr);
  width = text.size();
}

void ProgressLine::Clear() {
  if (!on || width == 0) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  width = 0;
}

}  // namespace zvtool
