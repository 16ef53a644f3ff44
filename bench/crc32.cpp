// CRC-32 update: ours against zlib's crc32, on buffers of the sizes the
// archive and the tool check and on both sides of the point where the
// paths part. CrcUpdate folds runs of 64 bytes or more with carry-less
// multiplication (PCLMULQDQ, x86-64 processors that have it) in 16-byte
// steps and takes the rest, and anything shorter, through the slicing-by-8
// tables; each size's label says which path it takes on this machine.
#include "frame/crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Buffer(std::size_t n) {
  std::vector<unsigned char> b(n);
  std::mt19937 rng(1);
  for (auto& c : b) c = static_cast<unsigned char>(rng());
  return b;
}

bool HasCarryLessMultiply() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul");
#else
  return false;
#endif
}

// The path CrcUpdate takes for `n` bytes.
std::string PathOf(std::size_t n) {
  if (n < 64 || !HasCarryLessMultiply()) return "slicing by 8";
  std::size_t folded = n & ~static_cast<std::size_t>(15);
  std::string label = "carry-less multiply";
  if (folded < n) label += " + slicing by 8 for the last " + std::to_string(n - folded);
  return label;
}

void BM_CrcUpdate(benchmark::State& state) {
  auto buf = Buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zv::frame::CrcUpdate(0xFFFFFFFFu, buf.data(), buf.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetLabel(PathOf(buf.size()));
}

void BM_ZlibCrc32(benchmark::State& state) {
  auto buf = Buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, buf.data(), static_cast<uInt>(buf.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_CrcUpdate)->Arg(16)->Arg(63)->Arg(64)->Arg(430)->Arg(65536)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(16)->Arg(63)->Arg(64)->Arg(430)->Arg(65536)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
