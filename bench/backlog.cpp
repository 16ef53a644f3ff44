// A mail server working through a backlog: N consignments (N = 1 000,
// 10 000, 100 000) waiting in the Internet gateway's subfolder of the
// output queue, each with the files the sample writes for a letter (the
// header, the letter, two attached files and their list, the address file
// and its long names), and each read as the mail server reads it: found
// with LocateInOutputQueue and its header read with ReadZAS, then
// zvSizeOfLetter, zvSizeOfFiles and zvReadADRFile through the queue record
// of that folder. Time per consignment, on the default drive (D:, names in
// any case) and on a lower-case drive (L:, the same host folder); the
// counter folder_reads is the folders read per consignment. The goal on
// L: is the time per consignment within 1.2x from 1 000 to 100 000.
//
// The queue record's folder is a plain folder to the exports, so the
// backlog is written plain (coding type 255), header included; coding
// costs the same whatever the folder holds and is left out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_office.h"
#include "codedfile/coded_file.h"
#include "config/ext_gem.h"
#include "consign/address_file.h"
#include "consign/queues.h"
#include "consign/zas_file.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "frame/traced_io.h"
#include "platform/posix/drive_map.h"
#include "platform/platform.h"
#include "platform/syscalls.h"
#include "zvkbx/config.h"
#include "zvkbx/consign.h"
#include "zvkbx/delivery.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr std::size_t kSample = 1000;  // consignments read per run, spread over the queue
constexpr std::size_t kQueueRecordFolder = 82;

int g_folder_reads = 0;
DIR* CountedOpendir(const char* path) {
  ++g_folder_reads;
  return ::opendir(path);
}

Bytes ReadAll(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const void* data, std::size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
  return close(fd) == 0 && ok;
}

void PutShort(unsigned char* field, const std::string& s) {
  field[0] = static_cast<unsigned char>(s.size());
  std::memcpy(field + 1, s.data(), s.size());
}

// The files of one consignment but its header, and the header.
struct Template {
  std::map<std::string, Bytes> companions;  // extension -> bytes
  ZAS header{};
  std::uint32_t letter = 0, files = 0;
};

struct Office {
  std::string host;
  bool ok = false;
  std::uint8_t* ext = nullptr;
  std::uint8_t* table = nullptr;
  Template t;
  std::map<int, bool> filled;
};

Office& TheOffice() {
  static Office o = [] {
    Office o;
    zvbench::BenchOffice b;
    if (!zvbench::ProvisionOffice(b, "zvkbx-bench-backlog", 'D', ZVKBX_TOOL, "template")) return o;
    o.host = b.host;
    o.ext = b.ext;
    o.table = b.table;

    // The template: the letter and the attached files, their list, and the
    // address files written by the library (plain).
    Template& t = o.t;
    const std::string letter = "Dobry den,\r\nposilam cenik a plan na pristi tyden.\r\nS pozdravem Jana\r\n";
    const std::string docs[2] = {std::string(300, 'c'), std::string(700, 'p')};
    t.companions["dop"] = Bytes(letter.begin(), letter.end());
    t.letter = static_cast<std::uint32_t>(letter.size());
    Bytes sou(2 * 89, 0);
    const char* attach[2] = {"!!!", "!!#"};
    for (int k = 0; k < 2; ++k) {
      t.companions[attach[k]] = Bytes(docs[k].begin(), docs[k].end());
      const std::uint32_t n = static_cast<std::uint32_t>(docs[k].size());
      for (int b = 0; b < 4; ++b) sou[static_cast<std::size_t>(k * 89 + 85 + b)] = static_cast<unsigned char>(n >> (8 * b));
      t.files += n;
    }
    t.companions["sou"] = sou;
    zv::frame::Session().CodingType = 255;
    zv::frame::Session().DeCodingType = 255;
    int adr = -1, ad3 = -1;
    if (zv::consign::CreateAdrFile("D:\\template\\t.adr", adr, ad3) != 0) return o;
    UcastnikPosty sender{}, addressee{};
    sender.DruhUcastnika = 'L';
    PutShort(sender.Name, "Jana Novakova");
    PutShort(sender.PostOffice, "PRAHA");
    PutShort(sender.ParticipantID, "0000002A");
    addressee.DruhUcastnika = 'I';
    PutShort(addressee.Name, "Eva Dvorakova");
    PutShort(addressee.PostOffice, "INTERNET");
    bool written = zv::consign::PutAddrInfo(adr, ad3, &addressee, zv::consign::kAdrParticipant, 0, "Eva Dvorakova") == 0 &&
                   zv::consign::PutAddrInfo(adr, ad3, &sender, zv::consign::kAdrParticipant,
                                            zv::consign::kAdrFlagSender, "Jana Novakova") == 0;
    zv::codedfile::CodedClose(adr);
    zv::codedfile::CodedClose(ad3);
    if (!written) return o;
    t.companions["adr"] = ReadAll(o.host + "/template/t.adr");
    t.companions["ad3"] = ReadAll(o.host + "/template/t.ad3");
    ZAS& z = t.header;
    z.Odesilatel = sender;
    z.Adresat = addressee;
    z.Priznaky = 0x0001;
    z.PocetSouboru = 2;
    z.KodovaniDopisu = 255;
    z.Vytvoreno = (26u << 25) | (3u << 21) | (1u << 16);
    PutShort(z.Predmet, "Cenik a plan");
    o.ok = true;
    return o;
  }();
  return o;
}

std::uint32_t IdOf(std::size_t i) { return 0x00200000u + static_cast<std::uint32_t>(i); }

// gate<N>\vystupni\internet.1\ with N consignments, the same files for both
// drives (every name in lower case).
bool Fill(Office& o, int n) {
  if (o.filled.count(n)) return o.filled[n];
  const std::string queue = o.host + "/gate" + std::to_string(n) + "/vystupni/internet.1";
  fs::create_directories(queue);
  fs::create_directories(o.host + "/gate" + std::to_string(n) + "/vystupni/odstaven");
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    char base[32];
    std::snprintf(base, sizeof base, "/%08x.", IdOf(static_cast<std::size_t>(i)));
    for (const auto& [ext, bytes] : o.t.companions)
      ok = ok && WriteBytes(queue + base + ext, bytes.data(), bytes.size());
    ZAS z = o.t.header;
    z.CisloZasilky = IdOf(static_cast<std::size_t>(i));
    z.RefCislo = z.CisloZasilky;
    ok = ok && WriteBytes(queue + base + "zas", &z, sizeof z);
  }
  o.filled[n] = ok;
  return ok;
}

// Reads one consignment as the mail server does; false when an answer is
// not what the backlog holds.
bool ReadOne(const Office& o, std::uint32_t id, std::string& why) {
  char name[16];
  std::snprintf(name, sizeof name, "%08x", id);
  ZAS probe{};
  probe.CisloZasilky = id;
  probe.Adresat.DruhUcastnika = 'I';
  char folder[260];
  ZAS z;
  {
    // One call's look-ups, as an export holds them.
    const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
    zv::consign::QueueTrail trail;
    zv::consign::LocateInOutputQueue(folder, probe, trail);
    if (!folder[0]) return why = "not found in the output queue", false;
    if (zv::consign::ReadZAS(name, z, 1, 1, folder) != 0 || z.CisloZasilky != id) return why = "ReadZAS", false;
  }
  unsigned char record[512] = {};
  zv::frame::strC2Pascal(record + kQueueRecordFolder, folder);
  unsigned char s[256];
  zv::frame::strC2Pascal(s, name);
  std::uint32_t size = 0;
  if (zvSizeOfLetter(s, 2, record, &size) != 0 || size != o.t.letter) return why = "zvSizeOfLetter", false;
  if (zvSizeOfFiles(s, 2, record, &size) != 0 || size != o.t.files) return why = "zvSizeOfFiles", false;
  AddressListItem* list = nullptr;
  // Every record type, the addressee's records and the sender's, as the
  // sample's client asks.
  const std::int32_t r = zvReadADRFile(s, 2, record, &list, 0x0F00u | 0x08u | 0x01u);
  if (r != 0 || !list) return why = "zvReadADRFile answered " + std::to_string(r), false;
  zvDoDisposeUserList(&list, 1);
  return true;
}

void BM_Backlog(benchmark::State& state, char drive) {
  Office& o = TheOffice();
  const int n = static_cast<int>(state.range(0));
  if (!o.ok || !Fill(o, n)) return state.SkipWithError("the backlog could not be written");
  unsigned char gate[256];
  zv::frame::strC2Pascal(gate, (std::string(1, drive) + ":\\gate" + std::to_string(n) + "\\").c_str());
  zvSetGatewayPath(gate);
  const std::size_t sample = std::min<std::size_t>(kSample, static_cast<std::size_t>(n));
  std::vector<std::uint32_t> ids;
  for (std::size_t k = 0; k < sample; ++k) ids.push_back(IdOf(k * static_cast<std::size_t>(n) / sample));
  zv::platform::HostCalls().opendir = CountedOpendir;
  g_folder_reads = 0;
  std::size_t next = 0;
  std::string why;
  for (auto _ : state) {
    if (!ReadOne(o, ids[next], why)) {
      zv::platform::ResetHostCalls();
      return state.SkipWithError(why.c_str());
    }
    next = (next + 1) % ids.size();
  }
  zv::platform::ResetHostCalls();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["folder_reads"] = benchmark::Counter(static_cast<double>(g_folder_reads) /
                                                      static_cast<double>(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Backlog/default-drive", BM_Backlog, 'D')
      ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Backlog/lower-case-drive", BM_Backlog, 'L')
      ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (TheOffice().ext) {
    zv::frame::Session().extGEM = nullptr;
    zv::frame::TracedFree(TheOffice().ext);
    zv::frame::TracedFree(TheOffice().table);
  }
  fs::remove_all(TheOffice().host);
  return 0;
}
