// The trace file: diagnostic lines of the library.
//
// Lines go to "c:\zv32kbx.err" only, and only when that file existed as a
// regular file when the library was attached to the process. Attaching
// empties it. Each line is written by one open-append-close sequence, so
// several processes can share the file.
#pragma once

#include <cstdint>

namespace zv::frame {

inline constexpr const char* kTraceFile = "c:\\zv32kbx.err";
inline constexpr std::uint32_t kTraceMaskOn = 0xFFFFFBFFu;  // every category but 1024

bool TraceOn();
std::uint32_t TraceMask();

// Runs the attach step: switches tracing on when the trace file exists and
// empties it. Done once when the library is loaded; tests run it again after
// creating or removing the trace file.
void AttachTracing();

// Formats into a 1024-byte buffer (a longer line is cut to 1023 characters)
// and writes it when tracing is on.
void LogLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// As LogLine, when every bit of `mask` is set in TraceMask(); otherwise does
// nothing, not even the formatting.
void TraceLine(std::uint32_t mask, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zv::frame
