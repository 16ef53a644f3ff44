// Opens through the drive map, in folders of 100, 1 000, 10 000 and
// 100 000 entries one level below the mapped folder: a name there as given,
// a name in another letter case, and a missing name; on the default drive
// (D:, names in any case: a name not there as given costs a read of the
// folder) and on a lower-case drive (L:, the same host folder named in the
// lower-case list: every name is looked up in lower case alone), beside
// the host's own open and close of the same file. Time per open; the goal
// on L: is every look-up at 100 000 entries within 1.2x of its cost at 100.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/posix/drive_map.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// One scratch folder with post<N>/ of N entries each: N - 1 headers and
// pkbx.lzs, all in lower case.
struct Folders {
  std::string host;
  Folders() {
    std::string t = (fs::temp_directory_path() / "zvkbx-bench-XXXXXX").string();
    host = mkdtemp(t.data());
    zv::platform::SetDriveMap("D=" + host + ";L=" + host + ";Z=/");
    zv::platform::SetLowerCaseDrives("L");
  }
  ~Folders() { fs::remove_all(host); }
  void Fill(int entries) {
    if (filled.count(entries)) return;
    const std::string dir = host + "/post" + std::to_string(entries);
    fs::create_directory(dir);
    for (int i = 0; i + 1 < entries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/%08x.zas", 0x1000 + i);
      int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    }
    int fd = open((dir + "/pkbx.lzs").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (write(fd, "abcd", 4) != 4) std::perror("pkbx.lzs");
      close(fd);
    }
    filled[entries] = true;
  }
  std::map<int, bool> filled;
};

Folders& Scratch() {
  static Folders f;
  return f;
}

enum class Name { kAsGiven, kOtherCase, kMissing };

void Opens(benchmark::State& state, char drive, Name which) {
  const int entries = static_cast<int>(state.range(0));
  Scratch().Fill(entries);
  const std::string n = std::to_string(entries);
  const std::string win = which == Name::kAsGiven    ? std::string(1, drive) + ":\\post" + n + "\\pkbx.lzs"
                          : which == Name::kOtherCase ? std::string(1, drive) + ":\\POST" + n + "\\PKBX.LZS"
                                                      : std::string(1, drive) + ":\\post" + n + "\\0000abcd.adr";
  const bool there = which != Name::kMissing;
  for (auto _ : state) {
    int h = zv::platform::Open(win.c_str(), zv::platform::kOpenRead | zv::platform::kOpenBinary);
    if ((h >= 0) != there) {
      state.SkipWithError(there ? "the file did not open" : "a missing file opened");
      return;
    }
    if (h >= 0) zv::platform::Close(h);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void HostOpen(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  Scratch().Fill(entries);
  const std::string path = Scratch().host + "/post" + std::to_string(entries) + "/pkbx.lzs";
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

}  // namespace

int main(int argc, char** argv) {
  struct {
    const char* name;
    Name which;
  } const names[] = {{"as-given", Name::kAsGiven}, {"other-case", Name::kOtherCase}, {"missing", Name::kMissing}};
  for (const auto& n : names)
    for (char drive : {'D', 'L'}) {
      std::string title = std::string("Open/") + n.name + (drive == 'D' ? "/default-drive" : "/lower-case-drive");
      benchmark::RegisterBenchmark(title.c_str(), Opens, drive, n.which)
          ->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
    }
  benchmark::RegisterBenchmark("Open/host-open-close", HostOpen)
      ->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
