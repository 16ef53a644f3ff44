// A start-up folder for the user registry and address directory tests: a
// scratch folder mapped as drive S:, installed as the session's
// SpousteciPath, an extended GEM record, and a count of the files the
// library opens and closes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace zvtest {

class StartFolder : public ::testing::Test {
 protected:
  StartFolder();
  ~StartFolder() override;

  std::string Host(const std::string& file) const { return start + "/" + file; }
  void Write(const std::string& file, const std::string& bytes) const { WriteHostFile(Host(file), bytes); }
  void SetMailTypeCode(int code);     // in the GEM record
  void SetGemShort(std::uint32_t offset, std::uint32_t width, const std::string& text);

  static constexpr const char* kFolder = "S:\\START\\";
  ScratchDir dir;       // drive S:
  MappedDrives drives;
  std::string start;    // host folder of S:\START
  std::vector<std::uint8_t> gem;
};

// Counts the library's opens and closes of host files while it lives.
struct OpenCounter {
  OpenCounter();
  ~OpenCounter();
  static int opens;
  static int closes;
  static std::vector<std::string> opened;  // paths as opened
};

}  // namespace zvtest
