// The library's version: what the loaded libzvkbx.so answers, the version
// node every export carries, and what the tool shows.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#ifndef _WIN32
#include <nlohmann/json.hpp>
#endif
#include <string>

#include "exports/export_table.h"
#ifndef _WIN32
#include "support/run_tool.h"
#endif
#include "zvkbx/common.h"
#include "zvkbx/version.h"

namespace {

#ifndef _WIN32
// The version node of this major version, as the linker script names it.
const char* const kVersionNode = "ZVKBX_1.0";

const char* SharedLibrary() {
  const char* so = std::getenv("ZVKBX_SO");
  return so ? so : "libzvkbx.so";
}
#endif

// "1.0.0" packed as 0xMMmmpp.
std::uint32_t Packed(const std::string& text) {
  unsigned major = 0, minor = 0, patch = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%u.%u.%u", &major, &minor, &patch), 3) << text;
  return major << 16 | minor << 8 | patch;
}

using VersionFn = std::uint32_t(ZVKBX_CALL*)();

// The library loaded, and its version export by its name as a program
// linked against it binds it: on Windows the DLL by its path on drive Z:
// (the whole host).
struct Loaded {
#ifdef _WIN32
  HMODULE lib = nullptr;
#else
  void* lib = nullptr;
#endif
  VersionFn version = nullptr;
  std::string error;
};

#ifdef _WIN32
Loaded Load() {
  Loaded l;
  std::string path = std::string("Z:") + ZVKBX_DLL;
  for (char& c : path)
    if (c == '/') c = '\\';
  l.lib = ::LoadLibraryA(path.c_str());
  if (!l.lib) {
    l.error = path + ": error " + std::to_string(::GetLastError());
    return l;
  }
  l.version = reinterpret_cast<VersionFn>(reinterpret_cast<void*>(::GetProcAddress(l.lib, "zvkbxVersion")));
  if (!l.version) l.error = "no zvkbxVersion";
  return l;
}
bool Unload(const Loaded& l) { return ::FreeLibrary(l.lib); }
#else
Loaded Load() {
  Loaded l;
  l.lib = dlopen(SharedLibrary(), RTLD_NOW | RTLD_LOCAL);
  if (!l.lib) {
    l.error = dlerror();
    return l;
  }
  l.version = reinterpret_cast<VersionFn>(dlvsym(l.lib, "zvkbxVersion", kVersionNode));
  if (!l.version) l.error = dlerror();
  return l;
}
bool Unload(const Loaded& l) { return dlclose(l.lib) == 0; }
#endif

TEST(LibraryVersion, LoadedLibraryAnswersTheProjectVersion) {
  Loaded l = Load();
  ASSERT_NE(l.version, nullptr) << l.error;
  EXPECT_EQ(l.version(), Packed(ZVKBX_PROJECT_VERSION));
  EXPECT_EQ(l.version(), static_cast<std::uint32_t>(ZVKBX_VERSION));
  EXPECT_EQ(l.version() >> 16, static_cast<std::uint32_t>(ZVKBX_VERSION_MAJOR));
  EXPECT_STREQ(ZVKBX_VERSION_STRING, ZVKBX_PROJECT_VERSION);
  // Ordinal 2002 of the table is the same answer.
  const zv::exports::ExportEntry* entry = zv::exports::FindExport(2002);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(reinterpret_cast<VersionFn>(entry->function)(), l.version());
  EXPECT_TRUE(Unload(l));
}

// The tool is a Linux program.
#ifndef _WIN32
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
#endif

}  // namespace
