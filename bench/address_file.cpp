// ReadADRFileXX of address files with 10, 1 000 and 100 000 records, plain
// and DES-coded: the cost per record should not grow with the file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "config/gem_record.h"
#include "consign/address_file.h"
#include "consign/address_list.h"
#include "frame/session.h"
#include "platform/posix/drive_map.h"

namespace {

namespace codedfile = zv::codedfile;
namespace config = zv::config;
using namespace zv::consign;

struct Folder {
  std::string host;
  Folder() {
    std::string t = (std::filesystem::temp_directory_path() / "zvkbx-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters inside t's own buffer and returns that buffer, so host
    // receives the finished name.
    host = mkdtemp(t.data());
    zv::platform::SetDriveMap("C=" + host + ";Z=/");
  }
  ~Folder() { std::filesystem::remove_all(host); }
};

// The session keeps a bare pointer to this buffer, so it has to outlive every benchmark run.
std::vector<std::uint8_t> g_ext(config::kExtGemSize);
std::vector<std::uint8_t> g_queue(256);

// Writes an address pair of `n` participant records with long names,
// coded with `type`, through the library's writer.
void MakeFile(int n, std::uint8_t type) {
  config::PutText(g_ext.data(), config::kGemCodingStr, "ABCDEFGH12345678");
  config::PutText(g_ext.data(), config::kGemPostOfficeName, "PRAHA");
  zv::frame::Session().extGEM = g_ext.data();
  // Has to follow the PutText call for the coding string, because it reads the string back out of
  // g_ext.
  codedfile::SetCodingStr(config::ShortAt(g_ext.data(), config::kGemCodingStr), 0);
  zv::frame::Session().CodingType = type;
  int adr, ad3;
  if (CreateAdrFile("C:\\0012ab34.adr", adr, ad3) != 0) return;
  UcastnikPosty p;
  std::memset(&p, 0, sizeof p);
  p.DruhUcastnika = 'L';
  // Length byte 12 followed by 12 characters, 13 bytes in all; the full name travels separately as
  // the last argument of PutAddrInfo.
  std::memcpy(p.Name, "\x0CJana Novakov", 13);
  std::memcpy(p.ParticipantID, "\x08" "0000002A", 9);
  // The literal is split because B is a hex digit and would otherwise be taken into the \x04
  // escape.
  std::memcpy(p.PostOffice, "\x04" "BRNO", 5);
  for (int i = 0; i < n; ++i) PutAddrInfo(adr, ad3, &p, kAdrParticipant, 0, "Jana Novakova, Brno");
  codedfile::CodedClose(adr);
  codedfile::CodedClose(ad3);
  g_queue[82] = 3;
  std::memcpy(&g_queue[83], "C:\\", 3);
}

void BM_ReadADRFileXX(benchmark::State& state) {
  Folder folder;
  const int n = static_cast<int>(state.range(0));
  const auto type = static_cast<std::uint8_t>(state.range(1));
  MakeFile(n, type);
  ZAS zas{};
  // Must match the file name 0012ab34 that MakeFile creates.
  zas.CisloZasilky = 0x0012AB34u;
  zas.KodovaniDopisu = type;
  // Message type 2 reads the folder as plain; the coded variant uses the
  // work queue's common key under C:\.
  if (type != codedfile::kTypePlain)
    config::SetFolder(g_ext.data(), config::Folder::kGateway, "C:\\");
  const std::uint8_t messageType = type == codedfile::kTypePlain ? 2 : 5;
  // MakeFile wrote the pair to the root of C:, so both halves move to the prackom folder before
  // the coded read.
  if (type != codedfile::kTypePlain) {
    std::filesystem::create_directories(folder.host + "/prackom");
    for (const char* e : {"adr", "ad3"})
      std::filesystem::rename(folder.host + "/0012ab34." + e, folder.host + "/prackom/0012ab34." + e);
  }
  for (auto _ : state) {
    AddressListItem* list = nullptr;
    int r = ReadADRFileXX(zas, messageType, g_queue.data(), list, 0x8F80, 0);
    if (r != 0) state.SkipWithError("ReadADRFileXX failed");
    // Freeing the list is part of the measured time and keeps memory level across iterations.
    DisposeUserList(list, true);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
  state.SetLabel(type == codedfile::kTypePlain ? "plain" : "DES");
}

BENCHMARK(BM_ReadADRFileXX)
    ->ArgsProduct({{10, 1000, 100000}, {255, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
