// The fixture of the path tests that look past the edge of a drive: F: is
// f/ of a scratch folder, out/ beside it is outside the drive, Z: is the
// host root. The host call table is put back at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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

}  // namespace zv::platform
