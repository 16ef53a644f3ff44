#include "support/trace_capture.h"

#include <cstdio>

#include "frame/trace.h"
#include "frame/traced_io.h"

namespace zvtest {

TraceCapture::TraceCapture() : drives("C=" + dir.host + ";Z=/"), file(dir.host + "/zv32kbx.err") {
  WriteHostFile(file, "stale line from an earlier process\n");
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
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void TraceCapture::Clear() const { WriteHostFile(file, ""); }

}  // namespace zvtest
