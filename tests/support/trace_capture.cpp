/*
 * Turns the library's tracing on around a test and reads back what it wrote. The attach step goes
 * by the trace file, so each constructor creates the file first and then attaches, and the
 * destructor removes it before attaching again, which leaves tracing off. The reading methods
 * fetch the file anew on each call.
 */
#include "support/trace_capture.h"

#include <cstdio>

#include "frame/trace.h"
#include "frame/traced_io.h"

namespace zvtest {

TraceCapture::TraceCapture() : file(dir.host + "/zv32kbx.err") {
  // The map must be in force before the attach step looks for the file on C:.
  drives.emplace("C=" + dir.host + ";Z=/");
  WriteHostFile(file, "stale line from an earlier process\n");
  zv::frame::ResetTraceSlots();
  zv::frame::AttachTracing();
}

TraceCapture::TraceCapture(const std::string& c_host_dir) : file(c_host_dir + "/zv32kbx.err") {
  WriteHostFile(file, "");
  zv::frame::ResetTraceSlots();
  zv::frame::AttachTracing();
}

TraceCapture::~TraceCapture() {
  std::remove(file.c_str());
  zv::frame::AttachTracing();  // tracing off again
  zv::frame::ResetTraceSlots();
}

std::string TraceCapture::Raw() const { return ReadHostFile(file); }

std::vector<std::string> TraceCapture::Lines() const {
  std::vector<std::string> lines;
  std::string raw = Raw(), line;
  for (char c : raw) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no line end yet.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string TraceCapture::Text() const {
  std::string out;
  for (char c : Raw())
    if (c != '\r') out += c;
  return out;
}

bool TraceCapture::Has(const std::string& text) const { return Text().find(text) != std::string::npos; }

void TraceCapture::Clear() const { WriteHostFile(file, ""); }

}  // namespace zvtest
