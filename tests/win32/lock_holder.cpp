// zvtest_lock_holder PATH OFFSET LENGTH: opens PATH (Windows form, under
// the drive map of ZVTEST_DRIVES) read/write, locks the range as the
// library does, writes '1' (locked) or '0' to its standard output and
// holds the lock until its standard input closes. The other process of
// the lock tests on Windows (support/processes.h).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/wait_lock.h"
#include "platform/platform.h"
#include "support/win32_drive_map.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  if (const char* map = std::getenv("ZVTEST_DRIVES")) zvtest::SetWin32DriveMap(map);
  const auto offset = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto length = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  int h = zv::platform::Open(argv[1], zv::platform::kOpenReadWrite | zv::platform::kOpenBinary);
  const char got = (h >= 0 && zv::frame::LockRegion("", h, offset, length)) ? '1' : '0';
  std::fputc(got, stdout);
  std::fflush(stdout);
  char c;
  DWORD n;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n == 1) {
  }
  return 0;
}
