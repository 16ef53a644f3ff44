#include "frame/trace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace zv::frame {
namespace {

bool g_trace_on = false;
std::uint32_t g_trace_mask = 0;

bool g_writing = false;

void WriteLine(const char* text, std::size_t length) {
  if (!g_trace_on || g_writing) return;
  // A host error the platform does not know is traced too; one met while
  // opening the trace file itself must not come back here.
  g_writing = true;
  // Errors of the trace itself must not disturb the caller's error number.
  int saved = platform::Error();
  int h = platform::Open(kTraceFile, platform::kOpenWrite | platform::kOpenCreate |
                                         platform::kOpenAppend | platform::kOpenText);
  if (h >= 0) {
    platform::Write(h, text, static_cast<std::uint32_t>(length));
    platform::Close(h);
  }
  platform::SetError(saved);
  g_writing = false;
}

// The formatted length, not the text up to its first zero byte: a %c of a
// zero byte (a message type 0, an empty participant kind) is written as that
// byte and the rest of the line follows it.
void WriteFormatted(const char* fmt, va_list args) {
  char line[1024];
  int n = std::vsnprintf(line, sizeof line, fmt, args);
  if (n < 0) return;
  WriteLine(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1);
}

// Host errors the platform's map does not know: said loudly, since the
// caller is then given 13 for a condition nobody expected.
void ReportUnknownHostError(int host_errno) { TraceLine(1, "Neznama chyba systemu %d\n", host_errno); }

// The library comes up with tracing decided, before any export is called.
// The Windows DLL decides it in its entry point (exports/win32/dll_main.cpp),
// when it is attached to a process.
#if !defined(_WIN32)
__attribute__((constructor)) void AttachAtLoad() { AttachTracing(); }
#endif

}  // namespace

bool TraceOn() { return g_trace_on; }
std::uint32_t TraceMask() { return g_trace_mask; }

void AttachTracing() {
  platform::SetUnknownErrorReporter(ReportUnknownHostError);
  int saved = platform::Error();
  g_trace_on = false;
  g_trace_mask = 0;
  platform::FileStatus st;
  if (platform::Stat(kTraceFile, st) == 0 && !st.is_dir) {
    g_trace_on = true;
    g_trace_mask = kTraceMaskOn;
    int h = platform::Open(kTraceFile, platform::kOpenWrite | platform::kOpenCreate |
                                           platform::kOpenTruncate | platform::kOpenText);
    if (h >= 0) platform::Close(h);
  }
  platform::SetError(saved);
}

void LogLine(const char* fmt, ...) {
  if (!g_trace_on) return;
  va_list args;
  va_start(args, fmt);
  WriteFormatted(fmt, args);
  va_end(args);
}

void TraceLine(std::uint32_t mask, const char* fmt, ...) {
  if ((g_trace_mask & mask) != mask || !g_trace_on) return;
  va_list args;
  va_start(args, fmt);
  WriteFormatted(fmt, args);
  va_end(args);
}

}  // namespace zv::frame
