// The ordinal table against the fixed ordinals of the mail system, and
// against what libzvkbx.so (on Windows the DLL) really exports.
#include "exports/export_table.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>

#include "zvkbx/common.h"
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace zv::exports {
namespace {

// ordinals.txt: name -> ordinal.
std::map<std::string, std::uint32_t> Fixture() {
  std::map<std::string, std::uint32_t> byName;
  std::ifstream f(ZVKBX_ORDINALS);
  EXPECT_TRUE(f) << "cannot read " << ZVKBX_ORDINALS;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::uint32_t ordinal;
    std::string name;
    in >> ordinal >> name;
    EXPECT_TRUE(in) << "bad fixture line '" << line << "'";
    EXPECT_TRUE(byName.emplace(name, ordinal).second) << "name twice in the fixture: " << name;
  }
  return byName;
}

#ifdef _WIN32
// The DLL of this build, by its path on drive Z: (the whole host).
std::string Dll() {
  std::string path = std::string("Z:") + ZVKBX_DLL;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

#else
// The version node of this major version, as the linker script names it.
const char* const kVersionNode = "ZVKBX_1.0";

const char* SharedLibrary() {
  const char* so = std::getenv("ZVKBX_SO");
  return so ? so : "libzvkbx.so";
}
#endif

TEST(ExportTable, FixtureHoldsTheFixedTable) {
  auto fixture = Fixture();
  std::set<std::uint32_t> ordinals;
  int fixed = 0;
  for (const auto& [name, ordinal] : fixture) {
    EXPECT_TRUE(ordinals.insert(ordinal).second) << "ordinal twice in the fixture: " << ordinal;
    // Only ordinals below 2000 belong to the fixed table of 129. Entries from 2000 up may be added
    // without touching that count, but must still be unique and start with "zv".
    if (ordinal < 2000) ++fixed;
    EXPECT_EQ(name.rfind("zv", 0), 0u) << name;
  }
  EXPECT_EQ(fixed, 129);
}

TEST(ExportTable, EveryEntryHasItsOrdinalInOrder) {
  auto fixture = Fixture();
  std::uint32_t previous = 0;
  std::set<std::string> names;
  for (const ExportEntry& e : ExportTable()) {
    auto it = fixture.find(e.name);
    ASSERT_NE(it, fixture.end()) << e.name << " is not in the fixture";
    EXPECT_EQ(e.ordinal, it->second) << e.name;
    EXPECT_GT(e.ordinal, previous) << e.name << ": ordinals unique and ascending";
    previous = e.ordinal;
    EXPECT_NE(e.function, nullptr) << e.name;
    EXPECT_TRUE(names.insert(e.name).second) << e.name << " twice";
    EXPECT_EQ(FindExport(e.ordinal), &e) << e.name;
  }
  EXPECT_EQ(FindExport(2), nullptr);
}

#ifdef _WIN32
// The DLL's export directory names every entry of the table at its
// ordinal, by its plain name, and nothing else.
TEST(ExportTable, DllExportsExactlyTheTableByNameAndOrdinal) {
  HMODULE lib = ::LoadLibraryA(Dll().c_str());
  ASSERT_NE(lib, nullptr) << Dll() << ": error " << ::GetLastError();
  const auto* base = reinterpret_cast<const unsigned char*>(lib);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  const auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
  const auto* name_ordinals = reinterpret_cast<const WORD*>(base + exp->AddressOfNameOrdinals);
  const auto* functions = reinterpret_cast<const DWORD*>(base + exp->AddressOfFunctions);
  std::map<std::string, std::uint32_t> exported;  // name -> ordinal
  for (DWORD i = 0; i < exp->NumberOfNames; ++i) {
    std::string name = reinterpret_cast<const char*>(base + names[i]);
    EXPECT_TRUE(exported.emplace(name, exp->Base + name_ordinals[i]).second) << name << " twice";
  }
  std::size_t with_code = 0;
  for (DWORD i = 0; i < exp->NumberOfFunctions; ++i) with_code += functions[i] != 0;
  std::map<std::string, std::uint32_t> expected;
  for (const ExportEntry& e : ExportTable()) expected.emplace(e.name, e.ordinal);
  EXPECT_EQ(exported, expected);
  EXPECT_EQ(with_code, expected.size()) << "exports by ordinal alone";
  // By name and by ordinal the same function; the loaded copy has its own
  // session state, at its defaults.
  for (const ExportEntry& e : ExportTable()) {
    FARPROC by_name = ::GetProcAddress(lib, e.name);
    EXPECT_NE(by_name, nullptr) << e.name;
    EXPECT_EQ(by_name, ::GetProcAddress(lib, MAKEINTRESOURCEA(e.ordinal))) << e.name;
  }
  auto get_coding = reinterpret_cast<std::uint8_t(ZVKBX_CALL*)()>(
      reinterpret_cast<void*>(::GetProcAddress(lib, "zvGetCodingType")));
  ASSERT_NE(get_coding, nullptr);
  EXPECT_EQ(get_coding(), 1);
  EXPECT_TRUE(::FreeLibrary(lib));
}

#else
// Every export under the version node of the linker script, and nothing
// else exported.
TEST(ExportTable, SharedLibraryExportsExactlyTheTableUnderItsVersion) {
  std::string cmd = std::string("nm -D --defined-only --with-symbol-versions '") + SharedLibrary() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::map<std::string, std::string> exported;  // name -> type and version
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream in(line);
    std::string address, type, name;
    in >> address >> type >> name;
    ASSERT_FALSE(name.empty()) << "a defined symbol without an address: " << line;
    EXPECT_TRUE(exported.emplace(name, type).second) << name << " twice";
  }
  ASSERT_EQ(pclose(p), 0) << cmd;
  std::set<std::string> expected = {kVersionNode};
  for (const ExportEntry& e : ExportTable())
    expected.insert(std::string(e.name) + "@@" + kVersionNode);
  for (const auto& [name, type] : exported) {
    EXPECT_TRUE(expected.count(name)) << "exported without the version node, or not an export: " << name;
    if (name == kVersionNode)
      EXPECT_EQ(type, "A") << name;
    else
      EXPECT_EQ(type, "T") << name << ": exports are functions";
  }
  for (const std::string& name : expected) EXPECT_TRUE(exported.count(name)) << "not exported: " << name;
}

TEST(ExportTable, LoadsAndResolvesEveryName) {
  void* lib = dlopen(SharedLibrary(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const ExportEntry& e : ExportTable()) EXPECT_NE(dlsym(lib, e.name), nullptr) << e.name;
  // The loaded copy has its own session state, at its defaults.
  auto get_coding = reinterpret_cast<std::uint8_t (*)()>(dlsym(lib, "zvGetCodingType"));
  ASSERT_NE(get_coding, nullptr);
  EXPECT_EQ(get_coding(), 1);
  EXPECT_EQ(dlclose(lib), 0);
}
#endif

}  // namespace
}  // namespace zv::exports
