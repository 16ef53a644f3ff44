// Identifiers drawn per second from one pkbx.lzs by 1, 4 and 16 processes.
//
// GetID opens, locks, reads, writes, unlocks and closes the counter for
// every draw, with single lock attempts and a random wait of 0..4 ms
// between them. Its fair peer does exactly that work with the host's calls
// (OpenPerDraw); the bare loop (one handle kept open, a waiting lock) shows
// what the file itself allows. Every process draws kDrawsPerProcess, so
// that the fork of the processes is a small part of the time, and the
// counter is checked at the end: it must have grown by every draw, or the
// work failed (a clock identifier, a lost write) and the run is void.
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
#include "frame/byte_order.h"
#include "frame/wait_lock.h"
#include "platform/posix/drive_map.h"

namespace {

constexpr int kDrawsPerProcess = 2000;
constexpr std::uint32_t kStart = 0x1000;

struct Folder {
  std::string host;
  std::string counter;
  Folder() {
    std::string t = (std::filesystem::temp_directory_path() / "zvkbx-bench-XXXXXX").string();
    host = mkdtemp(t.data());
    std::filesystem::create_directory(host + "/post");
    counter = host + "/post/pkbx.lzs";
    zv::platform::SetDriveMap("C=" + host + ";Z=/");
    Set(kStart);
  }
  ~Folder() { std::filesystem::remove_all(host); }
  void Set(std::uint32_t value) const {
    std::uint8_t bytes[4];
    zv::frame::PutLE32(bytes, value);
    int fd = open(counter.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes, 4) != 4) std::abort();
    close(fd);
  }
  std::uint32_t Value() const {
    std::uint8_t bytes[4] = {};
    int fd = open(counter.c_str(), O_RDONLY);
    if (fd < 0 || read(fd, bytes, 4) != 4) return 0;
    close(fd);
    return zv::frame::GetLE32(bytes);
  }
};

bool Lock(int fd, short type, int cmd) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_len = 0x7FFFFFFF;
  return fcntl(fd, cmd, &fl) == 0;
}

// One draw as the rule has it, with the host's calls: open, single lock
// attempts with the library's random wait between them, read, add, write
// at 0, unlock, close.
bool OpenPerDraw(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  while (!Lock(fd, F_WRLCK, F_OFD_SETLK)) zv::frame::WaitMs(zv::frame::RetryPause());
  std::uint8_t bytes[4];
  bool ok = read(fd, bytes, 4) == 4;
  zv::frame::PutLE32(bytes, zv::frame::GetLE32(bytes) + 1);
  ok = ok && lseek(fd, 0, SEEK_SET) == 0 && write(fd, bytes, 4) == 4;
  ok = Lock(fd, F_UNLCK, F_OFD_SETLK) && ok;
  return close(fd) == 0 && ok;
}

bool BareDraws(const std::string& path, int n) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (int i = 0; ok && i < n; ++i) {
    std::uint8_t bytes[4];
    ok = Lock(fd, F_WRLCK, F_OFD_SETLKW) && pread(fd, bytes, 4, 0) == 4;
    zv::frame::PutLE32(bytes, zv::frame::GetLE32(bytes) + 1);
    ok = ok && pwrite(fd, bytes, 4, 0) == 4;
    ok = Lock(fd, F_UNLCK, F_OFD_SETLK) && ok;
  }
  close(fd);
  return ok;
}

// Runs `draws()` in `procs` processes started together; false when one of
// them reports a failure.
template <typename Fn>
bool InProcesses(int procs, Fn draws) {
  int go[2];
  if (pipe(go) != 0) return false;
  std::vector<pid_t> pids;
  for (int p = 0; p < procs; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 0) _exit(2);
      _exit(draws() ? 0 : 1);
    }
    pids.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  bool ok = true;
  for (pid_t pid : pids) {
    int status = 0;
    ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  return ok;
}

template <typename Fn>
void Measure(benchmark::State& state, Fn draws) {
  Folder f;
  const int procs = static_cast<int>(state.range(0));
  std::uint64_t expected = kStart;
  for (auto _ : state) {
    if (!InProcesses(procs, [&] { return draws(f); })) {
      state.SkipWithError("a drawing process failed");
      return;
    }
    expected += static_cast<std::uint64_t>(procs) * kDrawsPerProcess;
  }
  if (f.Value() != static_cast<std::uint32_t>(expected)) {
    state.SkipWithError("the counter did not grow by every draw");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * procs * kDrawsPerProcess);
}

void BM_GetID(benchmark::State& state) {
  Measure(state, [](const Folder&) {
    // A draw the clock had to give would leave the counter short.
    std::uint32_t last = 0;
    for (int i = 0; i < kDrawsPerProcess; ++i) {
      std::uint32_t id = zv::consign::GetIDInFolder("C:\\post");
      if (i > 0 && id <= last) return false;
      last = id;
    }
    return true;
  });
}

void BM_OpenPerDraw(benchmark::State& state) {
  Measure(state, [](const Folder& f) {
    for (int i = 0; i < kDrawsPerProcess; ++i)
      if (!OpenPerDraw(f.counter)) return false;
    return true;
  });
}

void BM_BareLockLoop(benchmark::State& state) {
  Measure(state, [](const Folder& f) { return BareDraws(f.counter, kDrawsPerProcess); });
}

BENCHMARK(BM_GetID)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPerDraw)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLockLoop)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
