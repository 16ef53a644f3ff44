// The trace file: when it is written, what goes into it, and the traced
// wrappers' OO_/CC_/FO_/FC_ lines.
#include "frame/trace.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/short_string.h"
#include "frame/traced_io.h"
#include "platform/platform.h"
#include "platform/syscalls.h"
#include "support/test_env.h"
#include "support/trace_capture.h"

namespace zv::frame {
namespace {

using Lines = std::vector<std::string>;

TEST(Trace, AbsentAtAttachNeverCreated) {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives("C=" + dir.host + ";Z=/");
  AttachTracing();
  EXPECT_FALSE(TraceOn());
  EXPECT_EQ(TraceMask(), 0u);
  LogLine("strC2Pascal - delka %d: %s\n", 300, "x");
  TraceLine(512, "OO_%02d %s\n", 3, "x");
  int a = TracedOpen("C:\\a.txt", 0x8301);
  int b = TracedOpen("C:\\b.txt", 0x8301);
  TracedClose(a);
  TracedClose(b);
  // Created afterwards: still off, nothing written to it.
  zvtest::WriteHostFile(dir.host + "/zv32kbx.err", "");
  LogLine("late\n");
  EXPECT_EQ(zvtest::ReadHostFile(dir.host + "/zv32kbx.err"), "");
  std::filesystem::remove(dir.host + "/zv32kbx.err");
  LogLine("late\n");
  EXPECT_FALSE(zvtest::HostFileExists(dir.host + "/zv32kbx.err"));
}

TEST(Trace, FolderOfTheNameDoesNotSwitchItOn) {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives("C=" + dir.host + ";Z=/");
  std::filesystem::create_directory(dir.host + "/zv32kbx.err");
  AttachTracing();
  EXPECT_FALSE(TraceOn());
}

TEST(Trace, NoDriveCNoTracing) {
  zvtest::MappedDrives drives("Z=/");
  AttachTracing();
  EXPECT_FALSE(TraceOn());
}

TEST(Trace, PresentAtAttachEmptiedThenCategoriesFiltered) {
  zvtest::TraceCapture trace;
  EXPECT_TRUE(TraceOn());
  EXPECT_EQ(TraceMask(), kTraceMaskOn);
  EXPECT_EQ(trace.Raw(), "");  // the earlier process's lines are gone
  TraceLine(512, "CC_%02d\n", 7);
  TraceLine(1024, "MF_%08lx\n", 0x1234ul);
  TraceLine(0x204, "both %d\n", 1);
  TraceLine(0x404, "one off %d\n", 2);
  TraceLine(1 | 4 | 512, "three %s\n", "on");
  LogLine("log %s\n", "always");
  // Text mode: every line end is CR LF; nothing added before the text.
  EXPECT_EQ(trace.Raw(), "CC_07\r\nboth 1\r\nthree on\r\nlog always\r\n");
}

TEST(Trace, LongLineCutTo1023) {
  zvtest::TraceCapture trace;
  std::string text(2000, 'x');
  LogLine("%s", text.c_str());
  EXPECT_EQ(trace.Raw(), std::string(1023, 'x'));
}

TEST(Trace, TracingKeepsTheCallersErrorNumber) {
  zvtest::TraceCapture trace;
  platform::SetError(2);
  LogLine("x\n");
  EXPECT_EQ(platform::Error(), 2);
  EXPECT_EQ(errno, 2);
  // The trace file removed after the start: the line is dropped or the
  // file made again, and the error number still stays.
  std::filesystem::remove(trace.file);
  platform::SetError(13);
  LogLine("y\n");
  EXPECT_EQ(platform::Error(), 13);
}

TEST(Trace, OpenHandleSlot) {
  zvtest::TraceCapture trace;
  // A, close A, B: nothing written.
  int a = TracedOpen("C:\\a.txt", 0x8301);
  ASSERT_GT(a, 0);
  TracedClose(a);
  int b = TracedOpen("C:\\b.txt", 0x8301);
  TracedClose(b);
  EXPECT_EQ(trace.Lines(), Lines{});
  // A, then B while A is open: both named, the slot emptied; each close
  // then gives a CC_ line.
  a = TracedOpen("C:\\a.txt", 0x8302);
  b = TracedOpen("C:\\b.txt", 0x8302);
  char la[32], lb[32];
  std::snprintf(la, sizeof la, "%02d", a);
  std::snprintf(lb, sizeof lb, "%02d", b);
  EXPECT_EQ(trace.Lines(),
            (Lines{std::string("OO_") + la + " C:\\a.txt", std::string("OO_") + lb + " C:\\b.txt"}));
  trace.Clear();
  TracedClose(a);
  TracedClose(b);
  NoteClose(b, 4);
  NoteClose(b, -1);
  EXPECT_EQ(trace.Lines(), (Lines{std::string("CC_") + la, std::string("CC_") + lb,
                                  std::string("CC_") + lb + " 4", std::string("CC_") + lb + " -1"}));
}

TEST(Trace, FailedOpenIsNotedAndKeepsErrno) {
  zvtest::TraceCapture trace;
  int a = TracedOpen("C:\\a.txt", 0x8301);
  ASSERT_GE(a, 0);
  platform::SetError(0);
  errno = 0;
  int missing = TracedOpen("C:\\missing\\x.txt", 0x8000);
  EXPECT_EQ(missing, -1);
  EXPECT_EQ(platform::Error(), 2);
  EXPECT_EQ(errno, 2);
  char la[32];
  std::snprintf(la, sizeof la, "%02d", a);
  EXPECT_EQ(trace.Lines(), (Lines{std::string("OO_") + la + " C:\\a.txt", "OO_-1 C:\\missing\\x.txt"}));
  TracedClose(a);
}

TEST(Trace, SearchSlot) {
  zvtest::TraceCapture trace;
  zvtest::WriteHostFile(trace.dir.host + "/1.zas", "1");
  zvtest::WriteHostFile(trace.dir.host + "/2.zas", "22");
  FindState s1, s2;
  ASSERT_EQ(TracedFindFirst("C:\\*.zas", s1), 0);
  EXPECT_EQ(s1.name, s1.data.name);
  EXPECT_EQ(s1.size, std::string(s1.name) == "1.zas" ? 1u : 2u);
  EXPECT_NE(s1.time, 0u);
  EXPECT_EQ(TracedFindNext(s1), 0);
  EXPECT_NE(TracedFindNext(s1), 0);  // the end closes the search
  EXPECT_EQ(s1.handle, -1);
  EXPECT_EQ(trace.Lines(), Lines{});
  // Two at once: two FO_ lines, the second close gives FC_.
  ASSERT_EQ(TracedFindFirst("C:\\1.zas", s1), 0);
  ASSERT_EQ(TracedFindFirst("C:\\2.zas", s2), 0);
  TracedFindClose(s1);
  TracedFindClose(s2);
  TracedFindClose(s2);  // closed already: nothing
  Lines lines = trace.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("FO_", 0), 0u);
  EXPECT_NE(lines[0].find(" C:\\1.zas"), std::string::npos);
  EXPECT_NE(lines[1].find(" C:\\2.zas"), std::string::npos);
  EXPECT_EQ(lines[2], "FC_" + lines[0].substr(3, lines[0].find(' ') - 3));
  EXPECT_EQ(lines[3], "FC_" + lines[1].substr(3, lines[1].find(' ') - 3));
  // A failed search is not traced.
  trace.Clear();
  EXPECT_EQ(TracedFindFirst("C:\\*.none", s1), -1);
  EXPECT_EQ(trace.Lines(), Lines{});
}

TEST(Trace, MemoryCategoryStaysOff) {
  zvtest::TraceCapture trace;
  void* p = TracedAlloc(100);
  ASSERT_NE(p, nullptr);
  TracedFree(p);
  char* s = TracedStrDup("text");
  EXPECT_STREQ(s, "text");
  TracedFree(s);
  EXPECT_EQ(TracedStrDup(nullptr), nullptr);
  EXPECT_EQ(trace.Raw(), "");
}

TEST(Trace, StrC2PascalOverflowLogsOnce) {
  zvtest::TraceCapture trace;
  std::string text(300, 'a');
  text[254] = 'Y';
  text[255] = 'Z';
  unsigned char out[256];
  strC2Pascal(out, text.c_str());
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[255], 'Y');
  EXPECT_EQ(trace.Lines(), Lines{"strC2Pascal - delka 300: " + text});
}

// A host error the platform does not know reaches the trace through the
// frame; the platform layer on its own only maps it to 13.
// Fails once, then puts the table it replaced back (the trace line is
// written through the same table; on Windows the tests' drive map is in
// it).
platform::HostCallTable g_before_protocol_error;
#ifdef _WIN32
constexpr int kUnknownHostError = ERROR_NET_WRITE_FAULT;
BOOL WINAPI ProtocolErrorWrite(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) {
  platform::HostCalls() = g_before_protocol_error;
  ::SetLastError(kUnknownHostError);
  return FALSE;
}
void InstallProtocolErrorWrite() {
  g_before_protocol_error = platform::HostCalls();
  platform::HostCalls().write_file = ProtocolErrorWrite;
}
#else
constexpr int kUnknownHostError = EPROTO;
ssize_t ProtocolErrorWrite(int, const void*, size_t) {
  platform::HostCalls() = g_before_protocol_error;
  errno = kUnknownHostError;
  return -1;
}
void InstallProtocolErrorWrite() {
  g_before_protocol_error = platform::HostCalls();
  platform::HostCalls().write = ProtocolErrorWrite;
}
#endif

TEST(Trace, UnknownHostErrorTracedByTheFrame) {
  zvtest::TraceCapture trace;
  int h = platform::Open("C:\\u.dat", platform::kOpenWrite | platform::kOpenCreate | platform::kOpenBinary);
  ASSERT_GE(h, 0);
  InstallProtocolErrorWrite();
  EXPECT_EQ(platform::Write(h, "x", 1), -1);
  EXPECT_EQ(platform::Error(), platform::kErrAccess);
  platform::Close(h);
  EXPECT_EQ(trace.Lines(), Lines{"Neznama chyba systemu " + std::to_string(kUnknownHostError)});
  // Without the frame's reporter the platform writes nothing at all.
  trace.Clear();
  platform::SetUnknownErrorReporter(nullptr);
  EXPECT_EQ(platform::MapHostError(kUnknownHostError), platform::kErrAccess);
  AttachTracing();
  EXPECT_EQ(trace.Raw(), "");
  EXPECT_EQ(platform::MapHostError(kUnknownHostError), platform::kErrAccess);
  EXPECT_EQ(trace.Lines(), Lines{"Neznama chyba systemu " + std::to_string(kUnknownHostError)});
}

}  // namespace
}  // namespace zv::frame
