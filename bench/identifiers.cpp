// Identifiers drawn per second from one pkbx.lzs by 1, 4 and 16 processes,
// against the bare lock-and-increment loop on the same file (one open, a
// waiting lock, read, add, write, unlock).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "consign/identifiers.h"
#include "platform/drive_map.h"

namespace {

constexpr int kDraws = 4000;  // identifiers drawn in one iteration, over all processes

struct Folder {
  std::string host;
  Folder() {
    std::string t = (std::filesystem::temp_directory_path() / "zvkbx-bench-XXXXXX").string();
    host = mkdtemp(t.data());
    zv::platform::SetDriveMap("C=" + host + ";Z=/");
    int fd = open((host + "/pkbx.lzs").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    std::uint32_t zero = 0;
    if (fd < 0 || write(fd, &zero, 4) != 4) std::abort();
    close(fd);
  }
  ~Folder() { std::filesystem::remove_all(host); }
};

void BareDraws(const std::string& path, int n) {
  int fd = open(path.c_str(), O_RDWR);
  for (int i = 0; i < n; ++i) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 0x7FFFFFFF;
    fcntl(fd, F_OFD_SETLKW, &fl);
    std::uint32_t v = 0;
    if (pread(fd, &v, 4, 0) == 4) ++v;
    if (pwrite(fd, &v, 4, 0) != 4) break;
    fl.l_type = F_UNLCK;
    fcntl(fd, F_OFD_SETLK, &fl);
  }
  close(fd);
}

// Runs `draw(n)` in `procs` processes, kDraws in all.
template <typename Fn>
void InProcesses(int procs, Fn draw) {
  std::vector<pid_t> pids;
  for (int p = 0; p < procs; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      draw(kDraws / procs);
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

void BM_GetID(benchmark::State& state) {
  Folder f;
  const int procs = static_cast<int>(state.range(0));
  for (auto _ : state)
    InProcesses(procs, [](int n) {
      for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(zv::consign::GetIDInFolder("C:\\"));
    });
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kDraws);
}

void BM_BareLockLoop(benchmark::State& state) {
  Folder f;
  const int procs = static_cast<int>(state.range(0));
  const std::string path = f.host + "/pkbx.lzs";
  for (auto _ : state) InProcesses(procs, [&](int n) { BareDraws(path, n); });
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kDraws);
}

BENCHMARK(BM_GetID)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLockLoop)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
