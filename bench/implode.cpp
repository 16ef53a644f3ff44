// Implode throughput and compressed size on 1 MiB of text (licence texts and
// manual pages), of program binaries and of random bytes, dictionary 4096,
// beside node-pkware's implode (run under node by bench/pkware_implode.mjs,
// its own timing of the compression alone) and zlib's deflate at levels 6
// and 9 for context. Counters: compressed bytes and the ratio to the input.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/implode.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr std::size_t kCorpusSize = 1 << 20;

void AppendFile(Bytes& out, const std::string& path, std::size_t from, std::size_t most) {
  std::ifstream f(path, std::ios::binary);
  Bytes all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (from >= all.size()) return;
  std::size_t n = std::min({most, all.size() - from, kCorpusSize - out.size()});
  out.insert(out.end(), all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(from + n));
}

std::vector<std::string> Files(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file() && !e.is_symlink() && e.path().string().ends_with(suffix)) names.push_back(e.path());
  std::sort(names.begin(), names.end());
  return names;
}

Bytes TextCorpus() {
  Bytes out;
  for (const auto& f : Files("/usr/share/common-licenses", "")) AppendFile(out, f, 0, kCorpusSize);
  for (const auto& f : Files("/usr/share/man/man1", ".gz")) {
    if (out.size() >= kCorpusSize) break;
    gzFile g = gzopen(f.c_str(), "rb");
    if (!g) continue;
    unsigned char buf[65536];
    int n;
    while (out.size() < kCorpusSize && (n = gzread(g, buf, sizeof buf)) > 0)
      out.insert(out.end(), buf, buf + std::min<std::size_t>(static_cast<std::size_t>(n), kCorpusSize - out.size()));
    gzclose(g);
  }
  return out;
}

Bytes BinaryCorpus() {
  Bytes out;
  for (const auto& f : Files("/usr/bin", "")) {
    if (out.size() >= kCorpusSize) break;
    struct stat st;
    if (stat(f.c_str(), &st) != 0 || st.st_size < (1 << 19)) continue;
    AppendFile(out, f, 1 << 16, 1 << 17);  // 128 KiB past the headers of each larger program
  }
  return out;
}

Bytes RandomCorpus() {
  Bytes out(kCorpusSize);
  std::uint32_t x = 2463534242u;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x >> 24);
  }
  return out;
}

struct Corpus {
  const char* name;
  Bytes data;
  std::string file;  // written for node
};

std::vector<Corpus>& Corpora() {
  static std::vector<Corpus> corpora = [] {
    std::vector<Corpus> c = {{"text", TextCorpus(), ""}, {"binary", BinaryCorpus(), ""}, {"random", RandomCorpus(), ""}};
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
  std::string script = (std::filesystem::path(__FILE__).parent_path() / "pkware_implode.mjs").string();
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
