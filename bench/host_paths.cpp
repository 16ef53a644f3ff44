// Opens per second through the drive map: a file whose name exists as
// given, one asked for in another letter case, and one that is missing,
// in a folder of kFiles files one level below the mapped folder, beside
// the host's own open and close of the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/drive_map.h"
#include "platform/platform.h"

namespace {

constexpr int kFiles = 200;

struct Folder {
  std::string host;
  Folder() {
    std::string t = (std::filesystem::temp_directory_path() / "zvkbx-bench-XXXXXX").string();
    host = mkdtemp(t.data());
    std::filesystem::create_directory(host + "/post");
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/post/%08x.zas", 0x1000 + i);
      std::ofstream(host + name) << "x";
    }
    std::ofstream(host + "/post/pkbx.lzs") << "abcd";
    zv::platform::SetDriveMap("C=" + host + ";Z=/");
  }
  ~Folder() { std::filesystem::remove_all(host); }
};

void Opens(benchmark::State& state, const char* win, bool there) {
  Folder f;
  for (auto _ : state) {
    int h = zv::platform::Open(win, zv::platform::kOpenRead | zv::platform::kOpenBinary);
    if ((h >= 0) != there) {
      state.SkipWithError(there ? "the file did not open" : "a missing file opened");
      return;
    }
    if (h >= 0) zv::platform::Close(h);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_OpenAsGiven(benchmark::State& state) { Opens(state, "C:\\post\\pkbx.lzs", true); }
void BM_OpenOtherCase(benchmark::State& state) { Opens(state, "C:\\POST\\PKBX.LZS", true); }
void BM_OpenMissing(benchmark::State& state) { Opens(state, "C:\\post\\none.dat", false); }

void BM_HostOpen(benchmark::State& state) {
  Folder f;
  const std::string path = f.host + "/post/pkbx.lzs";
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("the file did not open");
      return;
    }
    close(fd);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(BM_OpenAsGiven);
BENCHMARK(BM_OpenOtherCase);
BENCHMARK(BM_OpenMissing);
BENCHMARK(BM_HostOpen);

}  // namespace

BENCHMARK_MAIN();
