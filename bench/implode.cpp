// Implode throughput and compressed size on 1 MiB each of text, of
// program-like binary data and of random bytes, dictionary 4096, beside
// node-pkware's implode (run under node by bench/pkware_implode.mjs, its own
// timing of the compression alone) and zlib's deflate at levels 6 and 9 for
// context. The corpora are generated from fixed seeds with the generator's
// raw output alone (no library distribution, whose results may differ
// between standard libraries), so that they are the same bytes on every
// machine. Ours takes the input through its read callback as the tool's
// does; node-pkware gets it as a stream of 64 KiB pieces, as a file read
// in node comes. Counters: compressed bytes and the ratio to the input.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/implode.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr std::size_t kCorpusSize = 1 << 20;

// A word of the list, the lower ranks far more often (about 1/rank).
const char* const kWords[] = {
    "the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "as", "with", "be", "on", "not", "this",
    "by", "are", "or", "at", "from", "which", "an", "file", "may", "all", "any", "other", "you", "mail", "its",
    "if", "has", "message", "can", "when", "each", "one", "will", "such", "more", "user", "under", "these",
    "program", "license", "server", "folder", "office", "post", "receipt", "address", "was", "have", "work",
    "copy", "part", "only", "written", "read", "lock", "given", "system", "their", "also", "those", "into",
    "use", "so", "than", "no", "terms", "time", "after", "first", "then", "must", "there", "name", "what",
    "where", "without", "source", "code", "record", "gateway", "queue", "header", "letter", "archive",
    "volume", "index", "change", "client", "between", "same", "before", "every", "number", "identifier",
    "counter", "sender", "recipient", "program's", "distribute", "modify", "warranty", "version", "section",
    "conditions", "notice", "permission", "software", "covered", "including", "provided", "following"};
constexpr std::uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

std::uint32_t Zipf(std::mt19937& rng) {
  // rank r (0-based) with weight 1 / (r + 1), by rejection on the raw output
  for (;;) {
    std::uint32_t r = rng() % kWordCount;
    if (rng() % (r + 1) == 0) return r;
  }
}

Bytes TextCorpus() {
  std::mt19937 rng(18);
  Bytes out;
  std::size_t column = 0;
  auto put = [&](const std::string& word) {
    if (column + word.size() + 1 > 72) {
      out.push_back('\n');
      column = 0;
    } else if (column > 0) {
      out.push_back(' ');
      ++column;
    }
    out.insert(out.end(), word.begin(), word.end());
    column += word.size();
  };
  while (out.size() < kCorpusSize) {
    for (std::uint32_t sentence = 0, n = 3 + rng() % 6; sentence < n; ++sentence) {
      for (std::uint32_t w = 0, words = 5 + rng() % 16; w < words; ++w) {
        std::string word = kWords[Zipf(rng)];
        if (w == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        if (w + 1 == words) word += '.';
        else if (rng() % 9 == 0) word += ',';
        put(word);
      }
    }
    out.insert(out.end(), {'\n', '\n'});
    column = 0;
  }
  out.resize(kCorpusSize);
  return out;
}

// Program-like bytes: functions of common x86-64 instruction patterns with
// small displacements and immediates, padded to 16 bytes, between tables of
// rising 32-bit offsets and tables of names.
Bytes BinaryCorpus() {
  static const std::vector<std::vector<unsigned char>> kOps = {
      {0x48, 0x89, 0xc7}, {0x48, 0x8b, 0x45}, {0x48, 0x89, 0x45}, {0x8b, 0x45}, {0x89, 0x45},
      {0x48, 0x83, 0xc4}, {0x48, 0x83, 0xec}, {0x31, 0xc0},       {0x85, 0xc0}, {0x74},
      {0x75},             {0xe8},             {0x48, 0x8d, 0x3d}, {0x41, 0x54}, {0x41, 0x5c},
      {0x53},             {0x5b},             {0x0f, 0xb6, 0x45}, {0x48, 0x39, 0xc2}, {0xeb}};
  // bytes of operand each pattern takes: 0, a byte, or four bytes
  static const int kOperand[] = {0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 4, 4, 0, 0, 0, 0, 1, 0, 1};
  std::mt19937 rng(19);
  Bytes out;
  auto small = [&]() { return static_cast<unsigned char>(rng() % 4 == 0 ? rng() : (rng() % 32) * 8); };
  while (out.size() < kCorpusSize) {
    std::uint32_t kind = rng() % 8;
    if (kind < 6) {
      out.insert(out.end(), {0x55, 0x48, 0x89, 0xe5});
      for (std::uint32_t i = 0, n = 8 + rng() % 40; i < n; ++i) {
        std::uint32_t op = rng() % 20;
        if (rng() % 3 == 0) op = rng() % 5;  // the commonest moves more often
        out.insert(out.end(), kOps[op].begin(), kOps[op].end());
        if (kOperand[op] == 1) out.push_back(small());
        if (kOperand[op] == 4) {
          std::uint32_t v = rng() % 65536;
          for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(v >> (8 * b)));
        }
      }
      out.insert(out.end(), {0x5d, 0xc3});
      while (out.size() % 16 != 0) out.push_back(kind == 0 ? 0xcc : 0x90);
    } else if (kind == 6) {
      std::uint32_t v = rng() % 4096;
      for (std::uint32_t i = 0, n = 16 + rng() % 64; i < n; ++i) {
        v += 16 * (1 + rng() % 8);
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(v >> (8 * b)));
      }
    } else {
      for (std::uint32_t i = 0, n = 8 + rng() % 24; i < n; ++i) {
        std::string name = std::string("zv_") + kWords[Zipf(rng)] + "_" + kWords[Zipf(rng)];
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
      }
    }
  }
  out.resize(kCorpusSize);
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
