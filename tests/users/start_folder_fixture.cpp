/*
 * Puts the shared session and the table of host calls into a known state for a test. The
 * StartFolder constructor points the session at its own gem bytes, so the setters change what the
 * library reads, and the destructor resets the session before those bytes are freed. OpenCounter
 * clears its static counts and puts counting functions into the table, which pass each call on.
 * Counts and table are shared, so counters must not overlap.
 */
#include "start_folder_fixture.h"

#include <cstring>
#include <filesystem>

#include "config/gem_record.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "platform/syscalls.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zvtest {

// Members are initialised in the order of their declaration, so dir has to stay declared before
// drives and start, which use its path.
StartFolder::StartFolder()
    : drives("S=" + dir.host + ";Z=/"), start(dir.host + "/START"), gem(zv::config::kExtGemSize, 0) {
  std::filesystem::create_directory(start);
  zv::frame::ResetSession();
  zv::frame::SetField(zv::frame::Session().SpousteciPath, kFolder);
  zv::frame::Session().extGEM = gem.data();
  SetMailTypeCode(1);
}

StartFolder::~StartFolder() {
  zv::frame::ResetSession();
}

void StartFolder::SetMailTypeCode(int code) {
  zv::config::Put(gem.data(), zv::config::kGemMailTypeCode, static_cast<std::uint8_t>(code));
}

void StartFolder::SetGemShort(std::uint32_t offset, std::uint32_t width, const std::string& text) {
  zv::config::PutText(gem.data(), zv::config::ShortField{offset, width}, text);
}

int OpenCounter::opens = 0;
int OpenCounter::closes = 0;
std::vector<std::string> OpenCounter::opened;

namespace {
#ifdef _WIN32
// The entries in force before the count (the drive map's), which the
// counting ones pass the calls on to.
zv::platform::HostCallTable g_before;

HANDLE WINAPI CountingCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                 DWORD disposition, DWORD flags, HANDLE tmpl) {
  HANDLE h = g_before.create_file(name, access, share, sa, disposition, flags, tmpl);
  if (h != INVALID_HANDLE_VALUE) {
    ++OpenCounter::opens;
    OpenCounter::opened.push_back(name);
  }
  return h;
}
BOOL WINAPI CountingCloseHandle(HANDLE h) {
  ++OpenCounter::closes;
  return g_before.close_handle(h);
}
#else
int CountingOpen(const char* path, int flags, mode_t mode) {
  int fd = ::open(path, flags, mode);
  // A failed open gives nothing to close, so counting it would upset the comparison of opens with
  // closes.
  if (fd >= 0) {
    ++OpenCounter::opens;
    OpenCounter::opened.push_back(path);
  }
  return fd;
}
int CountingClose(int fd) {
  ++OpenCounter::closes;
  return ::close(fd);
}
#endif
}  // namespace

OpenCounter::OpenCounter() {
  opens = closes = 0;
  opened.clear();
#ifdef _WIN32
  // Copied before the entries are replaced; afterwards the counting functions would find
  // themselves here and call themselves without end.
  g_before = zv::platform::HostCalls();
  zv::platform::HostCalls().create_file = CountingCreateFile;
  zv::platform::HostCalls().close_handle = CountingCloseHandle;
#else
  zv::platform::HostCalls().open = CountingOpen;
  zv::platform::HostCalls().close = CountingClose;
#endif
}

OpenCounter::~OpenCounter() { RestoreHostCalls(); }

}  // namespace zvtest
