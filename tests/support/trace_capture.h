// A trace file to look at: creates c:\zv32kbx.err and runs the attach step
// again, so that the library's trace lines land in a scratch folder. The
// default form maps C: to its own scratch folder (Z: stays the host root);
// the other takes the host folder that C: is already mapped to. Tracing is
// off again at the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace zvtest {

struct TraceCapture {
  TraceCapture();
  explicit TraceCapture(const std::string& c_host_dir);
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::string Raw() const;                 // the file's bytes
  std::vector<std::string> Lines() const;  // its lines, without CR LF
  std::string Text() const;                // the lines so far, CR LF turned into LF
  bool Has(const std::string& text) const;
  void Clear() const;                      // empties the file

  ScratchDir dir;
  std::optional<MappedDrives> drives;
  std::string file;  // host path of the trace file
};

}  // namespace zvtest
