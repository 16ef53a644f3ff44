// The cost of replacing a whole file the safe way (ReplaceWholeFile: scratch file
// beside the target, written, flushed with fsync, renamed over) against
// writing the target in place (truncate and write, with and without a
// flush), for a 430-byte consignment header and a 1 MiB file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/posix/drive_map.h"
#include "platform/platform.h"

namespace {

namespace platform = zv::platform;

struct Folder {
  std::string host;
  Folder() {
    std::string t = (std::filesystem::temp_directory_path() / "zvkbx-bench-XXXXXX").string();
    host = mkdtemp(t.data());
    platform::SetDriveMap("C=" + host + ";Z=/");
  }
  ~Folder() { std::filesystem::remove_all(host); }
};

constexpr const char* kTarget = "C:\\00012ab3.zas";

void Replace(benchmark::State& state) {
  Folder folder;
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'z');
  for (auto _ : state)
    if (platform::ReplaceWholeFile(kTarget, bytes.data(), bytes.size()) != 0) state.SkipWithError("ReplaceFile failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The target opened with truncation and written; `flush` adds the fsync
// that ReplaceWholeFile does.
void InPlace(benchmark::State& state, bool flush) {
  Folder folder;
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'z');
  for (auto _ : state) {
    int h = platform::Open(kTarget, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate |
                                        platform::kOpenBinary);
    bool ok = h >= 0 && platform::Write(h, bytes.data(), static_cast<std::uint32_t>(bytes.size())) ==
                            static_cast<int>(bytes.size());
    if (ok && flush) ok = platform::Flush(h) == 0;
    if (h >= 0) platform::Close(h);
    if (!ok) state.SkipWithError("in-place write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void InPlaceWrite(benchmark::State& state) { InPlace(state, false); }
void InPlaceWriteFlush(benchmark::State& state) { InPlace(state, true); }

BENCHMARK(Replace)->Arg(430)->Arg(1 << 20);
BENCHMARK(InPlaceWrite)->Arg(430)->Arg(1 << 20);
BENCHMARK(InPlaceWriteFlush)->Arg(430)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
