// CRC-32 update: ours (slicing by 8) against zlib's crc32, on buffers of the
// sizes the archive and the tool check.
#include "frame/crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

std::vector<unsigned char> Buffer(std::size_t n) {
  std::vector<unsigned char> b(n);
  std::mt19937 rng(1);
  for (auto& c : b) c = static_cast<unsigned char>(rng());
  return b;
}

void BM_CrcUpdate(benchmark::State& state) {
  auto buf = Buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zv::frame::CrcUpdate(0xFFFFFFFFu, buf.data(), buf.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
  auto buf = Buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, buf.data(), static_cast<uInt>(buf.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_CrcUpdate)->Arg(430)->Arg(65536)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(430)->Arg(65536)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
