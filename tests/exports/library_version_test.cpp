// The library's version: what the loaded libzvkbx.so answers, the version
// node every export carries, and what the tool shows.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "exports/export_table.h"
#include "support/run_tool.h"
#include "zvkbx/version.h"

namespace {

// The version node of this major version, as the linker script names it.
const char* const kVersionNode = "ZVKBX_1.0";

const char* SharedLibrary() {
  const char* so = std::getenv("ZVKBX_SO");
  return so ? so : "libzvkbx.so";
}

// "1.0.0" packed as 0xMMmmpp.
std::uint32_t Packed(const std::string& text) {
  unsigned major = 0, minor = 0, patch = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%u.%u.%u", &major, &minor, &patch), 3) << text;
  return major << 16 | minor << 8 | patch;
}

TEST(LibraryVersion, LoadedLibraryAnswersTheProjectVersion) {
  void* lib = dlopen(SharedLibrary(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // By its versioned name, as a program linked against it binds it.
  auto version = reinterpret_cast<std::uint32_t (*)()>(dlvsym(lib, "zvkbxVersion", kVersionNode));
  ASSERT_NE(version, nullptr) << dlerror();
  EXPECT_EQ(version(), Packed(ZVKBX_PROJECT_VERSION));
  EXPECT_EQ(version(), static_cast<std::uint32_t>(ZVKBX_VERSION));
  EXPECT_EQ(version() >> 16, static_cast<std::uint32_t>(ZVKBX_VERSION_MAJOR));
  EXPECT_STREQ(ZVKBX_VERSION_STRING, ZVKBX_PROJECT_VERSION);
  // Ordinal 2002 of the table is the same answer.
  const zv::exports::ExportEntry* entry = zv::exports::FindExport(2002);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uint32_t (*)()>(entry->function)(), version());
  EXPECT_EQ(dlclose(lib), 0);
}

TEST(LibraryVersion, ToolShowsIt) {
  if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL is not set";
  const std::string v = ZVKBX_PROJECT_VERSION;
  struct Case {
    const char* args;
    std::string out;
  } cases[] = {
      {"--version", "zvkbx " + v + "\n"},
      {"version", "zvkbx " + v + " (library " + v + ")\n"},
  };
  for (const Case& c : cases) {
    zvtest::ToolRun r = zvtest::RunTool(c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
  zvtest::ToolRun r = zvtest::RunTool("version --json");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(nlohmann::json::parse(r.out), (nlohmann::json{{"tool", v}, {"library", v}}));
}

}  // namespace
