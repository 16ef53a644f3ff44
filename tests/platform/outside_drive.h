// The fixture of the path tests that look past the edge of a drive: F: is
// f/ of a scratch folder, out/ beside it is outside the drive, Z: is the
// host root. The host call table is put back at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/syscalls.h"
#include "support/test_env.h"

namespace zv::platform {

struct OutsideDriveTest : ::testing::Test {
  zvtest::ScratchDir dir;
  std::string f = dir.host + "/f";
  std::string out = dir.host + "/out";
  zvtest::MappedDrives drives{"F=" + dir.host + "/f;Z=/"};
  ~OutsideDriveTest() override { ResetHostCalls(); }
  static void Link(const std::string& target, const std::string& at) {
    ASSERT_EQ(0, symlink(target.c_str(), at.c_str())) << at;
  }
};

// The openat2 entry of a kernel without it: the path resolver then takes
// its own walk.
inline int WithoutOpenat2(int, const char*, const struct open_how*, size_t) {
  errno = ENOSYS;
  return -1;
}

// What an open for reading gives: the bytes, or "error N".
inline std::string Opened(const char* win, int flags = kOpenRead | kOpenBinary) {
  SetError(0);
  int h = Open(win, flags);
  if (h < 0) return "error " + std::to_string(Error());
  char buf[64] = {};
  int n = Read(h, buf, sizeof buf);
  Close(h);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// What a status query gives: "folder", "file of N" or "error N".
inline std::string Status(const char* win) {
  FileStatus st;
  if (Stat(win, st) != 0) return "error " + std::to_string(Error());
  return st.is_dir ? "folder" : "file of " + std::to_string(st.size);
}

}  // namespace zv::platform
