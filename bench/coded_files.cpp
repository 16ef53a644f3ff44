// The coded file store against its peers: DES block coding against
// OpenSSL's DES_ecb_encrypt, coded file writes and reads of every coding
// type against plain write/read of the same bytes, and CRC-32 against
// zlib's crc32. Each pair runs over the same 64 MiB.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/des.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "codedfile/des.h"
#include "frame/crc32.h"
#include "platform/posix/drive_map.h"

namespace cf = zv::codedfile;

namespace {

// 67108864 bytes, a multiple of the 8-byte DES block, so the block loops leave no remainder.
constexpr std::size_t kTotal = 64u << 20;
// 8191 blocks of 8 bytes. The total takes 1024 such pieces and a last one of 8192 bytes.
constexpr std::uint32_t kPiece = 65528;  // the largest whole-block count of one call

// One shared buffer, filled on first use from a fixed seed. The DES benchmarks overwrite it in
// place, so later benchmarks see other bytes but the same length.
std::vector<std::uint8_t>& Data() {
  static std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> d(kTotal);
    std::mt19937 rng(1);
    for (auto& b : d) b = static_cast<std::uint8_t>(rng());
    return d;
  }();
  return data;
}

const std::uint8_t kKey1[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
const std::uint8_t kKey2[8] = {0x0E, 0x32, 0x92, 0x32, 0xEA, 0x6D, 0x0D, 0x73};

// Codes (or decodes) the whole buffer in place with the coding `type`.
void DesBlocks(benchmark::State& state, std::uint8_t type, bool decode) {
  auto& d = Data();
  cf::SetKey(kKey1);
  // Only type 3 gets a second key here.
  if (type == 3) cf::SetKey2(kKey2);
  for (auto _ : state) {
    if (decode)
      cf::DecodeBlocks(d.data(), kTotal / 8, type);
    else
      cf::CodeBlocks(d.data(), kTotal / 8, type);
    // Makes the compiler treat the buffer as read, so the stores into it cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_DesType2(benchmark::State& state) { DesBlocks(state, 2, false); }
void BM_DesType2Decode(benchmark::State& state) { DesBlocks(state, 2, true); }
void BM_DesType3(benchmark::State& state) { DesBlocks(state, 3, false); }

// One pass is the peer of type 2. Two passes, encrypting under the first key and then again under
// the second, are the peer of type 3.
void OpenSslEcb(benchmark::State& state, int passes) {
  auto& d = Data();
  DES_cblock k1, k2;
  std::memcpy(k1, kKey1, 8);
  std::memcpy(k2, kKey2, 8);
  DES_key_schedule s1, s2;
  // The unchecked call skips the parity and weak-key tests. Both schedules are built before the
  // loop, so key setup is not measured.
  DES_set_key_unchecked(&k1, &s1);
  DES_set_key_unchecked(&k2, &s2);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kTotal; i += 8) {
      auto* b = reinterpret_cast<DES_cblock*>(d.data() + i);
      // Input and output are the same block, so this works in place like DesBlocks.
      DES_ecb_encrypt(b, b, &s1, DES_ENCRYPT);
      if (passes == 2) DES_ecb_encrypt(b, b, &s2, DES_ENCRYPT);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_OpenSslDesEcb(benchmark::State& state) { OpenSslEcb(state, 1); }
void BM_OpenSslDesEcbTwice(benchmark::State& state) { OpenSslEcb(state, 2); }

// The directory is made once and all file benchmarks share the one path. Each of them truncates
// the file before filling it, so nothing carries over from the one before.
std::string ScratchFile() {
  static std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "zvkbx-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    return dir + "/coded.dat";
  }();
  return path;
}

// Runs its body once, however many benchmarks call it. The coding and decoding strings get the
// same text and the same number, so that BM_CodedRead can decode what was written before it.
void SetKeys() {
  static bool done = false;
  if (done) return;
  zv::platform::SetDriveMap("Z=/");
  std::vector<unsigned char> s(256, 0);
  const char* text = "Pk3x!mQ9zR2#vW8e";
  // Length byte, matching the 16 characters copied behind it.
  s[0] = 16;
  std::memcpy(s.data() + 1, text, 16);
  cf::SetCodingStr(s.data(), 42);
  cf::SetDeCodingStr(s.data(), 42);
  done = true;
}

void BM_CodedWrite(benchmark::State& state) {
  SetKeys();
  auto type = static_cast<std::uint8_t>(state.range(0));
  // A private copy of the first piece, written again and again; whatever the call does to its
  // buffer, Data() stays untouched.
  std::vector<std::uint8_t> buf(Data().begin(), Data().begin() + kPiece);
  std::string path = ScratchFile();
  for (auto _ : state) {
    // Opening, truncating and closing are inside the measured time, as they are in BM_PlainWrite.
    int h = cf::CodedOpen(1, type, path.c_str(), cf::kFlagsReadWriteCreateTruncate);
    // min trims the last round: after 1024 full pieces 8192 bytes remain.
    for (std::size_t done = 0; done < kTotal; done += kPiece)
      cf::CodedWrite(h, buf.data(), static_cast<std::uint32_t>(std::min<std::size_t>(kPiece, kTotal - done)));
    cf::CodedClose(h);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_CodedRead(benchmark::State& state) {
  SetKeys();
  auto type = static_cast<std::uint8_t>(state.range(0));
  std::string path = ScratchFile();
  // The file is written before the timed loop, with the same type it is read back with.
  int h = cf::CodedOpen(1, type, path.c_str(), cf::kFlagsReadWriteCreateTruncate);
  for (std::size_t done = 0; done < kTotal; done += kPiece)
    cf::CodedWriteKeep(h, Data().data() + done, static_cast<std::uint32_t>(std::min<std::size_t>(kPiece, kTotal - done)));
  cf::CodedClose(h);
  std::vector<std::uint8_t> buf(kPiece);
  for (auto _ : state) {
    h = cf::CodedOpen(0, type, path.c_str(), cf::kFlagsRead);
    // Reads on until a call returns zero or less; the data itself is not compared.
    while (cf::CodedRead(h, buf.data(), kPiece) > 0) {
    }
    cf::CodedClose(h);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_PlainWrite(benchmark::State& state) {
  std::vector<std::uint8_t> buf(Data().begin(), Data().begin() + kPiece);
  std::string path = ScratchFile();
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    // Only an error return aborts; the count written is not looked at.
    for (std::size_t done = 0; done < kTotal; done += kPiece)
      if (::write(fd, buf.data(), std::min<std::size_t>(kPiece, kTotal - done)) < 0) std::abort();
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_PlainRead(benchmark::State& state) {
  std::string path = ScratchFile();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  // Written in the same pieces as the coded files, so that both leave the
  // page cache in the same shape.
  for (std::size_t done = 0; done < kTotal; done += kPiece)
    if (::write(fd, Data().data() + done, std::min<std::size_t>(kPiece, kTotal - done)) < 0) std::abort();
  ::close(fd);
  std::vector<std::uint8_t> buf(kPiece);
  for (auto _ : state) {
    fd = ::open(path.c_str(), O_RDONLY);
    while (::read(fd, buf.data(), kPiece) > 0) {
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

// The caller passes the all-ones start value itself, whereas zlib's function starts from 0 and
// does the inversion inside. The two results are therefore not compared, only the time over the
// same bytes.
void BM_Crc32(benchmark::State& state) {
  auto& d = Data();
  std::uint32_t crc = 0;
  for (auto _ : state) benchmark::DoNotOptimize(crc = zv::frame::CrcUpdate(0xFFFFFFFFu, d.data(), kTotal));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_ZlibCrc32(benchmark::State& state) {
  auto& d = Data();
  uLong crc = 0;
  // crc32_z takes a size_t length, where plain crc32 takes a uInt.
  for (auto _ : state) benchmark::DoNotOptimize(crc = crc32_z(0, d.data(), kTotal));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

}  // namespace

// Each coding benchmark is registered next to its peer, so the pairs appear together in the
// report.
BENCHMARK(BM_DesType2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesType2Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslDesEcb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesType3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslDesEcbTwice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
// Each Arg becomes a benchmark of its own, read back through state.range(0) as the coding type.
// The list matches that of BM_CodedRead, so each type has both a write and a read figure.
BENCHMARK(BM_CodedWrite)->ArgName("type")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(255)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodedRead)->ArgName("type")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(255)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
