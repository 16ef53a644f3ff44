/*
 * Prepares a scratch start-up folder and a clean session for each test, and can swap the library's
 * open and close calls for counting ones. The session is reset before and after a test, so nothing
 * set in it carries over.
 */
#include "start_folder_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "config/gem_record.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "platform/syscalls.h"

namespace zvtest {

StartFolder::StartFolder()
    : drives("S=" + dir.host + ";Z=/"), start(dir.host + "/START"), gem(zv::config::kExtGemSize, 0) {
  ::mkdir(start.c_str(), 0777);
  zv::frame::ResetSession();
  zv::frame::SetField(zv::frame::Session().SpousteciPath, kFolder);
  // The session points into the vector's storage, so gem must not be resized while a test runs.
  zv::frame::Session().extGEM = gem.data();
  SetMailTypeCode(1);
}

StartFolder::~StartFolder() {
  // Runs before the members are destroyed, so the session drops its pointer while gem still
  // exists.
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
int CountingOpen(const char* path, int flags, mode_t mode) {
  int fd = ::open(path, flags, mode);
  // A failed open gives no descriptor to close, so counting it would upset the comparison with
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
}  // namespace

OpenCounter::OpenCounter() {
  // The counts are static because the hooks are plain functions; a second counter would zero those
  // of the first.
  opens = closes = 0;
  opened.clear();
  zv::platform::HostCalls().open = CountingOpen;
  zv::platform::HostCalls().close = CountingClose;
}

OpenCounter::~OpenCounter() { zv::platform::ResetHostCalls(); }

}  // namespace zvtest
