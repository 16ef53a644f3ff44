/*
 * Feeds byte vectors through the compressor, makes repeatable test data, and runs programs on
 * files. RunImplode connects the compressor to memory: Read and Write get a shared Source through
 * the context pointer, take input from it and record output and call sizes in its ImplodeRun. The
 * data makers draw from a small seeded generator, so the same size and seed give the same bytes,
 * and Corpus combines them into one fixed list. RunProgram, WriteFile and ReadFile serve tests
 * that work on whole programs.
 */
#include "implode_helpers.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "archive/implode.h"

namespace implodetest {
namespace {

// State handed to both callbacks. It owns neither the input nor the run, so both must outlive the
// compressor call.
struct Source {
  const Bytes* input;
  std::size_t pos;
  std::size_t chunk;
  ImplodeRun* run;
};

// Hands over the next bytes, limited by the buffer, the chunk size and what is left; 0 means end
// of input. With chunk 4096 and enough room, 10000 bytes arrive as 4096, 4096, 1808 and then 0.
std::uint16_t Read(unsigned char* buffer, std::uint16_t& size, void* context) {
  auto* s = static_cast<Source*>(context);
  std::size_t n = std::min({static_cast<std::size_t>(size), s->chunk, s->input->size() - s->pos});
  // An empty vector may return a null data pointer, which memcpy must not be given even for 0
  // bytes.
  if (n > 0) std::memcpy(buffer, s->input->data() + s->pos, n);
  s->pos += n;
  s->run->reads.push_back(n);
  return static_cast<std::uint16_t>(n);
}

void Write(unsigned char* buffer, std::uint16_t& size, void* context) {
  auto* s = static_cast<Source*>(context);
  s->run->output.insert(s->run->output.end(), buffer, buffer + size);
  s->run->writes.push_back(size);
}

// A xorshift generator. The state must not start at 0, because shifts and XORs would keep it at 0;
// state 1 is followed by 270369.
struct Rng {
  std::uint32_t state;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // A value from 0 to n - 1; n must not be 0.
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

}  // namespace

ImplodeRun RunImplode(const Bytes& input, std::uint16_t mode, std::uint16_t dict, std::size_t chunk,
                      unsigned char* work) {
  ImplodeRun run;
  std::vector<unsigned char> own;
  // A work area passed in by the caller is used as it is, without clearing. The local one lives
  // until the compressor has returned.
  if (!work) {
    own.assign(zv::archive::kImplodeWorkSize, 0);
    work = own.data();
  }
  Source s{&input, 0, chunk, &run};
  run.result = zv::archive::Implode(Read, Write, work, mode, dict, &s);
  return run;
}

Bytes Implode(const Bytes& input, std::uint16_t mode, std::uint16_t dict) {
  // Drops the result code. The default chunk of 65536 is above any 16-bit size, so it does not
  // limit the reads.
  return RunImplode(input, mode, dict).output;
}

Bytes TextLike(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {
      "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on",
      "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they",
      "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when",
      "will", "would", "who", "so", "no", "mailbox", "consignment", "archive", "receipt", "gateway", "server",
      "license", "software", "program", "copy", "distribute", "modify", "warranty", "without", "General",
      "Public", "License", "Free", "Software", "Foundation", "version", "terms", "conditions", "source", "code"};
  Rng rng{seed};
  Bytes out;
  std::size_t column = 0;
  while (out.size() < size) {
    std::string word = kWords[rng.Below(sizeof kWords / sizeof kWords[0])];
    if (rng.Below(12) == 0) word += rng.Below(2) ? "," : ".";
    // The separating space is not counted here: at column 68 a 4-letter word still fits, and the
    // line becomes 73 characters long.
    if (column + word.size() > 72) {
      out.push_back('\n');
      column = 0;
    } else if (column > 0) {
      out.push_back(' ');
      ++column;
    }
    out.insert(out.end(), word.begin(), word.end());
    column += word.size();
  }
  // The last word usually overshoots, so it is cut to give the exact size.
  out.resize(size);
  return out;
}

Bytes BinaryLike(std::size_t size, std::uint32_t seed) {
  Rng rng{seed};
  Bytes out;
  static const unsigned char kOps[] = {0x48, 0x89, 0x8B, 0xE8, 0x0F, 0x85, 0x84, 0xC3, 0x55, 0x5D, 0x31, 0xC0, 0xFF};
  while (out.size() < size) {
    switch (rng.Below(4)) {
      case 0:  // instructions
        for (int i = 0, n = 4 + rng.Below(24); i < n; ++i) out.push_back(kOps[rng.Below(sizeof kOps)]);
        break;
      case 1: {  // a little-endian address near the last one
        // Addresses lie from 0x401000 to 0x404FFF, so the upper two bytes stay the same: 0x401234
        // is stored as 34 12 40 00.
        std::uint32_t v = 0x401000 + rng.Below(0x4000);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
        break;
      }
      case 2:  // padding
        out.insert(out.end(), rng.Below(40), 0);
        break;
      default:  // a repeated stretch from earlier
        // The stretch is at most 62 bytes long, so with more than 64 present Below gets at least 3
        // and the stretch ends before the current end. With less output nothing is added and the
        // loop draws again.
        if (out.size() > 64) {
          std::size_t len = 3 + rng.Below(60), from = rng.Below(static_cast<std::uint32_t>(out.size() - len));
          for (std::size_t i = 0; i < len; ++i) out.push_back(out[from + i]);
        }
    }
  }
  out.resize(size);
  return out;
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
  Rng rng{seed};
  Bytes out(size);
  for (auto& b : out) b = static_cast<unsigned char>(rng.Next() >> 24);
  return out;
}

// Picks bytes greedily: from a starting candidate it tries all 256 values and takes the first that
// is not in `avoid` and has not yet followed the previous byte. It throws when none is left.
Bytes UniquePairs(std::size_t size, const std::string& avoid) {
  std::set<std::pair<int, int>> seen;
  Bytes out;
  int prev = -1;
  for (int next = 0; out.size() < size;) {
    int b = -1;
    for (int tries = 0; tries < 256; ++tries, next = (next + 1) % 256) {
      if (avoid.find(static_cast<char>(next)) != std::string::npos) continue;
      if (prev >= 0 && seen.count({prev, next})) continue;
      b = next;
      break;
    }
    if (b < 0) throw std::runtime_error("no unused pair left");
    if (prev >= 0) seen.insert({prev, b});
    out.push_back(static_cast<unsigned char>(b));
    prev = b;
    // Stepping by 37 spreads the values: with nothing to avoid, the bytes start 0, 37, 74, 111,
    // 148, 185, 222, 3.
    next = (next + 37) % 256;
  }
  return out;
}

const std::vector<CorpusItem>& Corpus() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<CorpusItem> corpus = [] {
    std::vector<CorpusItem> c;
    auto add = [&c](std::string name, Bytes data) { c.push_back({std::move(name), std::move(data)}); };
    add("empty", {});
    add("one-byte", {'x'});
    add("two-bytes", {'x', 'y'});
    add("run-10000", Bytes(10000, 'a'));
    add("run-zero-70000", Bytes(70000, 0));
    Bytes near = {'X', 'Y'};
    // The filler has no X or Y and repeats no pair, so the pair XY at offset 0 recurs just once,
    // at 2 + 198 = 200.
    Bytes gap = UniquePairs(198, "XY");
    near.insert(near.end(), gap.begin(), gap.end());
    near.push_back('X');
    near.push_back('Y');
    add("pair-200-back", near);
    // Three rounds of all byte values: a repeat is found at distance 256 and no nearer.
    Bytes all;
    for (int r = 0; r < 3; ++r)
      for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(i));
    add("all-bytes", all);
    add("text-30000", TextLike(30000, 1));
    add("binary-30000", BinaryLike(30000, 2));
    add("random-30000", RandomBytes(30000, 3));
    for (std::size_t n : {4095u, 4096u, 4097u, 8192u, 8192u + 516u, 12289u})
      add("text-" + std::to_string(n), TextLike(n, static_cast<std::uint32_t>(n)));
    add("random-4096", RandomBytes(4096, 4));
    // 512 KiB of text, then 256 KiB each of binary and random data, so the kind of data changes
    // within one stream.
    Bytes mixed = TextLike(1 << 19, 5);
    Bytes bin = BinaryLike(1 << 18, 6), rnd = RandomBytes(1 << 18, 7);
    mixed.insert(mixed.end(), bin.begin(), bin.end());
    mixed.insert(mixed.end(), rnd.begin(), rnd.end());
    add("mixed-1MiB", mixed);
    return c;
  }();
  return corpus;
}

#ifndef _WIN32
int RunProgram(const std::vector<std::string>& argv, std::string& output) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Both streams share one pipe, so the caller sees them in a single string.
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if execvp fails. The message goes into the pipe, and the caller sees status
    // 127. _exit skips the exit handlers and buffered output inherited from the parent.
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  // The parent must drop its write end, or the read loop would never see end of file.
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading, since a child that fills the pipe would block while the parent
  // waited for it. A child ended by a signal gives -1.
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

std::string WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers both steps.
  if (!f) throw std::runtime_error("cannot write " + path);
  return path;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  // With the error code overload a failed lookup gives false instead of an exception.
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace implodetest
