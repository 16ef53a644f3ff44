// A trace file to look at: maps C: to a scratch folder (Z: stays the host
// root), creates c:\zv32kbx.err there and runs the attach step again, so
// that the library's trace lines land in the scratch folder.
#pragma once

#include <string>
#include <vector>

#include "support/test_env.h"

namespace zvtest {

struct TraceCapture {
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::string Raw() const;                 // the file's bytes
  std::vector<std::string> Lines() const;  // its lines, without CR LF
  void Clear() const;                      // empties the file

  ScratchDir dir;
  MappedDrives drives;
  std::string file;  // host path of the trace file
};

}  // namespace zvtest
