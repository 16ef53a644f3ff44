// Implode throughput and compressed size on 1 MiB each of text, of
// program-like binary data and of random bytes, dictionary 4096, beside
// node-pkware's implode (run under node by bench/pkware_implode.mjs, its own
// timing of the compression alone) and zlib's deflate at levels 6 and 9 for
// context. The corpora are the implode tests' text-like, program-like and
// random bytes (tests/archive/implode_helpers.h), generated from fixed
// seeds: the same bytes on every machine. Ours takes the input through its
// read callback, as the tool's does; node-pkware gets it as a stream of
// 64 KiB pieces, as a file read in node comes. Counters: compressed bytes
// and the ratio to the input.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/implode.h"
#include "implode_helpers.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr std::size_t kCorpusSize = 1 << 20;

struct Corpus {
  const char* name;
  Bytes data;
  std::string file;  // written for node
};

std::vector<Corpus>& Corpora() {
  static std::vector<Corpus> corpora = [] {
    std::vector<Corpus> c = {{"text", implodetest::TextLike(kCorpusSize, 1), ""},
                             {"binary", implodetest::BinaryLike(kCorpusSize, 2), ""},
                             {"random", implodetest::RandomBytes(kCorpusSize, 3), ""}};
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbx-bench-implode").string();
    std::filesystem::create_directories(dir);
    for (auto& k : c) {
      k.file = dir + "/" + k.name;
      std::ofstream(k.file, std::ios::binary).write(reinterpret_cast<const char*>(k.data.data()),
                                                      static_cast<std::streamsize>(k.data.size()));
    }
    return c;
  }();
  return corpora;
}

struct Run {
  const Bytes* input;
  std::size_t pos;
  std::size_t out;
};

std::uint16_t Read(unsigned char* buffer, std::uint16_t& size, void* context) {
  auto* r = static_cast<Run*>(context);
  std::size_t n = std::min<std::size_t>(size, r->input->size() - r->pos);
  std::memcpy(buffer, r->input->data() + r->pos, n);
  r->pos += n;
  return static_cast<std::uint16_t>(n);
}

void Count(unsigned char*, std::uint16_t& size, void* context) { static_cast<Run*>(context)->out += size; }

void Report(benchmark::State& state, std::size_t in, std::size_t out) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in));
  state.counters["compressed"] = static_cast<double>(out);
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(in);
}

void BM_Implode(benchmark::State& state, int corpus, std::uint16_t mode) {
  const Bytes& input = Corpora()[corpus].data;
  std::vector<unsigned char> work(zv::archive::kImplodeWorkSize);
  const std::uint16_t dict = 4096;
  Run r{};
  for (auto _ : state) {
    r = Run{&input, 0, 0};
    zv::archive::Implode(Read, Count, work.data(), mode, dict, &r);
  }
  Report(state, input.size(), r.out);
}

void BM_Deflate(benchmark::State& state, int corpus, int level) {
  const Bytes& input = Corpora()[corpus].data;
  Bytes out(compressBound(input.size()));
  uLongf size = 0;
  for (auto _ : state) {
    size = out.size();
    compress2(out.data(), &size, input.data(), input.size(), level);
  }
  Report(state, input.size(), size);
}

void BM_NodePkware(benchmark::State& state, int corpus, std::uint16_t mode) {
  const Corpus& c = Corpora()[corpus];
  std::string script = ZVKBX_PKWARE_SCRIPT;
  std::string command = "node '" + script + "' '" + c.file + "' " + (mode ? "ascii" : "binary") + " 2";
  std::size_t compressed = 0;
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    double seconds = 0;
    unsigned long long size = 0;
    bool ok = p && std::fscanf(p, "%lf %llu", &seconds, &size) == 2;
    if (p) ok = pclose(p) == 0 && ok;
    if (!ok) {
      state.SkipWithError("node bench/pkware_implode.mjs failed (node and npm ci needed)");
      return;
    }
    state.SetIterationTime(seconds);
    compressed = size;
  }
  Report(state, c.data.size(), compressed);
}

void Register() {
  const char* modes[] = {"binary", "text"};
  for (int corpus = 0; corpus < 3; ++corpus) {
    std::string name = Corpora()[corpus].name;
    for (std::uint16_t mode : {0, 1}) {
      benchmark::RegisterBenchmark(("Implode/" + name + "/" + modes[mode]).c_str(), BM_Implode, corpus, mode)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("NodePkware/" + name + "/" + modes[mode]).c_str(), BM_NodePkware, corpus, mode)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
    for (int level : {6, 9})
      benchmark::RegisterBenchmark(("Deflate/" + name + "/" + std::to_string(level)).c_str(), BM_Deflate, corpus, level)
          ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
