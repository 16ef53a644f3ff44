// Helpers of the implode tests: running the compressor over a byte vector,
// the test corpus, and running the peer programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace implodetest {

using Bytes = std::vector<unsigned char>;

struct ImplodeRun {
  std::uint16_t result = 0xFFFF;
  Bytes output;
  std::vector<std::size_t> reads;   // bytes returned by each read call
  std::vector<std::size_t> writes;  // size of each write call
};

// Implodes `input`, handing it over at most `chunk` bytes per read call.
// `work` (kImplodeWorkSize bytes) defaults to a fresh zeroed area.
ImplodeRun RunImplode(const Bytes& input, std::uint16_t mode, std::uint16_t dict, std::size_t chunk = 65536,
                      unsigned char* work = nullptr);
Bytes Implode(const Bytes& input, std::uint16_t mode, std::uint16_t dict);

// Deterministic inputs.
Bytes TextLike(std::size_t size, std::uint32_t seed);
Bytes BinaryLike(std::size_t size, std::uint32_t seed);
Bytes RandomBytes(std::size_t size, std::uint32_t seed);
// Bytes in which no pair of adjacent bytes occurs twice and none of
// `avoid` occurs.
Bytes UniquePairs(std::size_t size, const std::string& avoid);

struct CorpusItem {
  std::string name;
  Bytes data;
};
// Empty input, 1 byte, the compressor's edge cases, runs, text, binary,
// random data, sizes around 4096 and its multiples, 1 MiB.
const std::vector<CorpusItem>& Corpus();

// Runs a program (looked up in PATH) and waits for it; the exit status, or
// -1 when it could not be run. Its stdout and stderr go to `output`.
#ifndef _WIN32
int RunProgram(const std::vector<std::string>& argv, std::string& output);
#endif

std::string WriteFile(const std::string& path, const Bytes& data);  // returns path
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace implodetest
